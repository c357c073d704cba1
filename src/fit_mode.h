// The fit mode: a night's observations, several a star, reduced to each star's least-squares
// line, or to one extinction for the night (--common), or to the residual of each observation.
#ifndef ZENICORR_FIT_MODE_H_
#define ZENICORR_FIT_MODE_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "airmass.h"
#include "fit.h"
#include "rows.h"

class Writer;

struct FitOptions {
  bool common = false;     // one slope for the night
  bool residuals = false;  // a row for each observation instead of each star
  AirmassModel model = AirmassModel::kSecant;
  RowOptions rows;  // as the table mode reads and writes
};

// What the mode keeps of a night: the stars' sums and, for --residuals only, each
// observation. Records come in through observe(), from whatever reads the files; the table
// goes out through write().
class NightFitter {
 public:
  NightFitter(const FitOptions& options, Writer& out) : options_(options), out_(out) {}

  // The records that follow come from the file or stream called `name` in messages.
  void start_file(std::string_view name);
  // One observation at line `line` of the current file: the star `name` (empty for none),
  // the angle as given (an altitude with --altitude) and the magnitude. An angle outside the
  // air-mass model's range is warned of, and the observation still counts; with --strict it
  // is an error, and false says the observation is left out.
  bool observe(std::string_view name, double angle, double m, long line);
  // The file's records have ended: the count of its warnings not shown is told.
  void end_file();
  // Writes the header and the rows; false, reported, when a star or the night could not be
  // fitted.
  bool write();

 private:
  struct Kept {  // an observation, for its residual
    std::size_t star;
    long line;
    double z, x, m;
  };
  void report(int file, long line, std::string_view why);
  // A warning, or with --strict an error, about something that cannot describe the sky.
  void doubt(int file, long line, std::string_view why);
  void write_star(const Stars::Star& star, const StarFit& fit);
  void write_number(double x);
  void write_error(bool has, double x);

  FitOptions options_;
  Writer& out_;
  std::vector<std::string> files_;
  Stars stars_;
  // In blocks, never moved once kept: a vector's growth held the old copy beside the new one,
  // 60 to 80 bytes an observation at its peak against the 40 of one.
  std::deque<Kept> kept_;
  std::string scratch_;
  long warned_ = 0;  // observations of the current file
};

// The mode on the command line: `args` are the options and files that follow --fit. Returns
// the exit status: 0 when every line was read and every star fitted (warnings aside), 1 when
// a line, a file or a star failed, 2 for a usage error.
int run_fit(int argc, const char* const* args);

#endif  // ZENICORR_FIT_MODE_H_
