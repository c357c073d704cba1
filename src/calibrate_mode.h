// The calibration mode: a night's standard stars, of known catalogue magnitudes and colours,
// give each filter's transformation (zero point, extinction, colour term), and with --apply
// the other stars their standard magnitudes.
#ifndef ZENICORR_CALIBRATE_MODE_H_
#define ZENICORR_CALIBRATE_MODE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airmass.h"
#include "calibration.h"
#include "command_line.h"
#include "night_log.h"
#include "record_parser.h"
#include "sky_options.h"
#include "timed_air_mass.h"

class StarCatalogue;
class Writer;

struct CalibrateOptions {
  // --extinction=FILTER=K,...: k held at K in FILTER; `every_filter` for a K without one.
  std::vector<std::pair<std::string, double>> extinction;
  std::optional<double> every_filter;
  bool second_order = false;          // the k2 X C term
  bool apply = false;                 // the other stars' standard magnitudes
  bool residuals = false;             // a row a standard's observation instead of a row a filter
  bool absolute_errors = false;       // the magnitudes' errors taken as given
  std::optional<ColourIndex> colour;  // --colour=F1-F2, for stars without a colour given
  double clip = 0;                    // --clip=K: K, or 0 for no clipping
  AirmassModel model = AirmassModel::kSecant;
  bool model_named = false;  // --airmass= was given
  RowOptions rows;           // as the other modes read and write
  SkyOptions sky;            // the site and the stars' places, for logs of times
};

// What the mode keeps of a night: every observation, for the fits made once all are read.
class NightCalibrator {
 public:
  NightCalibrator(const CalibrateOptions& options, Writer& out)
      : options_(options), out_(out), log_(out, options.rows.strict) {}
  // The observations given by their times are seen from the site of the options, the stars'
  // places taken from their lines or from `catalogue` (which may be null) by name.
  void use_catalogue(const StarCatalogue* catalogue) { timed_stars_.use_catalogue(catalogue); }

  // The records that follow come from the file or stream called `name` in messages.
  void start_file(std::string_view name);
  // The observations of the record at line `line` of the current file, with the catalogue
  // columns of its own star (none where the file has no such column); false when one was
  // left out, reported.
  bool observe(const Record& record, const Catalogue* catalogue, long line);
  // The file's records have ended: the count of its warnings not shown is told.
  void end_file();
  // Warns when the files held no observation at all.
  void tell_nothing_read();
  // Fits each filter and writes its row (or each standard's, with --residuals), and with
  // --apply the other stars' table; false, reported, where a fit or a star has no figures, or
  // a warning was an error (--strict).
  bool write();

 private:
  struct Seen {
    int file;
    long line;
    std::string name, filter;
    double z, x, m, merr;  // z is NaN where the air mass was given; merr NaN where not given
    double h;              // the altitude computed from the time, NaN where none was
    double std, colour;    // NaN where not given
    bool use;
  };
  struct Filter {
    std::string name;
    std::vector<std::size_t> standards;  // the observations fitted, indices into seen_
    std::optional<Transformation> fit;
  };
  // The observation of the star `name` at line `line`: its angle `given` (or the time of `r`,
  // and its place, the line's where `own_place`), its magnitude and error.
  bool add(const Record& r, const Catalogue* catalogue, std::string_view name, double given,
           double m, double merr, bool own_place, long line);
  bool air_mass_of(double given, AngleKind kind, long line, double& z, double& x);
  void report(int file, long line, std::string_view why);
  void doubt(int file, long line, std::string_view why);
  std::vector<Filter> fit_filters(bool& ok);
  void write_filters(const std::vector<Filter>& filters);
  void write_residuals(const std::vector<Filter>& filters);
  bool write_standard_magnitudes(const std::vector<Filter>& filters);
  void write_header(const std::vector<std::string_view>& columns);
  void write_name(std::string_view name, bool first);
  void write_number(double x);
  void write_error(bool has, double x);

  CalibrateOptions options_;
  Writer& out_;
  NightLog log_;  // the files read and what was said of them
  std::vector<Seen> seen_;
  TimedStars timed_stars_{log_, options_.sky.site, options_.model, options_.rows.strict};
  bool timed_ = false;  // an altitude was computed from a time
  std::string scratch_;
  bool filters_ = false;  // a file names filters: each table has a filter column
  bool weighted_ = false;
  bool colours_ = false;  // a filter's fit has a colour term
};

// The mode on the command line: `args` are the options and files that follow --calibrate.
// Returns the exit status.
int run_calibrate(int argc, const char* const* args);

#endif  // ZENICORR_CALIBRATE_MODE_H_
