// What the speed of a batch rests on, timed piece by piece, so that each shape in the code
// that is there for speed can be tried against a plainer one: change it, rebuild, and compare
// the figures. bench/batch.py times the whole program on a batch.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "altitude.h"
#include "console.h"
#include "dialogue.h"
#include "file_with_bytes.h"
#include "system.h"
#include "to_fixed.h"

namespace {

// A batch like bench/batch.py's: a pass a line, four answers of four and three decimals, and
// a closing 1; 0 at the end.
std::string batch(int passes) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(0, 89), magnitude(-2, 15);
  std::string text;
  char line[80];
  for (int i = 0; i < passes; ++i) {
    std::snprintf(line, sizeof line, "%.4f %.4f %.3f %.3f\n1\n", angle(random), angle(random),
                  magnitude(random), magnitude(random));
    text += line;
  }
  return text + "30 60 5 5.3\n0\n";
}

int open_null() {
  const int fd = open("/dev/null", O_WRONLY);
  if (fd < 0) std::abort();
  return fd;
}

// The whole dialogue on a batch held in memory, its output thrown away: every piece below
// together, without the cost of starting the program.
void BM_Dialogue(benchmark::State& state) {
  const int passes = 10000;
  const int in = file_with_bytes(batch(passes)), out = open_null();
  for (auto _ : state) {
    lseek(in, 0, SEEK_SET);
    Console con(in, out);
    dialogue(con);
    con.flush();
  }
  state.SetItemsProcessed(state.iterations() * (passes + 1));
  close(in);
  close(out);
}
BENCHMARK(BM_Dialogue)->Unit(benchmark::kMillisecond);

// The output of one pass, its figures those of the first example: the banner, the questions,
// and the lines whose texts and numbers print() lays out together.
void BM_PrintPass(benchmark::State& state) {
  const int out = open_null();
  Console con(kStandardInput, out);
  const Reduction r = reduce(30, 60, 5, 5.3);
  for (auto _ : state) {
    con.print(kBanner);
    con.print("Enter alpha1, the zenith angle for m1 in floating-point: ");
    con.print("\n");
    print_results(con, 30, 60, 5, 5.3, r);
    benchmark::ClobberMemory();
  }
  con.flush();
  close(out);
}
BENCHMARK(BM_PrintPass);

// The figures of a batch's passes, as to_fixed() writes them: angles, radians, cosines,
// secants and magnitudes, mostly one or two digits before the point, of either sign.
void BM_ToFixed(benchmark::State& state) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(0, 89), magnitude(-2, 15);
  std::vector<double> figures;
  for (int i = 0; i < 1024; ++i) {
    const double a = std::round(angle(random) * 1e4) / 1e4,
                 m = std::round(magnitude(random) * 1e3) / 1e3;
    const double rad = kRadiansPerDegree * a;
    for (const double x : {a, m, rad, std::cos(rad), sec(rad)}) figures.push_back(x);
  }
  char buf[kFixedMax];
  for (auto _ : state) {
    for (const double x : figures) {
      benchmark::DoNotOptimize(to_fixed(x, buf));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * figures.size());
}
BENCHMARK(BM_ToFixed);

// The words of a batch, read from a buffer already full: the common word's quick reading.
void BM_ReadNumber(benchmark::State& state) {
  std::string words = batch(2000);
  const int in = file_with_bytes(words);
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lseek(in, 0, SEEK_SET);
    Console con(in, kStandardOutput);
    state.ResumeTiming();
    count = 0;
    while (const std::optional<double> d = con.read_number()) {
      benchmark::DoNotOptimize(*d);
      ++count;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  close(in);
}
BENCHMARK(BM_ReadNumber);

// The observations of a night with times: 10,000 stars anywhere on the sky, each seen at
// random times through the night from one site.
struct TimedObservation {
  Star star;
  UtcTime t;
};
std::vector<TimedObservation> night(int observations) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> ra(0, 360), sine(-1, 1), fraction(0.8, 1.2);
  std::vector<Star> stars(10000);
  for (Star& s : stars) s = {ra(random), std::asin(sine(random)) * 180 / 3.141592653589793};
  std::vector<TimedObservation> all;
  for (int i = 0; i < observations; ++i) {
    const double f = fraction(random);
    all.push_back({stars[random() % stars.size()], {2460000 + std::floor(f), f - std::floor(f)}});
  }
  return all;
}

// An altitude computed whole, precession, nutation and aberration included.
void BM_AltitudeWhole(benchmark::State& state) {
  const std::vector<TimedObservation> all = night(100000);
  const Site site{52.1, 4.3, 10};
  std::size_t i = 0;
  for (auto _ : state) {
    const TimedObservation& o = all[i++ % all.size()];
    benchmark::DoNotOptimize(altitude(o.star, site, o.t));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AltitudeWhole);

// The same with each star's place of date kept for the night, as a log of many nights of the
// same stars reads (the place made once a star and night), in the caller's table of its
// stars, found by index.
void BM_AltitudeKeptByIndex(benchmark::State& state) {
  const std::vector<TimedObservation> all = night(100000);
  std::vector<std::size_t> index(all.size());
  std::vector<PlaceOfDate> places(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) index[i] = i % 10000;
  const SiteFrame site = site_frame(Site{52.1, 4.3, 10});
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % all.size();
    const TimedObservation& o = all[k];
    benchmark::DoNotOptimize(altitude(kept_place(places[index[k]], o.star, o.t), site, o.t));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AltitudeKeptByIndex);

// A log's times read: Julian Dates of a night, to a hundred-thousandth of a day.
void BM_ReadJd(benchmark::State& state) {
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> jd(2460000.3, 2460000.7);
  std::vector<std::string> fields;
  char text[32];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(text, sizeof text, "%.5f", jd(random));
    fields.push_back(text);
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(read_jd(fields[i++ % fields.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadJd);

}  // namespace

BENCHMARK_MAIN();
