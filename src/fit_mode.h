// The fit mode: a night's observations, several a star, reduced to each star's least-squares
// line in each filter, or to one extinction for the night (--common), or to the residual of
// each observation.
#ifndef ZENICORR_FIT_MODE_H_
#define ZENICORR_FIT_MODE_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "airmass.h"
#include "altitude.h"
#include "command_line.h"
#include "fit.h"
#include "night_log.h"
#include "record_parser.h"
#include "sky_options.h"
#include "timed_air_mass.h"
#include "writer.h"

// The rows of a fit as they are drawn, their figures as doubles: the command line writes them
// as text, the Python module gathers them into arrays.
class FitRows {
 public:
  // Before the first row: whether the stars are told apart by filter, whether the
  // magnitudes' errors weigh them (a chi2 column), and whether altitudes were computed from
  // the times (an altitude column of the residuals).
  virtual void begin(bool filters, bool weighted, bool timed) = 0;
  // A star's row; under --residuals too, before the observations' rows.
  virtual void star(const Stars::Star& star, const StarFit& fit, long clipped) = 0;
  // An observation's row (--residuals): its line, the altitude computed from its time (NaN
  // where none was), the zenith angle (NaN where the air mass was given), the air mass, the
  // magnitude, the line's value there, and whether --clip used it.
  struct Residual {
    long line;
    double h, z, x, m, fitted, residual;
    bool used;
  };
  virtual void residual(const Stars::Star& star, const Residual& row) = 0;

 protected:
  ~FitRows() = default;
};

struct FitOptions {
  bool common = false;     // one slope for the night
  bool residuals = false;  // a row for each observation instead of each star
  AirmassModel model = AirmassModel::kSecant;
  bool model_named = false;      // --airmass= was given
  double clip = 0;               // --clip=K: K, or 0 for no clipping
  bool absolute_errors = false;  // the magnitudes' errors taken as given
  bool unweighted = false;       // an error column passed over
  RowOptions rows;               // as the table mode reads and writes
  SkyOptions sky;                // the site and the stars' places, for logs of times
};

class StarCatalogue;

// What the mode keeps of a night: the stars' sums and, for --residuals and --clip, each
// observation. Records come in through observe(), from whatever reads the files; the table
// goes out through write().
class NightFitter final : HeldWork {
 public:
  NightFitter(const FitOptions& options, Writer& out)
      : options_(options), out_(out), log_(out, options.rows.strict) {
    out_.hold(this);
  }
  ~NightFitter() {
    if (out_.held() == this) out_.hold(nullptr);
  }
  NightFitter(const NightFitter&) = delete;
  NightFitter& operator=(const NightFitter&) = delete;
  // The observations given by their times are seen from the site of the options, the stars'
  // places taken from their lines or from `catalogue` (which may be null) by name.
  void use_catalogue(const StarCatalogue* catalogue) { timed_stars_.use_catalogue(catalogue); }

  // The records that follow come from the file or stream called `name` in messages.
  void start_file(std::string_view name);
  // The observations of the record at line `line` of the current file. What cannot describe
  // the sky is warned of, and the observation still counts; with --strict it is an error.
  // An air mass that cannot be had is an error. False when an observation was left out.
  bool observe(const Record& record, long line);
  // The file's records have ended: the count of its warnings not shown is told. False when
  // an observation of times held back since observe() was left out.
  bool end_file();
  // Warns when the files held no observation at all.
  void tell_nothing_read();
  // Writes the header and the rows; false, reported, when a star or the night could not be
  // fitted, or a warning was an error (--strict).
  bool write();
  // The same rows, handed to `rows` as they are drawn, the messages reported among them.
  bool fit(FitRows& rows);

  // For callers that hold the observations already sorted out (the Python module): one
  // observation of the star `name` in `filter` at line `line` of the current file, as
  // observe() takes each; false when it was left out.
  bool observe_one(std::string_view name, std::string_view filter, double given, AngleKind kind,
                   double m, double merr, long line) {
    return add(name, filter, given, kind, m, merr, line);
  }
  // A star whose observations were summed already, first seen at `line` of the current file,
  // each one as observe() would have taken it with nothing to report; `weighted` when their
  // errors gave the weights.
  void add_summed(std::string_view name, std::string_view filter, long line, const StarSums& sums,
                  bool weighted);

 private:
  struct Kept {  // an observation, for its residual and for clipping
    std::size_t star;
    long line;
    double z, x, m, w;  // z is NaN where the air mass was given
    double h;           // the altitude computed from the time, NaN where none was
  };
  // A star's figures, once fitted.
  struct Fitted {
    StarFit fit;
    long clipped = 0;
  };
  bool add(std::string_view name, std::string_view filter, double given, AngleKind kind, double m,
           double merr, long line);
  // An observation of the star `name` given by the time of `record`: its altitude from the
  // site and the star's place (the line's, where `own_place`).
  bool add_timed(const Record& record, std::string_view name, double m, double merr, bool own_place,
                 long line);
  // The weight of an observation of error `merr`; false, reported, when it cannot weigh.
  bool weight_of(double merr, long line, double& w);
  void keep(std::size_t star, long line, double z, double x, double m, double w, double h);
  // The observations of times held back, computed together and taken in their order.
  void finish_held() override;
  // The air mass of an observation, and its zenith angle where an angle was given; false,
  // reported, when none can be had.
  bool air_mass_of(double given, AngleKind kind, long line, double& z, double& x);
  void report(int file, long line, std::string_view why);
  // A warning, or with --strict an error, about figures that cannot be right, counted by the
  // line it is about.
  void doubt(int file, long line, std::string_view why);
  // The same about a star, counted by the star.
  void doubt_star(const Stars::Star& star, std::string_view why);
  std::vector<Fitted> fit_stars(bool& ok, std::vector<bool>& refused);
  void fit_common(const std::vector<std::size_t>& members, const std::vector<std::size_t>& index,
                  std::string_view filter, const std::vector<Observation>& observations,
                  std::vector<Fitted>& fits, std::vector<bool>& refused, bool& ok);
  void residual_rows(FitRows& rows, const std::vector<Fitted>& fits,
                     const std::vector<bool>& refused);

  FitOptions options_;
  Writer& out_;
  NightLog log_;  // the files read and what was said of them
  Stars stars_;
  // In blocks, never moved once kept: a vector's growth held the old copy beside the new one,
  // 60 to 100 bytes an observation at its peak against the 48 of one (50 in all, measured).
  std::deque<Kept> kept_;
  std::vector<bool> used_;  // of each kept observation, once clipped
  long stars_warned_ = 0;   // stars
  bool filters_ = false;    // a file names filters
  bool weighted_ = false;   // a file gives the magnitudes' errors
  bool timed_ = false;      // an altitude was computed from a time
  TimedStars timed_stars_{log_, options_.sky.site, options_.model, options_.rows.strict};
  // The observations of times held back to be computed together: where and when, and what
  // else keep() takes of them.
  struct Held {
    std::size_t star;
    long line;
    double m, w;
  };
  Sighting sightings_[kSightingsAtOnce];
  Held held_[kSightingsAtOnce];
  std::size_t held_count_ = 0;
  bool held_left_out_ = false;  // in the current file
};

// What reading a night's files came to: whether every line and file was read, and whether a
// file's header lacked a column --columns names (a usage error).
struct NightRead {
  bool ok;
  bool bad_option;
};

// Reads `files` ("-" for standard input) into `fitter` as --fit reads them, reporting each
// line or file that fails through `out`.
NightRead read_night(Writer& out, const std::vector<const char*>& files, const FitOptions& options,
                     NightFitter& fitter);

// The mode on the command line: `args` are the options and files that follow --fit. Returns
// the exit status.
int run_fit(int argc, const char* const* args);

#endif  // ZENICORR_FIT_MODE_H_
