#include "fit_mode.h"

#include <optional>
#include <span>
#include <string>

#include "fail.h"
#include "record_loop.h"
#include "record_parser.h"
#include "sky_check.h"
#include "system.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

constexpr std::string_view kUsage =
    " (usage: zenicorr --fit [--common] [--residuals] "
    "[--airmass=secant|hardie|young|kasten-young] [OPTION]... [--] [FILE]...)";

}  // namespace

void NightFitter::start_file(std::string_view name) {
  files_.emplace_back(name);
  warned_ = 0;
}

void NightFitter::end_file() {
  tell_not_shown(out_, files_.back(), options_.rows.strict ? 0 : warned_);
}

void NightFitter::report(int file, long line, std::string_view why) {
  report_at(out_, files_[file], line, why);
}

void NightFitter::doubt(int file, long line, std::string_view why) {
  report(file, line, (options_.rows.strict ? "" : "warning: ") + std::string(why));
}

bool NightFitter::observe(std::string_view name, double angle, double m, long line) {
  const int file = static_cast<int>(files_.size()) - 1;
  const bool altitudes = options_.rows.altitudes;
  const double z = altitudes ? zenith_angle(angle) : angle;
  if (!airmass_in_range(options_.model, z)) {
    // The table mode's words for an angle off the sky; for one on it, where the model's
    // formula stops.
    std::string why = angle_doubt("alpha", angle, altitudes);
    if (why.empty()) {
      const AirmassRange range = airmass_range(options_.model);
      why = formula_doubt("alpha", angle, altitudes, range.formula, range.holds);
    }
    if (options_.rows.strict || ++warned_ <= kWarningsShown) doubt(file, line, why);
    if (options_.rows.strict) return false;
  }
  const double x = airmass(options_.model, z);
  const std::size_t i = stars_.find_or_add(name, file, line);
  stars_[i].sums.add(x, m);
  if (options_.residuals) kept_.push_back({i, line, z, x, m});
  return true;
}

void NightFitter::write_number(double x) {
  if (options_.rows.decimal_comma)
    print_decimal_comma(out_, x);
  else
    out_.print(options_.rows.field_separator(), x);
}

void NightFitter::write_error(bool has, double x) {
  if (has)
    write_number(x);
  else
    out_.print(options_.rows.field_separator());
}

void NightFitter::write_star(const Stars::Star& star, const StarFit& f) {
  out_.print(name_field(star.name, options_.rows, scratch_), options_.rows.field_separator(),
             std::string_view(std::to_string(star.sums.n())));
  write_number(star.sums.x_min());
  write_number(star.sums.x_max());
  write_number(f.bc);
  write_error(f.has_errors, f.bc_error);
  write_number(f.m0);
  write_error(f.has_errors, f.m0_error);
  write_number(f.mbol);
  write_error(f.has_errors, f.mbol_error);
  write_number(f.rms);
  out_.print("\n");
}

bool NightFitter::write() {
  const std::string_view sep = options_.rows.field_separator();
  const bool strict = options_.rows.strict, altitudes = options_.rows.altitudes;
  std::string_view header[] = {"name",  "n",           "airmass_min", "airmass_max",
                               "B.C.",  "B.C._error",  "m0",          "m0_error",
                               "m_bol", "m_bol_error", "rms"};
  std::string_view residuals_header[] = {"name", "line",   "alpha",   "airmass",
                                         "m",    "fitted", "residual"};
  bool sep_before = false;
  for (std::string_view column : options_.residuals
                                     ? std::span<const std::string_view>(residuals_header)
                                     : std::span<const std::string_view>(header)) {
    if (sep_before) out_.print(sep);
    out_.print(column);
    sep_before = true;
  }
  out_.print("\n");

  // The night's slope, when all the stars share one.
  std::optional<NightFit> common;
  bool ok = true;
  if (options_.common) {
    NightSums night;
    for (std::size_t i = 0; i < stars_.size(); ++i) night.add(stars_[i].sums);
    if (night.has_slope()) {
      common.emplace(night);
    } else if (stars_.size() > 0) {
      report_at(out_, "--common", 0,
                "no star was observed at two distinct air masses: the night has no slope to fit");
      return false;
    }
    if (common && common->bc > 0) {
      // Told at the night's first observation.
      doubt(
          stars_[0].file, stars_[0].line,
          "the night's " + brighter_lower_doubt(common->bc, altitudes, "the magnitudes mixed up"));
      if (strict) return false;
    }
  }

  // Each star's line, or a message where it cannot be drawn, in the order the stars came.
  std::vector<std::optional<StarFit>> fits(stars_.size());
  for (std::size_t i = 0; i < stars_.size(); ++i) {
    const Stars::Star& star = stars_[i];
    if (common) {
      fits[i] = fit_star(star.sums, *common);
    } else if (star.sums.has_line()) {
      fits[i] = fit_star(star.sums);
      if (fits[i]->bc > 0) {
        doubt(star.file, star.line,
              "star " + shown(star.name) + ": " +
                  brighter_lower_doubt(fits[i]->bc, altitudes, "the magnitudes mixed up"));
        if (strict) {
          fits[i].reset();
          ok = false;
          continue;
        }
      }
    } else {
      const long n = star.sums.n();
      report(star.file, star.line,
             "star " + shown(star.name) + ": " + std::to_string(n) +
                 (n == 1 ? " observation" : " observations at one air mass") +
                 ", where a line needs two distinct air masses");
      ok = false;
      continue;
    }
    if (!options_.residuals) write_star(star, *fits[i]);
  }

  for (const Kept& k : kept_) {
    if (!fits[k.star]) continue;
    const double f = fits[k.star]->fitted(k.x);
    out_.print(name_field(stars_[k.star].name, options_.rows, scratch_), sep,
               std::string_view(std::to_string(k.line)));
    write_number(k.z);
    write_number(k.x);
    write_number(k.m);
    write_number(f);
    write_number(k.m - f);
    out_.print("\n");
  }
  out_.flush();
  return ok;
}

namespace {

// Reads the records of one file into the fitter; false when a line or the file failed.
bool fit_file(Writer& out, RecordParser& parser, NightFitter& fitter, int fd, std::string_view file,
              const RowOptions& options) {
  fitter.start_file(file);
  const bool ok = read_records(out, parser, fd, file, options, [&](const Record& p, long line) {
    bool taken = fitter.observe(p.name, p.alpha1, p.m1, line);
    if (!p.single) taken &= fitter.observe(p.name, p.alpha2, p.m2, line);
    return taken;
  });
  fitter.end_file();
  return ok;
}

}  // namespace

int run_fit(int argc, const char* const* args) {
  FitOptions options;
  std::vector<const char*> files;
  if (const int status = read_command_line(
          argc, args, "--fit", kUsage, options.rows, files, [&](std::string_view arg) {
            constexpr std::string_view kAirmass = "--airmass=";
            if (arg == "--common") {
              options.common = true;
            } else if (arg == "--residuals") {
              options.residuals = true;
            } else if (arg == "--csv") {
              options.rows.format = TableFormat::kCsv;
            } else if (arg.substr(0, kAirmass.size()) == kAirmass) {
              const auto model = airmass_model_named(arg.substr(kAirmass.size()));
              if (!model) {
                report(arg, "no such air mass: secant, hardie, young or kasten-young" +
                                std::string(kUsage));
                return OptionTaken::kBad;
              }
              options.model = *model;
            } else {
              return OptionTaken::kNotOurs;
            }
            return OptionTaken::kTaken;
          }))
    return status;

  Writer out(kStandardOutput);
  NightFitter fitter(options, out);
  RecordParser parser(RecordForms::kSinglesOrPairs);
  bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    return fit_file(out, parser, fitter, fd, file, options.rows);
  });
  ok &= fitter.write();
  return ok ? 0 : 1;
}
