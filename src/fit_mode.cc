#include "fit_mode.h"

#include <optional>
#include <string>

#include "fail.h"
#include "records.h"
#include "system.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zenicorr --fit [--common] [--residuals] "
    "[--airmass=secant|hardie|young|kasten-young] [--altitude] [--csv] [--] [FILE]...";

// An angle as a message shows it: its six decimals, without the zeros that end them.
std::string angle_text(double z) {
  char buf[kFixedMax];
  std::string s(buf, to_fixed(z, buf));
  if (s.find('.') != s.npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

void NightFitter::start_file(std::string_view name) { files_.emplace_back(name); }

void NightFitter::report(int file, long line, std::string_view why) {
  report_at(out_, files_[file], line, why);
}

void NightFitter::observe(std::string_view name, double angle, double m, long line) {
  const int file = static_cast<int>(files_.size()) - 1;
  const double z = options_.altitude ? 90 - angle : angle;
  if (!airmass_in_range(options_.model, z)) {
    std::string why = "warning: zenith angle " + angle_text(z);
    if (options_.altitude) why += " (altitude " + angle_text(angle) + ")";
    if (z < 0) {
      why += " is below 0";
      if (!options_.altitude) why += " (altitudes are read with --altitude)";
    } else if (z >= 90) {
      why += " is at or below the horizon: a star there has no air mass to reduce";
      if (!options_.altitude) why += " (altitudes are read with --altitude)";
    } else {
      why += std::string(" is beyond the ") + std::string(airmass_model_name(options_.model)) +
             " air mass: " + std::string(airmass_range(options_.model).why);
    }
    report(file, line, why);
  }
  const double x = airmass(options_.model, z);
  const std::size_t i = stars_.find_or_add(name, file, line);
  stars_[i].sums.add(x, m);
  if (options_.residuals) kept_.push_back({i, line, z, x, m});
}

void NightFitter::write_number(double x) {
  out_.print(options_.format == TableFormat::kCsv ? "," : "\t", x);
}

void NightFitter::write_error(bool has, double x) {
  if (has)
    write_number(x);
  else
    out_.print(options_.format == TableFormat::kCsv ? "," : "\t");
}

void NightFitter::write_star(const Stars::Star& star, const StarFit& f) {
  out_.print(name_field(star.name, options_.format, scratch_),
             options_.format == TableFormat::kCsv ? "," : "\t");
  out_.print(std::to_string(star.sums.n()));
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
  const bool csv = options_.format == TableFormat::kCsv;
  if (options_.residuals)
    out_.print(csv ? "name,line,alpha,airmass,m,fitted,residual\n"
                   : "name\tline\talpha\tairmass\tm\tfitted\tresidual\n");
  else
    out_.print(csv ? "name,n,airmass_min,airmass_max,B.C.,B.C._error,m0,m0_error,m_bol,"
                     "m_bol_error,rms\n"
                   : "name\tn\tairmass_min\tairmass_max\tB.C.\tB.C._error\tm0\tm0_error\tm_bol\t"
                     "m_bol_error\trms\n");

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
        report(star.file, star.line,
               "warning: star " + shown(star.name) +
                   ": B.C. is positive, the star brighter lower in the sky (altitudes given as "
                   "zenith angles, without --altitude, or magnitudes mixed up?)");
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
  if (common && common->bc > 0 && stars_.size() > 0) {
    report(stars_[0].file, stars_[0].line,
           "warning: the night's B.C. is positive, the stars brighter lower in the sky "
           "(altitudes given as zenith angles, without --altitude, or magnitudes mixed up?)");
  }

  for (const Kept& k : kept_) {
    if (!fits[k.star]) continue;
    const double f = fits[k.star]->fitted(k.x);
    out_.print(name_field(stars_[k.star].name, options_.format, scratch_), csv ? "," : "\t",
               std::to_string(k.line));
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
bool fit_file(Writer& out, LineParser& parser, NightFitter& fitter, int fd, std::string_view file) {
  fitter.start_file(file);
  return read_records(out, parser, fd, file, [&](const ParsedLine& p, long number) {
    fitter.observe(p.name, p.alpha1, p.m1, number);
    if (!p.single) fitter.observe(p.name, p.alpha2, p.m2, number);
  });
}

}  // namespace

int run_fit(int argc, const char* const* args) {
  FitOptions options;
  std::vector<const char*> files;
  bool more_options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = args[i];
    if (more_options && arg == "--") {
      more_options = false;
    } else if (more_options && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--common") {
        options.common = true;
      } else if (arg == "--residuals") {
        options.residuals = true;
      } else if (arg == "--altitude") {
        options.altitude = true;
      } else if (arg == "--csv") {
        options.format = TableFormat::kCsv;
      } else if (arg.starts_with("--airmass=")) {
        const auto model = airmass_model_named(arg.substr(10));
        if (!model) {
          report(arg, "no such air mass: secant, hardie, young or kasten-young (" +
                          std::string(kUsage) + ")");
          return 2;
        }
        options.model = *model;
      } else {
        report(arg, "no such option of --fit (" + std::string(kUsage) + ")");
        return 2;
      }
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) files.push_back("-");

  Writer out(kStandardOutput);
  NightFitter fitter(options, out);
  LineParser parser(true);
  bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    return fit_file(out, parser, fitter, fd, file);
  });
  ok &= fitter.write();
  return ok ? 0 : 1;
}
