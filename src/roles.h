// What the columns of an observer's file hold, by the names observers give them: the one
// table of header names, read alike by every mode, the page and --columns.
#ifndef ZENICORR_ROLES_H_
#define ZENICORR_ROLES_H_

#include <optional>
#include <string>
#include <string_view>

#include "sky_coordinates.h"

// What a column holds. The angles and air masses of one observation a line, then those of the
// table mode's two.
enum class Role {
  kName,
  kFilter,
  kAlpha,     // zenith angle, degrees
  kAltitude,  // above the horizon, degrees
  kAirmass,
  kM,
  kMerr,  // the magnitude's standard error
  kAlpha1,
  kAlpha2,
  kAltitude1,
  kAltitude2,
  kAirmass1,
  kAirmass2,
  kM1,
  kM2,
  // When and where, for an altitude computed from them (with --site): a Julian Date or an MJD
  // in UTC, a date with a time of day, or FITS's DATE-OBS; the star's J2000 place.
  kJd,
  kMjd,
  kDate,
  kTime,
  kDateObs,
  kRa,
  kDec,
};
constexpr int kRoles = static_cast<int>(Role::kDec) + 1;

// Whether a role gives the time of an observation or the star's place, not a figure.
constexpr bool is_sky_role(Role role) { return role >= Role::kJd; }

// The role's own name, as --columns takes it and messages name it.
std::string_view role_name(Role role);
// The role by its own name in --columns.
std::optional<Role> role_named(std::string_view name);

// The role a header's column names, case and the characters " _-." ignored (`AIRMASS`,
// `alt_obj`, `Zenith-Angle`); none for a column the modes pass over (dates, notes, counts).
std::optional<Role> role_of_header(std::string_view column);

// A header's name with case and " _-." ignored, as the names above are compared.
std::string folded(std::string_view column);

// The unit a column of right ascensions names for its decimal ones: hours for `RA_h`,
// degrees for `RA_deg`; none for `RA`, whose unit --ra-unit then gives.
std::optional<RaUnit> ra_unit_of_header(std::string_view column);

// The roles' names, for --help and the messages that list them.
std::string role_names();

#endif  // ZENICORR_ROLES_H_
