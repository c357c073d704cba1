// The stars' places by name, read once from the file --stars names, for logs that hold only the
// names of the stars they observed.
#ifndef ZENICORR_STAR_CATALOGUE_H_
#define ZENICORR_STAR_CATALOGUE_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "sky_coordinates.h"

class Writer;

// A file of `name RA Dec` lines: the separator found on its first line as in the files of
// observations (a tab, a semicolon, commas, else white space, where a name may hold blanks and
// the RA and Dec are the last two fields); or a header naming `name`, `ra` (`RA_h`, `RA_deg`)
// and `dec` in any order. RA sexagesimal in hours or decimal in the unit the header or
// --ra-unit says; Dec in degrees; both J2000. Blank lines and `#` comments are passed over.
class StarCatalogue {
 public:
  // Reads `file`: false, each fault reported as "zenicorr: FILE:LINE: why", when it cannot be
  // read or a line fails. `unit_set` says whether `decimal_unit` was given (--ra-unit).
  bool read(Writer& out, const char* file, RaUnit decimal_unit, bool unit_set);
  // The place of the star named `name`, or null.
  const Star* find(std::string_view name) const;
  std::size_t size() const { return stars_.size(); }
  const std::string& file() const { return file_; }

 private:
  std::unordered_map<std::string, Star> stars_;
  std::string file_;
};

#endif  // ZENICORR_STAR_CATALOGUE_H_
