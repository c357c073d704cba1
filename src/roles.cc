/*
 * Maps column names to roles and back through one constant table. A header is folded first and
 * then compared with the folded spellings of each row, while a role's own name is compared as it
 * stands. Going from a role to its name indexes the table by the enum's value, so the rows must
 * keep the order of Role.
 */
#include "roles.h"

namespace {

struct RoleNames {
  Role role;
  std::string_view name;
  // What headers call it, folded; the role's own name is one of them.
  std::string_view headers[7];
};

// The vocabulary of observers' headers: spreadsheets, logs, AstroImageJ's AIRMASS and ALT_OBJ,
// the AAVSO's AMASS.
constexpr RoleNames kTable[] = {
    {Role::kName, "name", {"name", "star", "object", "target", "id", "starid"}},
    {Role::kFilter, "filter", {"filter", "filt", "band", "passband"}},
    {Role::kAlpha, "alpha", {"alpha", "z", "zenith", "zd", "zenithangle"}},
    {Role::kAltitude, "altitude", {"altitude", "alt", "elevation", "el", "altobj"}},
    {Role::kAirmass, "airmass", {"airmass", "x", "amass", "secz"}},
    {Role::kM, "m", {"m", "mag", "magnitude", "instmag", "minst"}},
    {Role::kMerr, "merr", {"merr", "magerr", "err", "error", "sigma", "emag"}},
    {Role::kAlpha1, "alpha1", {"alpha1"}},
    {Role::kAlpha2, "alpha2", {"alpha2"}},
    {Role::kAltitude1, "altitude1", {"altitude1"}},
    {Role::kAltitude2, "altitude2", {"altitude2"}},
    {Role::kAirmass1, "airmass1", {"airmass1"}},
    {Role::kAirmass2, "airmass2", {"airmass2"}},
    {Role::kM1, "m1", {"m1"}},
    {Role::kM2, "m2", {"m2"}},
    // AstroImageJ's JD_UTC; the AAVSO's and most logs' JD. A decimal RA's unit is told by
    // RA_H or RA_DEG (ra_unit_of_header).
    {Role::kJd, "jd", {"jd", "jdutc", "julian"}},
    {Role::kMjd, "mjd", {"mjd", "mjdutc"}},
    {Role::kDate, "date", {"date", "dateut", "dateutc"}},
    {Role::kTime, "time", {"time", "ut", "utc", "timeut", "uttime"}},
    {Role::kDateObs, "dateobs", {"dateobs"}},
    {Role::kRa, "ra", {"ra", "raj2000", "rah", "radeg"}},
    {Role::kDec, "dec", {"dec", "de", "decj2000", "dej2000", "decdeg"}},
};
// Checks the number of rows, not their order: a role added to the enum needs its row at the same
// position.
static_assert(sizeof kTable / sizeof kTable[0] == kRoles);

}  // namespace

std::string folded(std::string_view column) {
  std::string out;
  for (char c : column) {
    if (c == ' ' || c == '_' || c == '-' || c == '.') continue;
    // Only ASCII capitals change, whatever the locale; other bytes are kept, so Alt_Obj becomes
    // altobj.
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string_view role_name(Role role) { return kTable[static_cast<int>(role)].name; }

std::optional<Role> role_named(std::string_view name) {
  for (const RoleNames& r : kTable) {
    if (r.name == name) return r.role;
  }
  return std::nullopt;
}

std::optional<Role> role_of_header(std::string_view column) {
  if (column.size() > 40) return std::nullopt;
  const std::string f = folded(column);
  for (const RoleNames& r : kTable) {
    for (std::string_view h : r.headers) {
      // Rows with fewer than seven spellings end in empty views. Without the first test a column
      // such as "-", which folds to nothing, would match one and be taken for kName.
      if (!h.empty() && h == f) return r.role;
    }
  }
  return std::nullopt;
}

std::optional<RaUnit> ra_unit_of_header(std::string_view column) {
  if (column.size() > 40) return std::nullopt;
  const std::string f = folded(column);
  // Both spellings also stand in the kRa row, which is what makes role_of_header take such a
  // column as a right ascension.
  if (f == "rah") return RaUnit::kHours;
  if (f == "radeg") return RaUnit::kDegrees;
  return std::nullopt;
}

std::string role_names() {
  std::string out;
  for (const RoleNames& r : kTable) {
    if (!out.empty()) out += ' ';
    out += r.name;
  }
  return out;
}
