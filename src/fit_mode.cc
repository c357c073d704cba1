/*
 * Turns records into running sums for each star, then fits lines and hands the rows to a FitRows.
 * An observation gets an air mass and a weight, joins its star's sums, and is also stored whole
 * when clipping or residuals will need it. Timed ones wait in a small batch, which has to be
 * emptied before anything reads the sums. Fitting fills one result and one refusal flag per star
 * index, and the rows follow from these. The strict flag in the log is shared by all the checks,
 * which clear and restore it around one fit to learn whether that fit failed.
 */
#include "fit_mode.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "fail.h"
#include "record_loop.h"
#include "reduction.h"
#include "sky_check.h"
#include "system.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

constexpr std::string_view kUsage =
    " (usage: zenicorr --fit [--common] [--residuals] "
    "[--airmass=secant|hardie|young|kasten-young] [--clip=K] "
    "[--site=LAT,LON[,HEIGHT]] [--stars=FILE] [--ra-unit=h|deg] [OPTION]... [--] [FILE]...)";

}  // namespace

void NightFitter::start_file(std::string_view name) { log_.start_file(name); }

// Empties the batch before the log closes the file, so that what is told of the last sightings
// still falls under it. The result is false when a timed observation was left out since the last
// call, and the flag is then cleared so that one file's loss does not count against the next.
bool NightFitter::end_file() {
  finish_held();
  log_.end_file();
  const bool taken = !held_left_out_;
  held_left_out_ = false;
  return taken;
}

// A star entered with no usable observation counts as read here: add_timed() enters it before its
// place is known, and its own lines have told why it came to nothing.
void NightFitter::tell_nothing_read() {
  if (stars_.size() > 0) return;
  log_.tell_nothing_read();
}

void NightFitter::report(int file, long line, std::string_view why) {
  log_.report(file, line, why);
}

void NightFitter::doubt(int file, long line, std::string_view why) { log_.doubt(file, line, why); }

// Under strict the counter is not touched, as || stops at its left side, and each doubt is told
// and marks the run as failed. Otherwise the counter goes on past the last warning shown, which
// lets fit() tell how many were held back.
void NightFitter::doubt_star(const Stars::Star& star, std::string_view why) {
  const bool strict = options_.rows.strict;
  std::string about = "star " + shown(star.name);
  if (!star.filter.empty()) about += " in " + shown(star.filter);
  if (strict || ++stars_warned_ <= kWarningsShown)
    report(star.file, star.line, (strict ? "" : "warning: ") + about + ": " + std::string(why));
  log_.strict_failed() |= strict;
}

bool NightFitter::air_mass_of(double given, AngleKind kind, long line, double& z, double& x) {
  return log_.air_mass_of({options_.model, options_.model_named, options_.rows.altitudes}, given,
                          kind, line, z, x);
}

// A merr of NaN stands for no error given and leaves the weight at 1. An error of 0.02 gives 1 /
// 0.0004 = 2500; one of 1e-160 squares to about 1e-320, whose reciprocal overflows to infinity,
// and the observation is refused before it can spoil a sum.
bool NightFitter::weight_of(double merr, long line, double& w) {
  w = 1;
  if (!std::isnan(merr) && !options_.unweighted) {
    w = 1 / (merr * merr);
    if (!std::isfinite(w)) {
      report(log_.file(), line,
             "merr = " + fixed_text(merr) +
                 " is too small a magnitude error to weigh by, and the observation is left out");
      return false;
    }
    // Set once an error has really been used as a weight, so that --unweighted, or files without
    // errors, leave the chi2 column out of the table.
    weighted_ = true;
  }
  return true;
}

// The sums always take the observation; the copy in kept_ costs memory for each one and is made
// just where clipping or residuals call for it. The position in kept_ matters later: used_ and the
// observations for clipping are indexed alike.
void NightFitter::keep(std::size_t i, long line, double z, double x, double m, double w, double h) {
  stars_[i].sums.add(x, m, w);
  if (options_.residuals || options_.clip > 0) kept_.push_back({i, line, z, x, m, w, h});
}

// Both refusals come before find_or_add(), so a star whose observations are refused here is not
// entered by them and leaves no empty entry behind, unlike in add_timed().
bool NightFitter::add(std::string_view name, std::string_view filter, double given, AngleKind kind,
                      double m, double merr, long line) {
  if (held_count_ > 0) finish_held();  // the sums are drawn in the files' order
  const int file = log_.file();
  double z, x;
  if (!air_mass_of(given, kind, line, z, x)) return false;
  double w;
  if (!weight_of(merr, line, w)) return false;
  filters_ |= !filter.empty();
  const std::size_t i = stars_.find_or_add(name, filter, file, line);
  // NaN marks that no altitude was computed for this observation, and residual() passes it on to
  // print_figure() as a figure that is not there.
  keep(i, line, z, x, m, w, std::nan(""));
  return true;
}

// Queues an observation given by its time. A result of true means that it is held, not yet that it
// is accepted, since its air mass is computed with the batch in finish_held().
bool NightFitter::add_timed(const Record& r, std::string_view name, double m, double merr,
                            bool own_place, long line) {
  double w;
  if (!weight_of(merr, line, w)) return false;
  filters_ |= !r.filter.empty();
  // Entered before the place is looked up because place_of() takes the star's index. A star
  // without a place can therefore stay in the table with empty sums, a case that fit() and
  // fit_stars() both test for.
  const std::size_t i = stars_.find_or_add(name, r.filter, log_.file(), line);
  const PlaceOfDate* place = timed_stars_.place_of(r, name, i, own_place);
  if (!place) {
    timed_stars_.tell_unplaced(name, line);
    return false;
  }
  // Held, to be computed with the next: whether it is taken is told by end_file().
  sightings_[held_count_] = {*place, r.time};
  held_[held_count_] = {i, line, m, w};
  // The batch is emptied the moment it is full, so held_count_ is below kSightingsAtOnce on entry
  // and the two writes above stay inside their arrays.
  if (++held_count_ == kSightingsAtOnce) finish_held();
  return true;
}

// Computes the held sightings together and adds those that stand to the sums, in the order they
// were held. The batch stores star indices, not references, because entering a star may move the
// others when their vector grows.
void NightFitter::finish_held() {
  const std::size_t n = held_count_;
  if (n == 0) return;
  held_count_ = 0;  // what is told below finds nothing held
  TimedAirMass seen[kSightingsAtOnce];
  timed_stars_.compute(sightings_, n, seen);
  for (std::size_t k = 0; k < n; ++k) {
    const Held& h = held_[k];
    if (timed_stars_.stands(stars_[h.star].name, h.line, seen[k])) {
      timed_ = true;
      keep(h.star, h.line, seen[k].z, seen[k].x, h.m, h.w, seen[k].altitude.degrees);
    } else {
      held_left_out_ = true;
    }
  }
}

// Spreads one record over its stars. The results are joined with &=, which does not stop at a
// false one as && would, so a star that is refused does not keep the rest of its row from being
// added.
bool NightFitter::observe(const Record& r, long line) {
  if (r.angle == AngleKind::kTime) {
    // The other stars of a row are observed at its time, each at its own place.
    bool taken = add_timed(r, r.name, r.m1, r.merr1, true, line);
    for (const Measure& other : r.others)
      taken &= add_timed(r, other.name, other.m, other.merr, false, line);
    return taken;
  }
  bool taken = add(r.name, r.filter, r.alpha1, r.angle, r.m1, r.merr1, line);
  // The second half of a pair has an angle of its own, alpha2; the further stars of the row below
  // share the first one, alpha1.
  if (!r.single) taken &= add(r.name, r.filter, r.alpha2, r.angle, r.m2, r.merr2, line);
  for (const Measure& other : r.others)
    taken &= add(other.name, r.filter, r.alpha1, r.angle, other.m, other.merr, line);
  return taken;
}

namespace {

// The rows as --fit writes them: a header naming the columns, then a line a row.
class FitText final : public FitRows {
 public:
  FitText(const FitOptions& options, Writer& out) : options_(options), out_(out) {}

  // Stores the three flags that star() and residual() consult later, so it has to be called before
  // them. The order of the columns here must match the order in which those two print their
  // figures; a column added in one place needs its figure in the other.
  void begin(bool filters, bool weighted, bool timed) override {
    filters_ = filters;
    weighted_ = weighted;
    timed_ = timed;
    const bool standard = options_.rows.standard_names;
    std::vector<std::string_view> columns = {"name"};
    if (filters_) columns.push_back("filter");
    if (options_.residuals) {
      columns.push_back("line");
      if (timed_) columns.push_back("altitude");
      for (std::string_view c : {"alpha", "airmass", "m", "fitted", "residual"})
        columns.push_back(c);
      if (options_.clip > 0) columns.push_back("used");
    } else {
      columns.push_back("n");
      if (options_.clip > 0) columns.push_back("clipped");
      for (std::string_view c : {"airmass_min", "airmass_max"}) columns.push_back(c);
      if (standard) {
        for (std::string_view c :
             {"k", "k_error", "m_zenith", "m_zenith_error", "m_outside", "m_outside_error"})
          columns.push_back(c);
      } else {
        for (std::string_view c : {"B.C.", "B.C._error", "m0", "m0_error", "m_bol", "m_bol_error"})
          columns.push_back(c);
      }
      columns.push_back("rms");
      if (weighted_) columns.push_back("chi2");
      columns.push_back("dof");
    }
    const std::string_view sep = options_.rows.field_separator();
    bool sep_before = false;
    for (std::string_view column : columns) {
      if (sep_before) out_.print(sep);
      out_.print(column);
      sep_before = true;
    }
    out_.print("\n");
  }

  // The count and the air mass range come from star.sums, which clipping leaves as they were, so n
  // still includes the observations counted under clipped, while the figures after them are those
  // of the fit.
  void star(const Stars::Star& star, const StarFit& f, long clipped) override {
    if (options_.residuals) return;  // the rows of the observations alone
    const std::string_view sep = options_.rows.field_separator();
    out_.print(name_field(star.name, options_.rows, scratch_));
    if (filters_) out_.print(sep, name_field(star.filter, options_.rows, scratch_));
    out_.print(sep, std::string_view(std::to_string(star.sums.n())));
    if (options_.clip > 0) out_.print(sep, std::string_view(std::to_string(clipped)));
    number(star.sums.x_min());
    number(star.sums.x_max());
    // The astronomers' extinction k is the slope itself, positive on a normal night.
    const double sign = options_.rows.standard_names ? -1 : 1;
    // f.bc is the slope with its sign reversed: a slope of 0.25 is -0.25 under B.C. and 0.25 under
    // k. The standard error has no direction and is passed on as it is under either name.
    number(sign * f.bc);
    error(f.has_errors, f.bc_error);
    number(f.m0);
    error(f.has_errors, f.m0_error);
    number(f.mbol);
    error(f.has_errors, f.mbol_error);
    number(f.rms);
    if (weighted_) number(f.chi2);
    out_.print(sep, std::string_view(std::to_string(f.dof)), "\n");
  }

  void residual(const Stars::Star& star, const Residual& row) override {
    const std::string_view sep = options_.rows.field_separator();
    out_.print(name_field(star.name, options_.rows, scratch_));
    if (filters_) out_.print(sep, name_field(star.filter, options_.rows, scratch_));
    out_.print(sep, std::string_view(std::to_string(row.line)));
    // The altitude column is there as soon as one observation of the night was timed, so rows that
    // gave an angle instead still need a field here, to keep the later figures under their
    // headings.
    if (timed_) error(!std::isnan(row.h), row.h);
    error(!std::isnan(row.z), row.z);
    number(row.x);
    number(row.m);
    number(row.fitted);
    number(row.residual);
    if (options_.clip > 0) out_.print(sep, row.used ? "1" : "0");
    out_.print("\n");
  }

 private:
  void number(double x) { print_figure(out_, options_.rows, x); }
  void error(bool has, double x) { print_figure(out_, options_.rows, x, has); }

  const FitOptions& options_;
  Writer& out_;
  std::string scratch_;
  bool filters_ = false, weighted_ = false, timed_ = false;
};

}  // namespace

// The night's slope in one filter, over the stars `members` (their indices among those of the
// filter in `index`), and their zero points under it.
void NightFitter::fit_common(const std::vector<std::size_t>& members,
                             const std::vector<std::size_t>& index, std::string_view filter,
                             const std::vector<Observation>& observations,
                             std::vector<Fitted>& fits, std::vector<bool>& refused, bool& ok) {
  const ErrorBars bars = options_.absolute_errors ? ErrorBars::kAbsolute : ErrorBars::kScaled;
  const std::string in_filter = filter.empty() ? std::string() : " in " + shown(filter);
  // Refusing marks the members one by one, which keeps them out of both the star rows and the
  // residual rows, while stars of other filters go on.
  const auto refuse = [&] {
    for (std::size_t i : members) refused[i] = true;
    ok = false;
  };
  NightSums night;
  for (std::size_t i : members) night.add(stars_[i].sums);
  if (!night.has_slope()) {
    report_at(out_, "--common", 0,
              "no star" + in_filter +
                  " was observed at two distinct air masses: the night has no slope to fit");
    refuse();
    return;
  }
  std::optional<ClippedNight> clipped;
  if (options_.clip > 0) {
    std::vector<Observation> own;
    // clip_night() wants its stars numbered from 0 without gaps, so the night's indices are
    // translated. With stars 0 and 2 in this filter, members is {0, 2} and index[2] is 1.
    for (const Observation& o : observations) {
      if (stars_[o.star].filter == filter) own.push_back({o.x, o.y, o.w, index[o.star]});
    }
    clipped.emplace(clip_night(own, members.size(), options_.clip, bars));
    std::size_t j = 0;
    // The flags come back in the order of `own`, which was drawn from the kept observations by
    // this same filter test. Walking them again with the same test and advancing j on each match
    // pairs each flag with its observation; flags of other filters are not touched.
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (stars_[kept_[k].star].filter == filter) used_[k] = clipped->used[j++];
    }
  }
  const NightFit common = clipped ? clipped->fit : NightFit(night, bars);
  // Told at the first observation of the night, or of the filter.
  const Stars::Star& first = stars_[members[0]];
  const bool strict_before = log_.strict_failed();
  // The flag is cleared so that, after the two checks below, it tells of this slope alone. Left
  // standing, a failure from an earlier filter would refuse this one too; the old value is joined
  // in again afterwards.
  log_.strict_failed() = false;
  const std::string nights =
      "the night's " + (filter.empty() ? std::string() : shown(filter) + " ");
  // Extinction makes the magnitude grow with the air mass, so a plausible night has a negative
  // B.C.: 10.0 at air mass 1 and 10.3 at 2 give -0.3. A positive one would have the stars brighter
  // lower down.
  if (common.bc > 0)
    doubt(first.file, first.line,
          nights + brighter_lower_warning(common.bc, options_.rows.altitudes,
                                          "the magnitudes mixed up"));
  if (std::fabs(common.bc) > kSteepestExtinction)
    doubt(first.file, first.line, nights + steep_warning(common.bc));
  const bool refused_night = log_.strict_failed();
  log_.strict_failed() |= strict_before;
  if (refused_night) {
    refuse();
    return;
  }
  for (std::size_t j = 0; j < members.size(); ++j) {
    const std::size_t i = members[j];
    const StarSums& sums = clipped ? clipped->sums[j] : stars_[i].sums;
    fits[i].fit = fit_star(sums, common);
    if (clipped) fits[i].clipped = clipped->clipped[j];
    // A star whose own line rises in the sky, though the night's falls, is worth a look.
    if (sums.has_line() && sums.n() > 2) {
      // With just two observations the line passes through both, and a small error in either may
      // turn its slope, so those stars are not compared. The line is drawn from the clipped sums
      // where there are any.
      const StarFit own = fit_star(sums, bars);
      if (own.bc > 0 && !(common.bc > 0)) {
        doubt_star(stars_[i], "its own B.C. = " + fixed_text(own.bc) +
                                  " is positive, where the night's is " + fixed_text(common.bc));
        // Only this star loses its row; the others keep theirs under the common slope. The run
        // still fails under strict, through the flag that doubt_star() set.
        refused[i] = options_.rows.strict;
      }
    }
  }
}

// Each star's line, or the night's slope and each star's zero points, with the observations
// left out by --clip; a message where a line cannot be drawn. `ok` is cleared for each.
std::vector<NightFitter::Fitted> NightFitter::fit_stars(bool& ok, std::vector<bool>& refused) {
  // Fills `fits` by star index. Entries of stars without a fit stay as they were made, and fit()
  // refuses those stars before it would read them.
  const ErrorBars bars = options_.absolute_errors ? ErrorBars::kAbsolute : ErrorBars::kScaled;
  const bool clip = options_.clip > 0;
  std::vector<Fitted> fits(stars_.size());
  std::vector<Observation> observations;
  if (clip) {
    observations.reserve(kept_.size());
    for (const Kept& k : kept_) observations.push_back({k.x, k.m, k.w, k.star});
    // All start as used. A star that is never clipped keeps these values, and the vector has a
    // size at all just when clipping is on, so readers must test for that first.
    used_.assign(kept_.size(), true);
  }
  if (options_.common) {
    // One slope for each filter, over the stars observed in it, in the order first seen.
    std::vector<std::string_view> filters;
    // group[i] is the number of the star's filter, found by a plain search through the filters met
    // so far. The views in `filters` point at the stars' own strings, which stay put because no
    // star is entered while fitting.
    std::vector<std::size_t> group(stars_.size());
    for (std::size_t i = 0; i < stars_.size(); ++i) {
      std::size_t g = 0;
      while (g < filters.size() && filters[g] != stars_[i].filter) ++g;
      if (g == filters.size()) filters.push_back(stars_[i].filter);
      group[i] = g;
    }
    for (std::size_t g = 0; g < filters.size(); ++g) {
      std::vector<std::size_t> members, index(stars_.size(), 0);
      for (std::size_t i = 0; i < stars_.size(); ++i) {
        if (group[i] != g) continue;
        // A star whose every observation was left out (its lines told why) has no row.
        if (stars_[i].sums.n() == 0) {
          refused[i] = true;
          continue;
        }
        index[i] = members.size();
        members.push_back(i);
      }
      // fit_common() tells its doubts at members[0], so a filter whose stars have all been left
      // empty must not reach it.
      if (members.empty()) continue;
      fit_common(members, index, filters[g], observations, fits, refused, ok);
    }
    return fits;
  }
  // Each star's observations together, for clipping star by star.
  std::vector<std::size_t> first(stars_.size() + 1, 0), order;
  if (clip) {
    // A counting sort by star: counts, then running totals, so that star i owns order[first[i]] up
    // to order[first[i + 1]]. Kept observations of stars 0, 1, 0 give first = {0, 2, 3} and order
    // = {0, 2, 1}, with the reading order preserved within a star.
    for (const Kept& k : kept_) ++first[k.star + 1];
    for (std::size_t i = 0; i < stars_.size(); ++i) first[i + 1] += first[i];
    order.resize(kept_.size());
    // A copy to advance while placing, as `first` is needed unchanged for the bounds of each star
    // below.
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t j = 0; j < kept_.size(); ++j) order[next[kept_[j].star]++] = j;
  }
  for (std::size_t i = 0; i < stars_.size(); ++i) {
    const Stars::Star& star = stars_[i];
    // Passed over without a word here, since fit() reports the star and refuses it. fit_star() and
    // clip_star() both need two distinct air masses.
    if (!star.sums.has_line()) continue;
    if (clip) {
      std::vector<Observation> own;
      for (std::size_t j = first[i]; j < first[i + 1]; ++j) own.push_back(observations[order[j]]);
      const ClippedStar c = clip_star(own, options_.clip, bars);
      fits[i].fit = c.fit;
      fits[i].clipped = c.clipped;
      // c.used counts from the star's first observation, so j - first[i] picks the flag and
      // order[j] takes it back to the place in kept_.
      for (std::size_t j = first[i]; j < first[i + 1]; ++j) used_[order[j]] = c.used[j - first[i]];
    } else {
      fits[i].fit = fit_star(star.sums, bars);
    }
  }
  return fits;
}

bool NightFitter::write() {
  FitText text(options_, out_);
  const bool ok = fit(text);
  out_.flush();
  return ok;
}

// Takes sums made elsewhere in place of single observations. They are assigned, not added, so they
// replace what the star had so far. Nothing goes into kept_, which means that clipping and
// residual rows have no observations from this path.
void NightFitter::add_summed(std::string_view name, std::string_view filter, long line,
                             const StarSums& sums, bool weighted) {
  finish_held();
  const int file = log_.file();
  filters_ |= !filter.empty();
  weighted_ |= weighted;
  stars_[stars_.find_or_add(name, filter, file, line)].sums = sums;
}

// Fits first and writes after. A star that fails a check is refused and the loop goes on, so one
// bad star costs its own rows and the result, not the rest of the table.
bool NightFitter::fit(FitRows& rows) {
  finish_held();
  bool ok = true;
  std::vector<bool> refused(stars_.size(), false);
  std::vector<Fitted> fits = fit_stars(ok, refused);
  // The three flags are final by now: timed_ is set while the held sightings are worked off, which
  // the call at the top has finished.
  rows.begin(filters_, weighted_, timed_);
  const bool altitudes = options_.rows.altitudes;
  for (std::size_t i = 0; i < stars_.size(); ++i) {
    const Stars::Star& star = stars_[i];
    // Under a common slope these checks do not apply, as a star seen once still has zero points
    // there; fit_common() has already refused what it had to.
    if (!options_.common) {
      if (star.sums.n() == 0) {  // every observation left out, each line told why
        ok = false;
        refused[i] = true;
        continue;
      }
      if (!star.sums.has_line()) {
        const long n = star.sums.n();
        std::string about = "star " + shown(star.name);
        if (!star.filter.empty()) about += " in " + shown(star.filter);
        report(star.file, star.line,
               about + ": " + std::to_string(n) +
                   (n == 1 ? " observation" : " observations at one air mass") +
                   ", where a line needs two distinct air masses");
        ok = false;
        refused[i] = true;
        continue;
      }
      const StarFit& f = fits[i].fit;
      const bool strict_before = log_.strict_failed();
      // Cleared star by star for the same reason as in fit_common(): otherwise the first star to
      // fail under strict would take all those after it out of the table.
      log_.strict_failed() = false;
      if (f.bc > 0)
        doubt_star(star, brighter_lower_warning(f.bc, altitudes, "the magnitudes mixed up"));
      if (std::fabs(f.bc) > kSteepestExtinction) doubt_star(star, steep_warning(f.bc));
      if (star.sums.x_max() - star.sums.x_min() < kLeastAirmassSpan)
        doubt_star(star, span_warning(star.sums.x_min(), star.sums.x_max()));
      const bool this_star = log_.strict_failed();
      log_.strict_failed() |= strict_before;
      if (this_star) {
        refused[i] = true;
        continue;
      }
    }
    if (!refused[i]) rows.star(star, fits[i].fit, fits[i].clipped);
  }
  // The counter includes the warnings that were shown, so the difference is what was held back. A
  // file must have been started before the log can be asked for its name.
  if (stars_warned_ > kWarningsShown && !options_.rows.strict && log_.any_file()) {
    report_at(out_, log_.name(log_.file()), 0,
              "warning: " + std::to_string(stars_warned_ - kWarningsShown) +
                  " more stars whose figures cannot be right (--strict names each)");
  }
  if (options_.residuals) residual_rows(rows, fits, refused);
  return ok && !log_.strict_failed();
}

// Goes through the observations in the order kept, not star by star. One that was clipped still
// gets its row, measured against the line drawn without it and marked as not used.
void NightFitter::residual_rows(FitRows& rows, const std::vector<Fitted>& fits,
                                const std::vector<bool>& refused) {
  const bool clip = options_.clip > 0;
  for (std::size_t j = 0; j < kept_.size(); ++j) {
    const Kept& k = kept_[j];
    if (refused[k.star]) continue;
    const StarFit& fit = fits[k.star].fit;
    // used_ is empty without clipping, and !clip comes first so that it is then not indexed.
    rows.residual(stars_[k.star], {k.line, k.h, k.z, k.x, k.m, fit.fitted(k.x),
                                   fit.residual(k.x, k.m), !clip || used_[j]});
  }
}

// One parser with one set of columns and sky options serves all the files. A bad option is handed
// back apart from the general failure, because run_fit() answers it with a different exit status
// and no table.
NightRead read_night(Writer& out, const std::vector<const char*>& files, const FitOptions& options,
                     NightFitter& fitter) {
  const RowOptions& rows = options.rows;
  RecordParser parser(RecordForms::kSinglesOrPairs);
  parser.choose_columns(rows.columns);
  parser.read_sky(options.sky.reading());
  const bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    fitter.start_file(file);
    const bool read = read_records(out, parser, fd, file, rows, [&](const Record& r, long line) {
      return fitter.observe(r, line);
    });
    // Called in a statement of its own, not behind &&, so that the batch is emptied and the file
    // closed even where reading it failed.
    const bool held = fitter.end_file();
    return read && held;
  });
  return {ok, parser.bad_option_seen()};
}

int run_fit(int argc, const char* const* args) {
  FitOptions options;
  std::vector<const char*> files;
  if (const int status = read_command_line(
          argc, args, "--fit", kUsage, options.rows, files, [&](std::string_view arg) {
            if (arg == "--common") {
              options.common = true;
            } else if (arg == "--residuals") {
              options.residuals = true;
            } else if (arg == "--csv") {
              options.rows.format = TableFormat::kCsv;
            } else if (arg == "--absolute-errors") {
              options.absolute_errors = true;
            } else if (arg == "--unweighted") {
              options.unweighted = true;
            } else if (const OptionTaken fit = take_fit_option(
                           arg, options.model, options.model_named, options.clip, kUsage);
                       fit != OptionTaken::kNotOurs) {
              // An option that take_fit_option() knows ends here, whether it was accepted or found
              // wrong; one that it does not know falls through to the sky options.
              return fit;
            } else {
              return take_sky_option(arg, options.sky, kUsage);
            }
            return OptionTaken::kTaken;
          }))
    return status;
  // Checked after the whole command line, since the options that have to agree may come in any
  // order.
  if (!sky_options_agree(options.sky, kUsage)) return kExitUsage;

  Writer out(kStandardOutput);
  // The places are needed before the first record, as a timed observation looks up its star while
  // it is being read. A failure here does not stop the run: it goes on with what it has and ends
  // with the failed status.
  const StarPlaces stars = read_star_places(out, options.sky);
  bool ok = stars.read;
  NightFitter fitter(options, out);
  fitter.use_catalogue(stars.places());
  const NightRead read = read_night(out, files, options, fitter);
  if (read.bad_option) return kExitUsage;
  ok &= read.ok;
  // Skipped after a failure, which already accounts for an empty result.
  if (ok) fitter.tell_nothing_read();
  // The table is written even when some input failed, so the stars that could be fitted are not
  // lost; &= keeps the earlier failure in the exit status.
  ok &= fitter.write();
  return ok ? kExitOk : kExitFailed;
}
