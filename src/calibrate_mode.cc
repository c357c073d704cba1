/*
 * Fits, filter by filter, a transformation between observed magnitudes and catalogue ones from a
 * night's standard stars, and on request brings the other stars to standard magnitudes with it.
 * run_calibrate takes the options and star places, then hands each record read to
 * NightCalibrator::observe, which only stores observations in seen_. Fitting waits for write,
 * after the last file, since a filter's standards may be spread over several files. From then on
 * filters and stars refer to observations by their index in seen_, so it must neither grow nor be
 * reordered. A failure mostly clears a flag and the work goes on, so tables can be printed and the
 * run still end in failure.
 */
#include "calibrate_mode.h"

#include <cmath>
#include <string>

#include "decimal.h"
#include "fail.h"
#include "record_loop.h"
#include "shown.h"
#include "sky_check.h"
#include "system.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

constexpr std::string_view kUsage =
    " (usage: zenicorr --calibrate [--extinction=FILTER=K,...] [--second-order] [--apply] "
    "[--colour=F1-F2] [--clip=K] [--residuals] [--absolute-errors] "
    "[--airmass=secant|hardie|young|kasten-young] [--site=LAT,LON[,HEIGHT]] [--stars=FILE] "
    "[--ra-unit=h|deg] [OPTION]... [--] [FILE]...)";

// Opens with a space so that it can follow a star's name directly; an observation without a filter
// adds nothing to the message.
std::string in_filter(std::string_view filter) {
  return filter.empty() ? std::string() : " in " + shown(filter);
}

}  // namespace

void NightCalibrator::start_file(std::string_view name) { log_.start_file(name); }

void NightCalibrator::end_file() { log_.end_file(); }

// One stored observation from any file is enough to keep this silent.
void NightCalibrator::tell_nothing_read() {
  if (!seen_.empty()) return;
  log_.tell_nothing_read();
}

void NightCalibrator::report(int file, long line, std::string_view why) {
  log_.report(file, line, why);
}

void NightCalibrator::doubt(int file, long line, std::string_view why) {
  log_.doubt(file, line, why);
}

// As the fit mode takes an observation's air mass: given, or from its angle by the model.
bool NightCalibrator::air_mass_of(double given, AngleKind kind, long line, double& z, double& x) {
  return log_.air_mass_of({options_.model, options_.model_named, options_.rows.altitudes}, given,
                          kind, line, z, x);
}

// Stores one star's measure as a Seen, or returns false and stores nothing when there is no air
// mass or merr cannot be used. The name comes separately from the record because a row's other
// stars pass through here too, sharing its filter.
bool NightCalibrator::add(const Record& r, const Catalogue* given_catalogue, std::string_view name,
                          double given, double m, double merr, bool own_place, long line) {
  const Catalogue none;
  const Catalogue& catalogue = given_catalogue ? *given_catalogue : none;
  // The altitude starts as NaN and is filled only for observations given by time, so the residual
  // table can tell which rows have one. The name and filter are copied into strings, since seen_
  // is read again long after the record is gone.
  Seen s{log_.file(),  line,          std::string(name), std::string(r.filter), 0, 0, m, merr,
         std::nan(""), catalogue.std, catalogue.colour,  catalogue.use};
  // Here the air mass comes from the time and the star's place, and `given` is not looked at.
  if (r.angle == AngleKind::kTime) {
    TimedAirMass seen;
    if (!timed_stars_.air_mass_of(r, name, own_place, line, seen)) return false;
    s.z = seen.z;
    s.x = seen.x;
    s.h = seen.altitude.degrees;
    timed_ = true;
  } else if (!air_mass_of(given, r.angle, line, s.z, s.x)) {
    return false;
  }
  // Weights go as 1/merr², which must stay finite: a merr of 0 divides by zero, and 1e-160 squares
  // to 1e-320, whose inverse is beyond a double. NaN means that no error was given and passes;
  // fit_filters then fits without weights.
  if (!std::isnan(merr) && !std::isfinite(1 / (merr * merr))) {
    report(s.file, line,
           "merr = " + fixed_text(merr) +
               " is too small a magnitude error to weigh by, and the observation is left out");
    return false;
  }
  // Any stored observation that names a filter, standard or not, gives every table its filter
  // column.
  filters_ |= !s.filter.empty();
  seen_.push_back(std::move(s));
  return true;
}

// A pair becomes two observations of the same star, each with its own angle, magnitude and error.
// The &= does not short-circuit, so the second is stored even when the first was refused.
bool NightCalibrator::observe(const Record& r, const Catalogue* catalogue, long line) {
  bool taken = add(r, catalogue, r.name, r.alpha1, r.m1, r.merr1, true, line);
  if (!r.single) taken &= add(r, catalogue, r.name, r.alpha2, r.m2, r.merr2, true, line);
  // The other stars of a row are not the catalogue's: they are calibrated, and enter no fit.
  const Catalogue program{kNoValue, kNoValue, catalogue ? catalogue->use : true};
  // The other stars take the row's first angle, and a row marked as not for use keeps them out of
  // the standard magnitudes as well.
  for (const Measure& other : r.others)
    taken &= add(r, &program, other.name, r.alpha1, other.m, other.merr, false, line);
  return taken;
}

// Each filter's standards, in the order first seen, and their fit; a filter that cannot be
// fitted is reported and has none.
std::vector<NightCalibrator::Filter> NightCalibrator::fit_filters(bool& ok) {
  std::vector<Filter> filters;
  // Each filter collects indices into seen_ rather than copies, which lets messages and tables get
  // back to the file, line and name of a standard.
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    const Seen& s = seen_[i];
    if (std::isnan(s.std)) continue;
    std::size_t f = 0;
    while (f < filters.size() && filters[f].name != s.filter) ++f;
    if (f == filters.size()) filters.push_back({s.filter, {}, std::nullopt});
    filters[f].standards.push_back(i);
  }
  // With observations but no standards the reason is told here; with no observations at all this
  // stays quiet, yet still fails. The empty list makes the tables that follow come out with a
  // header and no filter rows.
  if (filters.empty()) {
    if (log_.any_file() && !seen_.empty()) {
      report_at(out_, log_.name(log_.file()), 0,
                "no standard star: no line gives a catalogue magnitude (a column std, mstd, "
                "mcat, catalog or refmag)");
    }
    ok = false;
    return filters;
  }
  // A k held for a filter without standards only draws a warning: ok is left alone.
  for (const auto& [name, k] : options_.extinction) {
    bool known = false;
    for (const Filter& f : filters) known |= f.name == name;
    if (!known)
      report_at(out_, "--extinction", 0,
                "warning: no standard was observed in " + shown(name) + ", whose k it holds");
  }
  // A filter that cannot be fitted keeps an empty fit and the loop goes on, so one bad filter does
  // not cost the others theirs.
  for (Filter& f : filters) {
    // The colour term is fitted where the standards have colours; one without, among others
    // with, cannot enter that fit.
    bool colour = false, weighted = true;
    // One standard with a colour turns the colour term on for the filter, while one without merr
    // turns weighting off: errors of 0.01, 0.02 and none give an unweighted fit.
    for (std::size_t i : f.standards) {
      colour |= !std::isnan(seen_[i].colour);
      weighted &= !std::isnan(seen_[i].merr);
    }
    std::vector<std::size_t> kept;
    for (std::size_t i : f.standards) {
      const Seen& s = seen_[i];
      if (colour && std::isnan(s.colour)) {
        report(s.file, s.line,
               "standard " + shown(s.name) + in_filter(s.filter) +
                   " has no colour, where the others of its filter have one: it is left out");
        ok = false;
        continue;
      }
      kept.push_back(i);
    }
    // The list is cut down before the fit because the fit's residuals, used flags and implausible
    // entries are numbered by position in it. Dropping or reordering entries later would pin them
    // on the wrong stars.
    f.standards = kept;
    TransformationModel model;
    model.colour = colour;
    model.second_order = options_.second_order;
    // The k for every filter is set first and a named one then replaces it: --extinction=0.2,B=0.3
    // holds 0.3 in B and 0.2 elsewhere.
    model.extinction = options_.every_filter;
    for (const auto& [name, k] : options_.extinction) {
      if (name == f.name) model.extinction = k;
    }
    model.weighted = weighted;
    model.absolute_errors = options_.absolute_errors;
    model.clip = options_.clip;
    std::vector<Standard> standards;
    // Standards marked as not for use are passed along with their flag, not skipped, so positions
    // still match f.standards and they too get a residual. The zeros stand in for a missing colour
    // or error only where the model has no colour term or no weights.
    for (std::size_t i : f.standards) {
      const Seen& s = seen_[i];
      standards.push_back(
          {s.m, s.std, s.x, colour ? s.colour : 0, std::isnan(s.merr) ? 0 : s.merr, s.use});
    }
    const Seen& first = seen_[f.standards.empty() ? 0 : f.standards[0]];
    TransformationFit fitted = fit_transformation(standards, model);
    if (!fitted.fit) {
      // A failed fit belongs to no single line, so it is told at the filter's first standard.
      report(first.file, first.line,
             std::string(f.name.empty() ? "the standards" : "filter " + shown(f.name)) + ": " +
                 fitted.why);
      ok = false;
      continue;
    }
    // These decide the chi2 and colour columns, and are set only past a successful fit, so a
    // filter that failed adds no column.
    weighted_ |= weighted;
    colours_ |= colour;
    // The strict flag is borrowed to learn whether this filter's own doubts set it. It is cleared
    // first, or a failure from reading or from an earlier filter would refuse this fit too, and
    // the earlier state is put back afterwards with |=.
    const bool strict_before = log_.strict_failed();
    log_.strict_failed() = false;
    for (std::size_t j : fitted.fit->implausible) {
      const Seen& s = seen_[f.standards[j]];
      doubt(s.file, s.line,
            "standard " + shown(s.name) + in_filter(s.filter) + ": its residual " +
                fixed_text(fitted.fit->residuals[j]) +
                " is beyond 5 times the scatter of the others (--clip=K leaves such out)");
    }
    const bool refused = log_.strict_failed();
    log_.strict_failed() |= strict_before;
    // A refused filter stays without a fit and so out of every table; the flag restored above
    // makes write return false.
    if (!refused) f.fit = std::move(fitted.fit);
  }
  return filters;
}

void NightCalibrator::write_number(double x) { print_figure(out_, options_.rows, x); }

// `has` is false where the row has no such figure, for instance a fit without errors.
void NightCalibrator::write_error(bool has, double x) { print_figure(out_, options_.rows, x, has); }

void NightCalibrator::write_name(std::string_view name, bool first) {
  if (!first) out_.print(options_.rows.field_separator());
  out_.print(name_field(name, options_.rows, scratch_));
}

void NightCalibrator::write_header(const std::vector<std::string_view>& columns) {
  const std::string_view sep = options_.rows.field_separator();
  for (std::size_t i = 0; i < columns.size(); ++i) out_.print(i ? sep : "", columns[i]);
  out_.print("\n");
}

// The header and the rows test the same flags in the same order; a column added to one must be
// added to the other, or the figures slip under the wrong names.
void NightCalibrator::write_filters(const std::vector<Filter>& filters) {
  std::vector<std::string_view> columns;
  if (filters_) columns.push_back("filter");
  columns.push_back("n");
  if (options_.clip > 0) columns.push_back("clipped");
  std::vector<int> terms = {kZeroPoint, kExtinction};
  if (colours_) terms.push_back(kColour);
  if (options_.second_order) terms.push_back(kSecondOrder);
  // Indexed by term number, so the order must follow that of the term constants.
  static constexpr std::string_view kErrors[kTerms] = {"zp_error", "k_error", "c_error",
                                                       "k2_error"};
  for (int term : terms) {
    columns.push_back(term_name(term));
    columns.push_back(kErrors[term]);
  }
  for (std::string_view c : {"rms", "dof"}) columns.push_back(c);
  if (weighted_) columns.push_back("chi2");
  write_header(columns);
  const std::string_view sep = options_.rows.field_separator();
  for (const Filter& f : filters) {
    if (!f.fit) continue;
    const Transformation& t = *f.fit;
    if (filters_) write_name(f.name, true);
    out_.print(filters_ ? sep : "", std::string_view(std::to_string(t.n)));
    if (options_.clip > 0) out_.print(sep, std::string_view(std::to_string(t.clipped)));
    for (int term : terms) {
      // The table has a term's columns as soon as one filter needs them. If B was fitted with a
      // colour term and V without, V's row gets two bare separators, which leave value and error
      // empty.
      if (!t.in_model[term]) {
        out_.print(sep, sep);
        continue;
      }
      write_number(t.value[term]);
      write_error(t.has_errors, t.error[term]);
    }
    write_number(t.rms);
    out_.print(sep, std::string_view(std::to_string(t.dof)));
    if (weighted_) write_number(t.chi2);
    out_.print("\n");
  }
}

// Every standard's observation of a fitted filter, in the order read, with the left side
// m - std, the transformation's figure for it and the difference; `used` 0 for those the file
// keeps out and those clipped.
void NightCalibrator::write_residuals(const std::vector<Filter>& filters) {
  std::vector<std::string_view> columns = {"name"};
  if (filters_) columns.push_back("filter");
  columns.push_back("line");
  if (timed_) columns.push_back("altitude");
  columns.push_back("airmass");
  if (colours_) columns.push_back("colour");
  for (std::string_view c : {"m", "std", "fitted", "residual", "used"}) columns.push_back(c);
  write_header(columns);
  const std::string_view sep = options_.rows.field_separator();
  // These turn the filters' lists around, from an index in seen_ to the filter and the position
  // there. With standards {4, 7}, observation 7 has place 1 and takes residuals[1]. Walking seen_
  // afterwards keeps the order of reading across filters.
  std::vector<const Filter*> of(seen_.size(), nullptr);
  std::vector<std::size_t> place(seen_.size(), 0);
  for (const Filter& f : filters) {
    if (!f.fit) continue;
    for (std::size_t j = 0; j < f.standards.size(); ++j) {
      of[f.standards[j]] = &f;
      place[f.standards[j]] = j;
    }
  }
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    // Null for stars without a catalogue magnitude, standards left out for want of a colour, and
    // filters without a fit.
    if (!of[i]) continue;
    const Seen& s = seen_[i];
    const Transformation& t = *of[i]->fit;
    const std::size_t j = place[i];
    write_name(s.name, true);
    if (filters_) write_name(s.filter, false);
    out_.print(sep, std::string_view(std::to_string(s.line)));
    if (timed_) write_error(!std::isnan(s.h), s.h);
    write_number(s.x);
    if (colours_) write_error(t.in_model[kColour], s.colour);
    write_number(s.m);
    write_number(s.std);
    // The fitted figure is recovered from the residual, not computed anew: m 12.50, std 10.00 and
    // residual 0.02 give 2.50 - 0.02 = 2.48.
    write_number(s.m - s.std - t.residuals[j]);
    write_number(t.residuals[j]);
    out_.print(sep, t.used[j] ? "1" : "0", "\n");
  }
}

// The stars without a catalogue magnitude, each in its filters in the order first seen.
bool NightCalibrator::write_standard_magnitudes(const std::vector<Filter>& filters) {
  std::vector<FilterCalibration> night;
  for (const Filter& f : filters) {
    if (f.fit) night.push_back({f.name, *f.fit});
  }
  std::vector<std::string> names;
  std::vector<std::vector<std::size_t>> stars;
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    const Seen& s = seen_[i];
    // Standards and observations marked as not for use get no row; the rest are grouped by exact
    // name, so the same name in two files counts as one star.
    if (!std::isnan(s.std) || !s.use) continue;
    std::size_t k = 0;
    while (k < names.size() && names[k] != s.name) ++k;
    if (k == names.size()) {
      names.push_back(s.name);
      stars.emplace_back();
    }
    stars[k].push_back(i);
  }
  // An empty line parts this table from the one write has already printed.
  out_.print("\n");
  std::vector<std::string_view> columns = {"name"};
  if (filters_) columns.push_back("filter");
  for (std::string_view c : {"n", "std", "std_error", "colour", "colour_error"})
    columns.push_back(c);
  write_header(columns);
  const std::string_view sep = options_.rows.field_separator();
  const ColourIndex* index = options_.colour ? &*options_.colour : nullptr;
  bool ok = true;
  for (std::size_t k = 0; k < stars.size(); ++k) {
    std::vector<ProgramObservation> star;
    for (std::size_t i : stars[k]) {
      const Seen& s = seen_[i];
      // The last field is the observation's index in seen_, which rises in the order read. A
      // missing error goes in as 0, and a colour only if the observation has one.
      ProgramObservation o{s.filter,     s.m,
                           s.x,          std::isnan(s.merr) ? 0 : s.merr,
                           std::nullopt, static_cast<double>(i)};
      if (!std::isnan(s.colour)) o.colour = s.colour;
      star.push_back(std::move(o));
    }
    for (const StandardMagnitude& row : standard_magnitudes(star, night, index)) {
      if (!row.why.empty()) {
        // Told at the star's first observation in the filter.
        std::size_t first = stars[k][0];
        // The search falls back on the star's first observation in any filter, so the message has
        // a line to point to even if none matches.
        for (std::size_t i : stars[k]) {
          if (seen_[i].filter == row.filter) {
            first = i;
            break;
          }
        }
        report(seen_[first].file, seen_[first].line,
               "star " + shown(names[k]) + in_filter(row.filter) + ": " + row.why);
        ok = false;
        continue;
      }
      write_name(names[k], true);
      if (filters_) write_name(row.filter, false);
      out_.print(sep, std::string_view(std::to_string(row.n)));
      write_number(row.std);
      write_error(row.has_errors, row.std_error);
      write_error(row.has_colour, row.colour);
      write_error(row.has_colour && row.has_errors, row.colour_error);
      out_.print("\n");
    }
  }
  return ok;
}

// fit_filters must run first, as it sets the weighted_ and colours_ flags that the tables' columns
// depend on. Its failures do not stop the output: the filters that were fitted are still written,
// and false is returned.
bool NightCalibrator::write() {
  bool ok = true;
  const std::vector<Filter> filters = fit_filters(ok);
  if (options_.residuals)
    write_residuals(filters);
  else
    write_filters(filters);
  if (options_.apply) ok &= write_standard_magnitudes(filters);
  out_.flush();
  return ok && !log_.strict_failed();
}

namespace {

// --extinction=FILTER=K,...: k held in each filter named; a K alone holds it in every filter.
bool take_extinction(std::string_view arg, CalibrateOptions& options) {
  // The first '=' is the option's own. From --extinction=B=0.25,0.15 the list is B=0.25,0.15,
  // which holds 0.25 in B and 0.15 in every other filter.
  std::string_view list = arg.substr(arg.find('=') + 1);
  if (list.empty()) {
    usage_error(arg, "no extinction given", kUsage);
    return false;
  }
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == list.npos ? std::string_view() : list.substr(comma + 1);
    // Splitting at the last '=' lets a filter's name contain one: a=b=0.2 holds 0.2 in the filter
    // a=b. A comma always ends the item, so a name cannot contain that.
    const std::size_t equals = item.rfind('=');
    const std::string_view filter =
        equals == item.npos ? std::string_view() : item.substr(0, equals);
    const std::string_view value = equals == item.npos ? item : item.substr(equals + 1);
    const FieldNumber k = read_field_number(value);
    if (k.verdict != FieldNumber::kNumber || !std::isfinite(k.value)) {
      usage_error(arg,
                  shown(value) +
                      " is no extinction: FILTER=K, K in magnitudes per air mass, "
                      "or K alone for every filter",
                  kUsage);
      return false;
    }
    // Earlier values are kept in options, so a repeat is caught across two --extinction options as
    // well as within one list.
    bool twice = equals == item.npos ? options.every_filter.has_value() : false;
    for (const auto& [name, held] : options.extinction)
      twice |= equals != item.npos && name == filter;
    if (twice) {
      usage_error(arg,
                  (filter.empty() ? std::string("every filter's k") : "the k of " + shown(filter)) +
                      " is given twice",
                  kUsage);
      return false;
    }
    // An item such as =0.2 does have an '=', so it holds k for observations without a filter name,
    // not for every filter.
    if (equals == item.npos)
      options.every_filter = k.value;
    else
      options.extinction.emplace_back(std::string(filter), k.value);
  }
  return true;
}

// --colour=F1-F2: the colour index by its two filters as the filter column names them.
bool take_colour(std::string_view arg, CalibrateOptions& options) {
  const std::string_view index = arg.substr(arg.find('=') + 1);
  const std::size_t dash = index.find('-');
  // Exactly one dash between two different, non-empty names is accepted: B-V passes, while B-, -V,
  // B-B and a-b-c do not. A filter whose own name has a dash therefore cannot be part of the
  // index.
  if (dash == index.npos || dash == 0 || dash + 1 == index.size() ||
      index.find('-', dash + 1) != index.npos || index.substr(0, dash) == index.substr(dash + 1)) {
    usage_error(arg, "the colour index is F1-F2, two filters as the filter column names them",
                kUsage);
    return false;
  }
  options.colour =
      ColourIndex{std::string(index.substr(0, dash)), std::string(index.substr(dash + 1))};
  return true;
}

bool calibrate_file(Writer& out, RecordParser& parser, NightCalibrator& calibrator, int fd,
                    std::string_view file, const RowOptions& options) {
  calibrator.start_file(file);
  // The parser's catalogue entry is fetched anew for each record and may be null; observe copies
  // its values, so no pointer to it is kept.
  const bool ok = read_records(out, parser, fd, file, options, [&](const Record& r, long line) {
    return calibrator.observe(r, parser.catalogue(), line);
  });
  calibrator.end_file();
  return ok;
}

}  // namespace

int run_calibrate(int argc, const char* const* args) {
  CalibrateOptions options;
  std::vector<const char*> files;
  if (const int status = read_command_line(
          argc, args, "--calibrate", kUsage, options.rows, files, [&](std::string_view arg) {
            // Inside this lambda kExtinction and kColour are option prefixes and hide the term
            // numbers of the same names used by the tables.
            constexpr std::string_view kExtinction = "--extinction=", kColour = "--colour=",
                                       kColor = "--color=";
            if (arg == "--second-order") {
              options.second_order = true;
            } else if (arg == "--apply") {
              options.apply = true;
            } else if (arg == "--residuals") {
              options.residuals = true;
            } else if (arg == "--absolute-errors") {
              options.absolute_errors = true;
            } else if (arg == "--csv") {
              options.rows.format = TableFormat::kCsv;
            } else if (arg.starts_with(kExtinction)) {
              if (!take_extinction(arg, options)) return OptionTaken::kBad;
            } else if (arg.starts_with(kColour) || arg.starts_with(kColor)) {
              if (!take_colour(arg, options)) return OptionTaken::kBad;
            } else if (const OptionTaken fit = take_fit_option(
                           arg, options.model, options.model_named, options.clip, kUsage);
                       fit != OptionTaken::kNotOurs) {
              return fit;
            } else {
              // Sky options come last, so whatever neither this mode nor the fit options recognise
              // is left for take_sky_option to judge.
              return take_sky_option(arg, options.sky, kUsage);
            }
            return OptionTaken::kTaken;
          }))
    return status;
  // Options may come in any order, so whether they agree can be checked only once all are taken,
  // and it is done before any input is read.
  if (!sky_options_agree(options.sky, kUsage)) return kExitUsage;

  Writer out(kStandardOutput);
  // Declared ahead of the calibrator, which is given its places, and so destroyed after it.
  const StarPlaces stars = read_star_places(out, options.sky);
  bool ok = stars.read;
  NightCalibrator calibrator(options, out);
  calibrator.use_catalogue(stars.places());
  RecordParser parser(RecordForms::kSinglesOrPairs);
  parser.choose_columns(options.rows.columns);
  parser.read_sky(options.sky.reading());
  // The &= has the files read even if the star places were not.
  ok &= read_files(out, files, [&](int fd, std::string_view file) {
    return calibrate_file(out, parser, calibrator, fd, file, options.rows);
  });
  // This can be known only after reading, and it returns before any table is written.
  if (parser.bad_option_seen()) return kExitUsage;
  if (ok) calibrator.tell_nothing_read();
  // Written even after a failed read, from whatever observations were stored; the exit status
  // still tells of the failure.
  ok &= calibrator.write();
  return ok ? kExitOk : kExitFailed;
}
