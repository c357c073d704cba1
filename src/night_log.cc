/*
 * Keeps what there is to say of a night's files, and turns each given angle or air mass into a
 * zenith angle and an air mass. start_file adds a file's name and clears its counts, so it has to
 * come before end_file, doubt and air_mass_of, which work on the newest file. Messages pass
 * through report to report_at. Doubts are capped by the line, unless strict_ makes each an error,
 * which strict_failed_ remembers.
 */
#include "night_log.h"

#include <cmath>

#include "record_loop.h"
#include "reduction.h"
#include "sky_check.h"
#include "to_fixed.h"

void NightLog::start_file(std::string_view name) {
  files_.emplace_back(name);
  warned_ = warned_line_ = 0;
}

void NightLog::end_file() { tell_not_shown(out_, files_.back(), strict_ ? 0 : warned_); }

void NightLog::report(int file, long line, std::string_view why) {
  report_at(out_, name(file), line, why);
}

void NightLog::doubt(int file, long line, std::string_view why) {
  // Lines are counted, not warnings: a second doubt about a line, right after the first, leaves
  // warned_ as it was, so both are shown even for the 20th line counted.
  if (line != warned_line_ || file != this->file()) {
    warned_line_ = line;
    ++warned_;
  }
  if (strict_ || warned_ <= kWarningsShown)
    report(file, line, (strict_ ? "" : "warning: ") + std::string(why));
  strict_failed_ |= strict_;
}

void NightLog::tell_nothing_read() {
  if (files_.empty()) return;
  report_at(out_, files_.back(), 0,
            std::string(strict_ ? "" : "warning: ") +
                "no observation was read (is it a file of observations?)");
  strict_failed_ |= strict_;
}

bool NightLog::air_mass_of(const AirmassChoice& choice, double given, AngleKind kind, long line,
                           double& z, double& x) {
  if (quiet_air_mass(choice, given, kind, z, x)) return true;
  const int file = this->file();
  if (kind == AngleKind::kAirmass) {
    if (choice.model_named && !model_told_) {
      model_told_ = true;
      report(file, line,
             "--airmass=" + std::string(airmass_model_name(choice.model)) +
                 " has nothing to act on: the file gives the air masses themselves");
    }
    if (!describes_an_air_mass(x)) {
      doubt(file, line, airmass_warning("airmass", x));
      if (strict_) return false;
    }
    return true;
  }
  const bool altitudes = kind == AngleKind::kAltitude || choice.altitudes;
  // Written as a negation so that a NaN angle or air mass, which fails each comparison, is left
  // out too.
  if (choice.model != AirmassModel::kSecant && !(z <= 90 && x > 0 && std::isfinite(x))) {
    // The published formulas stop at the horizon, and Hardie's cubic turns negative before it.
    report(file, line,
           std::string(altitudes ? "the altitude " : "") + "alpha = " + fixed_text(given) +
               " degrees: --airmass=" + std::string(airmass_model_name(choice.model)) +
               " gives no air mass there (" + fixed_text(x) + "), and the observation is left out");
    return false;
  }
  // The table mode's words for an angle off the sky; for one on it, where the model's formula
  // stops.
  std::string why = angle_warning("alpha", given, altitudes);
  if (why.empty()) {
    const AirmassRange range = airmass_range(choice.model);
    why = formula_warning("alpha", given, altitudes, range.formula, range.holds);
  }
  doubt(file, line, why);
  return !strict_;
}
