// Feeds arbitrary bytes through the fit mode's reading and fitting in memory and checks what
// must hold for any input: the stars are entered once each by name and filter, in the order
// first seen; an error a record gives is above 0; a star with two observations at distinct
// air masses has the table mode's B.C., m0 and m_bol to the last bit; every line that can be
// drawn has errors that are not negative, and so has the night's common slope. The seeds hold
// headers of observers' files (the dictionary fit.dict their vocabulary), and the first byte
// also chooses columns named on the command line.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "airmass.h"
#include "file_with_bytes.h"
#include "fit.h"
#include "line_reader.h"
#include "record_parser.h"
#include "reduction.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The same double, or both not a number.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Seen {
  double alpha[2], m[2];
};

}  // namespace

// Columns as --columns names them, by name and by number.
const std::vector<ColumnChoice> kChoices[] = {
    {},
    {{Role::kM, "Source_AMag_C2", 0}, {Role::kMerr, "Source_AMag_Err_C2", 0}},
    {{Role::kName, "", 2}, {Role::kAltitude, "", 3}, {Role::kM, "", 4}},
    {{Role::kAirmass, "amass", 0}, {Role::kM, "mag", 0}},
    {{Role::kFilter, "", 1}, {Role::kAlpha, "", 2}, {Role::kM, "", 3}, {Role::kMerr, "", 4}},
    {{Role::kM, "", 2}},
    {{Role::kAlpha1, "z1", 0}, {Role::kAlpha2, "z2", 0}, {Role::kM1, "", 3}, {Role::kM2, "", 4}},
    {{Role::kName, "star", 0}},
};

// The weight of an observation: its error's, where the record gives one.
double weight(double merr) { return std::isnan(merr) ? 1 : 1 / (merr * merr); }

// The first byte chooses the air mass, the sky and the columns; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const AirmassModel model = static_cast<AirmassModel>(data[0] % 4);
  const int fd = file_with_bytes({reinterpret_cast<const char*>(data) + 1, size - 1});
  LineReader reader(fd, kMaxRecordBytes);
  RecordParser parser(RecordForms::kSinglesOrPairs);
  // The third bit gives a site and a file of stars, so that a header of times is one; the
  // fourth an RA unit; the rest columns named on the command line.
  if (data[0] & 4) parser.read_sky({true, true, RaUnit::kHours, (data[0] & 8) != 0});
  parser.choose_columns(kChoices[(data[0] / 16) % (sizeof kChoices / sizeof kChoices[0])]);
  parser.start_file();
  Stars stars;
  std::vector<Seen> seen;
  long number = 0;
  for (;;) {
    const LineReader::Line line = reader.next_line();
    ++number;
    if (line.kind == LineReader::Line::kTooLong) {
      parser.pass_over();
      continue;
    }
    if (line.kind != LineReader::Line::kText) break;
    Record p = parser.parse(line.text, number);
    while (p.kind == Record::kBad && parser.quote_open()) {
      const LineReader::Line more = reader.extend_line();
      if (more.kind != LineReader::Line::kText) break;
      ++number;
      p = parser.parse_more(more.text, number);
    }
    if (p.kind == Record::kBadOption) break;  // the file is not read
    if (p.kind != Record::kObservation) continue;
    // A record of times holds no angle: its air mass is the sky's, at the site.
    if (p.angle == AngleKind::kTime) continue;
    check(!(p.merr1 <= 0) && !(p.merr2 <= 0), "an error given is above 0");
    struct One {
      std::string_view name;
      double alpha, m, merr;
    };
    std::vector<One> ones = {{p.name, p.alpha1, p.m1, p.merr1}};
    if (!p.single) ones.push_back({p.name, p.alpha2, p.m2, p.merr2});
    for (const Measure& other : p.others) {
      check(p.single, "the stars of a row share its one angle");
      check(!(other.merr <= 0), "a star's error is above 0");
      ones.push_back({other.name, p.alpha1, other.m, other.merr});
    }
    for (const One& o : ones) {
      const std::size_t before = stars.size();
      const std::size_t i = stars.find_or_add(o.name, p.filter, 0, number);
      check(i < stars.size() && stars[i].name == o.name && stars[i].filter == p.filter,
            "a star is found by its name and filter");
      check(stars.size() == before + (i == before ? 1 : 0), "a star is entered once");
      if (i == seen.size()) seen.push_back({});
      const long n = stars[i].sums.n();
      const double x = p.angle == AngleKind::kAirmass    ? o.alpha
                       : p.angle == AngleKind::kAltitude ? airmass(model, 90 - o.alpha)
                                                         : airmass(model, o.alpha);
      const double w = weight(o.merr);
      if (!(std::isfinite(w) && w > 0)) continue;  // the mode reports it and leaves it out
      if (n < 2) {
        seen[i].alpha[n] = p.angle == AngleKind::kAsGiven ? o.alpha : std::nan("");
        seen[i].m[n] = o.m;
      }
      stars[i].sums.add(x, o.m, w);
    }
  }
  close(fd);

  NightSums night;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    const StarSums& s = stars[i].sums;
    night.add(s);
    if (!s.has_line()) continue;
    const StarFit f = fit_star(s);
    if (s.n() == 2 && model == AirmassModel::kSecant && !std::isnan(seen[i].alpha[0]) &&
        !std::isnan(seen[i].alpha[1])) {
      const Seen& o = seen[i];
      const Reduction r = reduce(o.alpha[0], o.alpha[1], o.m[0], o.m[1]);
      check(same(f.bc, r.bc) && same(f.m0, r.m0) && same(f.mbol, r.mbol),
            "two observations give the table mode's figures");
    }
    if (f.has_errors) {
      check(!(f.bc_error < 0) && !(f.m0_error < 0) && !(f.mbol_error < 0), "no error is negative");
    }
    check(!(f.rms < 0), "no rms is negative");
  }
  if (night.has_slope()) {
    const NightFit common(night);
    check(!(common.s < 0) && !(common.bc_error < 0), "the night's errors are not negative");
    for (std::size_t i = 0; i < stars.size(); ++i) {
      const StarFit f = fit_star(stars[i].sums, common);
      check(same(f.bc, common.bc), "every star carries the night's B.C.");
    }
  }
  return 0;
}
