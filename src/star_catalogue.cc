/*
 * Loads star positions from a text file into a map keyed by name, then answers lookups from that
 * map. The first line that is neither blank nor a comment settles two things for the rest of the
 * file: the separator, and whether a header fixes the columns. Each later line is split into
 * fields, its name, RA and Dec are picked out and parsed, and the star is stored. A faulty line is
 * reported and passed over, so the good stars are kept even when the read as a whole returns
 * false.
 */
#include "star_catalogue.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "line_reader.h"
#include "record_loop.h"
#include "record_parser.h"
#include "roles.h"
#include "shown.h"
#include "system.h"
#include "text.h"

namespace {

// The fields of `line` at `separator`, blanks around them and enclosing quotes taken off; in a
// file of white space, a quoted field may hold blanks.
std::vector<std::string_view> fields_of(std::string_view line, Separator separator) {
  std::vector<std::string_view> out;
  const char mark = separator == Separator::kTab         ? '\t'
                    : separator == Separator::kSemicolon ? ';'
                                                         : ',';
  std::size_t i = 0;
  const std::size_t n = line.size();
  const auto unquoted = [](std::string_view f) {
    while (!f.empty() && is_space(f.front())) f.remove_prefix(1);
    while (!f.empty() && is_space(f.back())) f.remove_suffix(1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Blanks inside the quotes stay.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    return f;
  };
  if (separator != Separator::kBlank) {
    // Empty fields between marks are kept so that column numbers hold: `a,,b` gives three. Those
    // at the end are dropped, so `Vega,18.6,38.8,,` also gives three and its last two are still RA
    // and Dec.
    for (;;) {
      const std::size_t at = line.find(mark, i);
      out.push_back(unquoted(line.substr(i, at == line.npos ? line.npos : at - i)));
      if (at == line.npos) break;
      i = at + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  for (;;) {
    while (i < n && is_space(line[i])) ++i;
    if (i == n) break;
    const std::size_t start = i;
    // Jumps past the closing quote, so `"Alpha Cen" 14:39 -60:50` gives three fields; an unclosed
    // quote takes the rest of the line.
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      i = close == line.npos ? n : close + 1;
    }
    while (i < n && !is_space(line[i])) ++i;
    out.push_back(unquoted(line.substr(start, i - start)));
  }
  return out;
}

struct Layout {
  int name = -1, ra = -1, dec = -1;  // -1: the name is all before the last two fields
  std::optional<RaUnit> unit;
};

// The columns a header names, when it names ra and dec.
std::optional<Layout> header_layout(const std::vector<std::string_view>& fields) {
  Layout layout;
  // Going from right to left lets the leftmost of repeated columns win, and the unit is replaced
  // along with the RA column it belongs to.
  for (int k = static_cast<int>(fields.size()) - 1; k >= 0; --k) {
    const auto role = role_of_header(fields[k]);
    if (!role) continue;
    if (*role == Role::kName) layout.name = k;
    if (*role == Role::kRa) {
      layout.ra = k;
      layout.unit = ra_unit_of_header(fields[k]);
    }
    if (*role == Role::kDec) layout.dec = k;
  }
  if (layout.ra < 0 || layout.dec < 0) return std::nullopt;
  if (layout.name < 0) layout.name = 0;
  return layout;
}

}  // namespace

bool StarCatalogue::read(Writer& out, const char* file, RaUnit decimal_unit, bool unit_set) {
  file_ = file;
  const Opened opened = open_to_read(file);
  if (opened.fd < 0) {
    report_at(out, std::string("--stars=") + file, 0, "cannot open: " + error_text(opened.error));
    return false;
  }
  LineReader reader(opened.fd, kMaxRecordBytes);
  bool ok = true, first = true;
  Separator separator = Separator::kBlank;
  Layout layout;
  std::string joined;
  // Counts blank, comment and unreadable lines too, so that reports give the line's place in the
  // file.
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.next_line();
    if (line.kind == LineReader::Line::kEnd) break;
    if (line.kind != LineReader::Line::kText) {
      ok = false;
      if (!report_unread(out, file, number, line)) break;
      continue;
    }
    std::string_view text = line.text;
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() == '#') continue;
    if (first) separator = find_separator(text);
    const std::vector<std::string_view> fields = fields_of(text, separator);
    const int n = static_cast<int>(fields.size());
    if (first) {
      // Cleared even when no header is found: that line then goes on to be read as a star.
      first = false;
      if (const auto header = header_layout(fields)) {
        layout = *header;
        continue;
      }
    }
    const auto fail_line = [&](std::string why) {
      report_at(out, file, number, why);
      ok = false;
    };
    std::string_view name, ra, dec;
    if (layout.ra >= 0) {
      // The highest column used, plus one: columns 0, 2 and 3 need 4 fields. Further fields are
      // ignored.
      const int need = std::max(layout.name, std::max(layout.ra, layout.dec)) + 1;
      if (n < need) {
        fail_line(std::to_string(n) + " fields, where the header names " + std::to_string(need));
        continue;
      }
      name = fields[layout.name];
      ra = fields[layout.ra];
      dec = fields[layout.dec];
    } else {
      if (n < 3) {
        fail_line(std::to_string(n) + (n == 1 ? " field" : " fields") +
                  ", where a star is given as: name RA Dec");
        continue;
      }
      ra = fields[n - 2];
      dec = fields[n - 1];
      if (n == 3) {
        name = fields[0];
      } else {
        // With 5 fields, 0 to 2 make the name, joined by single blanks. `name` only views
        // `joined`, which therefore has to outlive this block.
        joined.clear();
        for (int k = 0; k < n - 2; ++k) {
          if (k > 0) joined += ' ';
          joined += fields[k];
        }
        name = joined;
      }
    }
    const bool unit_known = unit_set || layout.unit.has_value();
    // A unit in the header wins over the one from the command line.
    const RaUnit unit = layout.unit ? *layout.unit : decimal_unit;
    // A colon or a blank marks a sexagesimal RA, which needs no unit. A bare 18.6 is refused,
    // since as hours it would be 279 degrees.
    if (!unit_known && ra.find_first_of(": ") == ra.npos) {
      fail_line("the right ascension " + shown(ra) +
                " is a decimal number, in hours or degrees: a header RA_h or RA_deg, or "
                "--ra-unit=h or --ra-unit=deg, says which");
      continue;
    }
    const Parsed<double> a = read_ra(ra, unit);
    if (!a.ok()) {
      fail_line(a.why);
      continue;
    }
    const Parsed<double> d = read_dec(dec);
    if (!d.ok()) {
      fail_line(d.why);
      continue;
    }
    if (name.empty()) {
      fail_line("a star without a name");
      continue;
    }
    // An existing entry is left as it is: a repeat at exactly the same place passes silently, one
    // at another place is reported and the first stays.
    const auto [at, added] = stars_.try_emplace(std::string(name), Star{a.value, d.value});
    if (!added && (at->second.ra != a.value || at->second.dec != d.value))
      fail_line("the star " + shown(name) + " is given again, at another place");
  }
  close_file(opened.fd);
  return ok;
}

// The name must match exactly, case included. The pointer stays good while the entry exists, as
// adding stars does not move the map's elements.
const Star* StarCatalogue::find(std::string_view name) const {
  const auto at = stars_.find(std::string(name));
  return at == stars_.end() ? nullptr : &at->second;
}
