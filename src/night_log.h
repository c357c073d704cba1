// What the modes that read a night of observations say of it, file by file, and how they
// take an observation's air mass: one place for the fit and the calibration.
#ifndef ZENICORR_NIGHT_LOG_H_
#define ZENICORR_NIGHT_LOG_H_

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "airmass.h"
#include "record_parser.h"
#include "reduction.h"
#include "sky_check.h"

class Writer;

// How the angles of a night become air masses.
struct AirmassChoice {
  AirmassModel model = AirmassModel::kSecant;
  bool model_named = false;  // --airmass= was given
  bool altitudes = false;    // --altitude
};

// The air mass of an observation given as `kind` says, and its zenith angle (NaN where the
// air mass is given), where there is nothing to say of it, as there is of nearly every one:
// false where air_mass_of below has a warning, an error or a note to tell.
inline bool quiet_air_mass(const AirmassChoice& choice, double given, AngleKind kind, double& z,
                           double& x) {
  if (kind == AngleKind::kAirmass) {
    z = std::nan("");
    x = given;
    return !choice.model_named && describes_an_air_mass(x);
  }
  z = kind == AngleKind::kAltitude || choice.altitudes ? zenith_angle(given) : given;
  if (choice.model == AirmassModel::kSecant) {
    // The reduction's own secant, in line.
    x = secant_air_mass(z);
    return z >= 0 && z < 90;
  }
  x = airmass(choice.model, z);
  return z <= 90 && x > 0 && std::isfinite(x) && airmass_in_range(choice.model, z);
}

class NightLog {
 public:
  NightLog(Writer& out, bool strict) : out_(out), strict_(strict) {}

  // The records that follow come from the file or stream called `name` in messages.
  void start_file(std::string_view name);
  // The file's records have ended: the count of its warnings not shown is told.
  void end_file();
  // The file read now, as an index, and each file's name.
  int file() const { return static_cast<int>(files_.size()) - 1; }
  const std::string& name(int file) const { return files_[static_cast<std::size_t>(file)]; }
  bool any_file() const { return !files_.empty(); }

  // A failure of line `line` of `file` (0: of the file), "zenicorr: FILE:LINE: why".
  void report(int file, long line, std::string_view why);
  // A warning, or with --strict an error, about figures that cannot be right, counted by the
  // line it is about: the first screenful of lines a file are told.
  void doubt(int file, long line, std::string_view why);
  // That the files held no observation at all.
  void tell_nothing_read();
  // Whether a warning was an error (--strict); a mode may set it, or clear it to see whether
  // the warnings of one star or filter were.
  bool& strict_failed() { return strict_failed_; }

  // The air mass of an observation at line `line`, given as `kind` says, and its zenith
  // angle where an angle was given (NaN where the air mass was). What cannot describe the sky
  // is warned of; false, reported, where no air mass can be had or --strict refuses it.
  bool air_mass_of(const AirmassChoice& choice, double given, AngleKind kind, long line, double& z,
                   double& x);

 private:
  Writer& out_;
  bool strict_;
  std::vector<std::string> files_;
  long warned_ = 0;             // lines of the current file
  long warned_line_ = 0;        // the line warned of last
  bool model_told_ = false;     // that --airmass= has nothing to act on
  bool strict_failed_ = false;  // a warning was an error
};

#endif  // ZENICORR_NIGHT_LOG_H_
