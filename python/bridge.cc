// The Python module's one door into the program's core, `zenicorr._core`: every call from
// Python into the C++ code passes here, so that the figures are the program's own. The
// package around it (python/zenicorr) checks and broadcasts the arguments; what reaches here
// is one-dimensional, C-contiguous float64, of equal lengths.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "airmass.h"
#include "fit.h"
#include "fit_mode.h"
#include "night_log.h"
#include "record_loop.h"
#include "record_parser.h"
#include "reduction.h"
#include "roles.h"
#include "shown.h"
#include "sky_check.h"
#include "sky_coordinates.h"
#include "sky_options.h"
#include "sky_time.h"
#include "star_catalogue.h"
#include "writer.h"

namespace py = pybind11;

namespace {

// A float64 array as the package hands it over: one dimension, C order. (pybind11 would
// copy any other array into one such; the package hands over none, so that arrays already
// so are read in place.)
using Doubles = py::array_t<double, py::array::c_style>;

// The read-only data of `a`, which the package made contiguous: a view, not a copy.
const double* data_of(const Doubles& a) { return a.data(); }

Doubles new_doubles(std::size_t n) { return Doubles(static_cast<py::ssize_t>(n)); }

std::size_t length_of(const Doubles& a, const char* which) {
  if (a.ndim() != 1) throw py::value_error(std::string(which) + " is not one-dimensional");
  return static_cast<std::size_t>(a.shape(0));
}

void check_length(const Doubles& a, std::size_t n, const char* which) {
  if (length_of(a, which) != n)
    throw py::value_error(std::string(which) + " is not as long as alpha1");
}

// The zenith angle of an angle as given: as the table mode reads it.
inline double zenith(double given, bool altitudes) {
  return altitudes ? zenith_angle(given) : given;
}

// The reduction of every observation: the zenith angles, as the table prints them, then what
// reduce() gives. With `note_doubts`, the rows whose figures cannot describe the sky are noted.
py::tuple reduce_all(const Doubles& alpha1, const Doubles& alpha2, const Doubles& m1,
                     const Doubles& m2, bool altitudes, bool note_doubts) {
  const std::size_t n = length_of(alpha1, "alpha1");
  check_length(alpha2, n, "alpha2");
  check_length(m1, n, "m1");
  check_length(m2, n, "m2");
  Doubles z1 = new_doubles(n), z2 = new_doubles(n), sec1 = new_doubles(n), sec2 = new_doubles(n),
          bc = new_doubles(n), m0 = new_doubles(n), mbol = new_doubles(n);
  const double *a1 = data_of(alpha1), *a2 = data_of(alpha2), *b1 = data_of(m1), *b2 = data_of(m2);
  double *oz1 = z1.mutable_data(), *oz2 = z2.mutable_data(), *os1 = sec1.mutable_data(),
         *os2 = sec2.mutable_data(), *obc = bc.mutable_data(), *om0 = m0.mutable_data(),
         *omb = mbol.mutable_data();
  std::vector<std::int64_t> doubtful;
  {
    py::gil_scoped_release computing;
    for (std::size_t i = 0; i < n; ++i) {
      const double za = zenith(a1[i], altitudes), zb = zenith(a2[i], altitudes);
      const Reduction r = reduce(za, zb, b1[i], b2[i]);
      oz1[i] = za;
      oz2[i] = zb;
      os1[i] = r.sec1;
      os2[i] = r.sec2;
      obc[i] = r.bc;
      om0[i] = r.m0;
      omb[i] = r.mbol;
      if (note_doubts && !describes_the_sky(za, zb, r))
        doubtful.push_back(static_cast<std::int64_t>(i));
    }
  }
  py::array_t<std::int64_t> rows(static_cast<py::ssize_t>(doubtful.size()));
  std::copy(doubtful.begin(), doubtful.end(), rows.mutable_data());
  return py::make_tuple(z1, z2, sec1, sec2, bc, m0, mbol, rows);
}

// The sentences the table mode warns with for one observation, the angles as given.
std::vector<std::string> doubts_of(double alpha1, double alpha2, double m1, double m2,
                                   bool altitudes) {
  const Reduction r = reduce(zenith(alpha1, altitudes), zenith(alpha2, altitudes), m1, m2);
  return sky_warnings(alpha1, alpha2, altitudes, r);
}

// The models' names in the order of their enumeration, read from the core's own naming of
// them: it names no value past the last model.
std::vector<std::string> model_names() {
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    const std::string_view name = airmass_model_name(static_cast<AirmassModel>(i));
    if (name.empty()) return names;
    names.emplace_back(name);
  }
}

Doubles airmass_all(const Doubles& z, const std::string& model_name) {
  const std::optional<AirmassModel> model = airmass_model_named(model_name);
  if (!model) throw py::value_error("no such air-mass model: " + model_name);
  const std::size_t n = length_of(z, "z");
  Doubles x = new_doubles(n);
  const double* in = data_of(z);
  double* out = x.mutable_data();
  {
    py::gil_scoped_release computing;
    for (std::size_t i = 0; i < n; ++i) out[i] = airmass(*model, in[i]);
  }
  return x;
}

// A text of the core's as Python's str: what is not UTF-8 in it (a file's bytes in a name or a
// message) kept as lone surrogates, which encode back to the same bytes ("surrogateescape").
py::str text_of(std::string_view text) {
  PyObject* s =
      PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "surrogateescape");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// The bytes of a text from Python: a str's in UTF-8, its lone surrogates back to the bytes they
// stand for (see text_of); of anything else, those of its str().
std::string bytes_of(const py::handle item) {
  py::object text = py::reinterpret_borrow<py::object>(item);
  if (!PyUnicode_Check(item.ptr())) text = py::str(item);
  py::ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size))
    return std::string(utf8, static_cast<std::size_t>(size));
  PyErr_Clear();
  const auto bytes = py::reinterpret_steal<py::bytes>(
      PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
  if (!bytes) throw py::error_already_set();
  return std::string(bytes);
}

std::vector<std::string> texts_from(const py::list& items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const py::handle item : items) texts.push_back(bytes_of(item));
  return texts;
}

py::list texts_of(const std::vector<std::string>& texts) {
  py::list out;
  for (const std::string& t : texts) out.append(text_of(t));
  return out;
}

// The messages of a mode, as the program would write them to standard error: gathered while
// it runs without the GIL, handed to Python after.
struct Gathered final : MessageSink {
  std::vector<std::string> files, whys;
  std::vector<long> lines;
  void take(std::string_view file, long line, std::string_view why) override {
    files.emplace_back(file);
    lines.push_back(line);
    whys.emplace_back(why);
  }
  py::list to_python() const {
    py::list out;
    for (std::size_t i = 0; i < whys.size(); ++i)
      out.append(py::make_tuple(text_of(files[i]), lines[i], text_of(whys[i])));
    return out;
  }
};

// --columns as a list of (role, header, number) the package checked.
std::vector<ColumnChoice> column_choices(const py::list& columns) {
  std::vector<ColumnChoice> choices;
  for (const py::handle item : columns) {
    const auto [role, header, number] = item.cast<std::tuple<std::string, std::string, int>>();
    const std::optional<Role> r = role_named(role);
    if (!r) throw py::value_error("no such role: " + role + " (the roles: " + role_names() + ")");
    choices.push_back({*r, header, number});
  }
  return choices;
}

// The options of fit() and read() as the package hands them over: its keyword arguments,
// checked, under the names of the command line's options.
struct ModuleOptions {
  FitOptions fit;
  std::string stars;  // the file fit.sky.stars names

  explicit ModuleOptions(const py::dict& d);
  ModuleOptions(const ModuleOptions&) = delete;
  ModuleOptions& operator=(const ModuleOptions&) = delete;
};

ModuleOptions::ModuleOptions(const py::dict& d) {
  const auto get = [&](const char* key, auto none) {
    return d.contains(key) ? d[key].cast<decltype(none)>() : none;
  };
  FitOptions& o = fit;
  const std::string model = get("airmass", std::string("secant"));
  const std::optional<AirmassModel> m = airmass_model_named(model);
  if (!m) throw py::value_error("no such air-mass model: " + model);
  o.model = *m;
  o.model_named = model != "secant";
  o.common = get("common", false);
  o.residuals = get("residuals", false);
  o.clip = get("clip", 0.0);
  o.absolute_errors = get("absolute_errors", false);
  o.unweighted = get("unweighted", false);
  o.rows.altitudes = get("altitude", false);
  o.rows.strict = get("strict", false);
  o.rows.standard_names = get("standard_names", false);
  o.rows.columns = column_choices(get("columns", py::list()));
  const std::string separator = get("separator", std::string());
  if (!separator.empty()) {
    if (!separator_named(separator, o.rows.separator))
      throw py::value_error("no such separator: " + separator +
                            " (tab, semicolon, comma or blank)");
    o.rows.separator_set = true;
  }
  // The sky's options, read by the command line's own readers, so that a value reads as
  // --site=, --stars= and --ra-unit= would read it, and is refused in the same words.
  const std::string site = get("site", std::string());
  if (!site.empty()) {
    const Parsed<Site> read = read_site(site);
    if (!read.ok())
      throw py::value_error("site=" + site + ": " + read.why +
                            " (degrees, east positive, and metres)");
    o.sky.site = read.value;
    o.sky.site_set = true;
  }
  stars = get("stars", std::string());
  if (!stars.empty()) o.sky.stars = stars.c_str();
  // The package has checked the unit's name: the option's reader takes it without a word.
  const std::string unit = get("ra_unit", std::string());
  if (!unit.empty() && take_sky_option("--ra-unit=" + unit, o.sky, "") != OptionTaken::kTaken)
    throw py::value_error("no such unit of right ascension: " + unit);
}

// The rows of a fit, gathered into columns: the stars' (or the residuals') figures, and each
// row's star as an index into the stars named.
struct FitColumns final : FitRows {
  bool filters = false, weighted = false, timed = false;
  std::vector<std::string> names, filter_names;  // of each star a row names
  std::unordered_map<const Stars::Star*, std::int64_t> index;
  std::vector<std::int64_t> of_star, of_residual, n, clipped, dof, line, used;
  std::vector<double> x_min, x_max, bc, bc_error, m0, m0_error, mbol, mbol_error, rms, chi2;
  std::vector<double> h, z, x, m, fitted, residuals;

  std::int64_t star_of(const Stars::Star& s) {
    const auto [at, added] = index.try_emplace(&s, static_cast<std::int64_t>(names.size()));
    if (added) {
      names.push_back(s.name);
      filter_names.push_back(s.filter);
    }
    return at->second;
  }
  void begin(bool f, bool w, bool t) override {
    filters = f;
    weighted = w;
    timed = t;
  }
  void star(const Stars::Star& s, const StarFit& f, long c) override {
    const double none = std::nan("");
    of_star.push_back(star_of(s));
    n.push_back(s.sums.n());
    clipped.push_back(c);
    x_min.push_back(s.sums.x_min());
    x_max.push_back(s.sums.x_max());
    bc.push_back(f.bc);
    bc_error.push_back(f.has_errors ? f.bc_error : none);
    m0.push_back(f.m0);
    m0_error.push_back(f.has_errors ? f.m0_error : none);
    mbol.push_back(f.mbol);
    mbol_error.push_back(f.has_errors ? f.mbol_error : none);
    rms.push_back(f.rms);
    chi2.push_back(f.chi2);
    dof.push_back(f.dof);
  }
  void residual(const Stars::Star& s, const Residual& r) override {
    of_residual.push_back(star_of(s));
    line.push_back(r.line);
    h.push_back(r.h);
    z.push_back(r.z);
    x.push_back(r.x);
    m.push_back(r.m);
    fitted.push_back(r.fitted);
    residuals.push_back(r.residual);
    used.push_back(r.used);
  }

  template <typename T>
  static py::array_t<T> array(const std::vector<T>& v) {
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
  }
  py::dict to_python(bool of_residuals) const {
    py::dict d;
    d["star"] = array(of_star);
    d["n"] = array(n);
    d["clipped"] = array(clipped);
    d["airmass_min"] = array(x_min);
    d["airmass_max"] = array(x_max);
    d["B.C."] = array(bc);
    d["B.C._error"] = array(bc_error);
    d["m0"] = array(m0);
    d["m0_error"] = array(m0_error);
    d["m_bol"] = array(mbol);
    d["m_bol_error"] = array(mbol_error);
    d["rms"] = array(rms);
    d["chi2"] = array(chi2);
    d["dof"] = array(dof);
    if (of_residuals) {
      py::dict r;
      r["star"] = array(of_residual);
      r["line"] = array(line);
      r["altitude"] = array(h);
      r["alpha"] = array(z);
      r["airmass"] = array(x);
      r["m"] = array(m);
      r["fitted"] = array(fitted);
      r["residual"] = array(residuals);
      r["used"] = array(used);
      d["residuals"] = r;
    }
    d["names"] = texts_of(names);
    d["filters"] = texts_of(filter_names);
    d["has_filters"] = filters;
    d["weighted"] = weighted;
    d["timed"] = timed;
    return d;
  }
};

// The fit's outcome for Python: its rows, its messages, whether it succeeded as the program's
// status would say, and whether a header lacked a column --columns names.
py::tuple fit_outcome(const FitColumns& rows, const Gathered& messages, bool ok, bool residuals,
                      bool bad_option) {
  return py::make_tuple(rows.to_python(residuals), messages.to_python(), ok, bad_option);
}

py::tuple fit_path(const std::string& path, const py::dict& options) {
  const ModuleOptions given(options);
  const FitOptions& o = given.fit;
  if (o.sky.stars && !o.sky.site_set)
    throw py::value_error("stars=" + given.stars +
                          ": the stars' places give altitudes only with site=");
  Gathered messages;
  FitColumns rows;
  bool ok = false, bad_option = false;
  {
    py::gil_scoped_release computing;
    Writer out(messages);
    const StarPlaces stars = read_star_places(out, o.sky);
    NightFitter fitter(o, out);
    fitter.use_catalogue(stars.places());
    const std::vector<const char*> files = {path.c_str()};
    const NightRead read = read_night(out, files, o, fitter);
    bad_option = read.bad_option;
    if (!bad_option) {
      ok = stars.read && read.ok;
      if (ok) fitter.tell_nothing_read();
      ok &= fitter.fit(rows);
    }
  }
  return fit_outcome(rows, messages, ok, o.residuals, bad_option);
}

// The observations of a night as arrays: each star by the code of its name among `names`
// (and of its filter among `filters`), as pandas' categorical codes or factorize() give them,
// read in place whatever their integer type.
struct NightArrays {
  py::array name_codes;
  const std::vector<std::string>* names;
  const std::int32_t* filter_codes;  // none where no filter is given
  const std::vector<std::string>* filters;
  const double *given, *m, *merr;  // merr none where no error is given
  AngleKind kind;
  std::size_t n;
  bool unweighted;  // the errors checked, not weighed by

  std::size_t filter_count() const { return filter_codes ? filters->size() : 1; }
  // A star in a filter, as the fit tells stars apart.
  std::size_t keys() const { return names->size() * filter_count(); }
  template <typename Code>
  std::size_t key(std::size_t i) const {
    const auto k = static_cast<std::size_t>(static_cast<const Code*>(name_codes.data())[i]);
    return filter_codes ? k * filters->size() + static_cast<std::size_t>(filter_codes[i]) : k;
  }
};

// Whether row i is an observation NightFitter::add takes with nothing to say (a figure a file
// could not hold, such as a NaN or an error not above 0, is not), and its air mass and weight.
inline bool plain_row(const NightArrays& a, const AirmassChoice& choice, std::size_t i, double& x,
                      double& w) {
  double z;
  if (!quiet_air_mass(choice, a.given[i], a.kind, z, x) || !std::isfinite(a.m[i])) return false;
  w = 1;
  if (!a.merr) return true;
  const double e = a.merr[i];
  if (!(e > 0) || !std::isfinite(e)) return false;
  if (a.unweighted) return true;
  w = 1 / (e * e);
  return std::isfinite(w);
}

// An observation on its way to the thread that sums its star: the star, the row (for the
// star's first), the air mass, the magnitude and, where errors are given, the weight.
template <bool kWeighted>
struct Routed {
  std::uint32_t key, row;
  double x, m;
  static constexpr double w = 1;
};
template <>
struct Routed<true> {
  std::uint32_t key, row;
  double x, m, w;
};

// What summing a night's stars apart from the fitter came to.
enum class Summed { kDone, kNotPlain, kBadName, kBadFilter };

// Each star's sums, drawn in threads and the same to the bit as the fitter's: a star's
// observations must be added in their order, by one thread. The stars are shared out in
// ranges among owners (twice as many as threads), and the night is taken a block of rows at
// a time, in three steps: each piece of the block has its rows of each owner counted; then
// each row's air mass is computed and the row copied to its owner's part of a buffer, in
// order (a stable counting scatter); then each owner's rows are summed. Every row is read
// from memory once, and the buffer, a block's worth, stays in the cache between the steps.
// In each step a thread takes the next piece (or owner) as it comes free, so that a thread
// the shared machine holds up delays only what it took. (Reading the whole night in every
// thread instead, each summing its own stars, read it 12 times over: 10,000,000 rows of
// 10,000 stars took 77 ms in 12 threads against 33 ms so, and 29 ms in 15.)
template <typename Code, bool kWeighted>
class ThreadedSums {
 public:
  ThreadedSums(const NightArrays& a, const AirmassChoice& choice, std::size_t threads)
      : a_(a),
        choice_(choice),
        threads_(threads),
        keys_(a.keys()),
        block_(std::min(a.n, kBlockBytes / sizeof(Routed<kWeighted>))),
        pieces_(std::max<std::size_t>(1, std::min(threads * 4, block_ / 4096))),
        owners_(std::clamp<std::size_t>(threads * 2, 1, std::min<std::size_t>(keys_, 255))),
        owner_(keys_),
        counts_(pieces_ * owners_),
        offsets_(pieces_ * owners_),
        owner_begin_(owners_ + 1),
        buffer_(std::make_unique_for_overwrite<Routed<kWeighted>[]>(block_)),
        step_(static_cast<std::ptrdiff_t>(threads), Completion{this}) {
    for (std::size_t k = 0; k < keys_; ++k)
      owner_[k] = static_cast<std::uint8_t>(k * owners_ / keys_);
  }

  Summed run(std::vector<StarSums>& sums, std::vector<std::int64_t>& first) {
    sums_ = &sums;
    first_ = &first;
    sums.assign(keys_, StarSums());
    first.assign(keys_, -1);
    std::vector<std::thread> pool;
    try {
      for (std::size_t t = 1; t < threads_; ++t) pool.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // The threads the system would not start leave the steps: fewer do the same work.
      for (std::size_t t = pool.size() + 1; t < threads_; ++t) step_.arrive_and_drop();
    }
    work();
    for (std::thread& t : pool) t.join();
    return static_cast<Summed>(outcome_.load());
  }

 private:
  // A block's buffer is kept within the last level of cache: on 15 cores and 32 MiB, 10,000,000
  // rows took 29 ms in blocks of 12 or 24 MiB, 37 in blocks of 48 and 57 in one of 240.
  static constexpr std::size_t kBlockBytes = std::size_t{24} << 20;
  enum Step { kCount, kRoute, kSum, kSteps };

  struct Completion {
    ThreadedSums* s;
    void operator()() noexcept { s->next_step(); }
  };

  void work() {
    const std::size_t blocks = (a_.n + block_ - 1) / block_;
    for (std::size_t b = 0; b < blocks; ++b)
      for (int step = 0; step < kSteps; ++step) {
        const std::size_t count = step == kSum ? owners_ : pieces_;
        for (std::size_t j; (j = next_.fetch_add(1, std::memory_order_relaxed)) < count;) {
          if (outcome_.load(std::memory_order_relaxed) != 0) break;
          if (step == kCount) count_piece(b, j);
          if (step == kRoute) route_piece(b, j);
          if (step == kSum) sum_owner(j);
        }
        step_.arrive_and_wait();
      }
  }

  void fail(Summed why) {
    int none = 0;
    outcome_.compare_exchange_strong(none, static_cast<int>(why));
  }

  std::size_t row_of(std::size_t block, std::size_t piece) const {
    return std::min(a_.n, block * block_ + block_ * piece / pieces_);
  }

  void count_piece(std::size_t b, std::size_t j) {
    std::uint32_t* counts = &counts_[j * owners_];
    std::fill(counts, counts + owners_, 0);
    const Code* codes = static_cast<const Code*>(a_.name_codes.data());
    const std::size_t names = a_.names->size(), filters = a_.filter_count();
    for (std::size_t i = row_of(b, j), end = row_of(b, j + 1); i < end; ++i) {
      if (codes[i] < 0 || static_cast<std::size_t>(codes[i]) >= names)
        return fail(Summed::kBadName);
      if (a_.filter_codes &&
          (a_.filter_codes[i] < 0 || static_cast<std::size_t>(a_.filter_codes[i]) >= filters))
        return fail(Summed::kBadFilter);
      ++counts[owner_[a_.template key<Code>(i)]];
    }
  }

  void route_piece(std::size_t b, std::size_t j) {
    std::size_t at[256];
    std::copy_n(&offsets_[j * owners_], owners_, at);
    Routed<kWeighted>* buffer = buffer_.get();
    for (std::size_t i = row_of(b, j), end = row_of(b, j + 1); i < end; ++i) {
      const std::size_t k = a_.template key<Code>(i);
      Routed<kWeighted>& r = buffer[at[owner_[k]]++];
      double w;
      if (!plain_row(a_, choice_, i, r.x, w)) return fail(Summed::kNotPlain);
      r.key = static_cast<std::uint32_t>(k);
      r.row = static_cast<std::uint32_t>(i);
      r.m = a_.m[i];
      if constexpr (kWeighted) r.w = w;
    }
  }

  void sum_owner(std::size_t o) {
    std::vector<StarSums>& sums = *sums_;
    std::vector<std::int64_t>& first = *first_;
    const Routed<kWeighted>* buffer = buffer_.get();
    for (std::size_t p = owner_begin_[o]; p < owner_begin_[o + 1]; ++p) {
      const Routed<kWeighted>& r = buffer[p];
      if (first[r.key] < 0) first[r.key] = r.row;
      sums[r.key].add(r.x, r.m, r.w);
    }
  }

  // Between steps, on one thread: after the counts, where each piece's rows go.
  void next_step() {
    next_.store(0, std::memory_order_relaxed);
    if (step_done_++ % kSteps != kCount) return;
    std::size_t at = 0;
    for (std::size_t o = 0; o < owners_; ++o) {
      owner_begin_[o] = at;
      for (std::size_t j = 0; j < pieces_; ++j) {
        offsets_[j * owners_ + o] = at;
        at += counts_[j * owners_ + o];
      }
    }
    owner_begin_[owners_] = at;
  }

  const NightArrays& a_;
  const AirmassChoice choice_;
  const std::size_t threads_, keys_, block_, pieces_, owners_;
  std::vector<std::uint8_t> owner_;    // of each star in a filter: the owner that sums it
  std::vector<std::uint32_t> counts_;  // of each piece, its rows of each owner
  std::vector<std::size_t> offsets_;   // of each piece, where its rows of each owner go
  std::vector<std::size_t> owner_begin_;
  std::unique_ptr<Routed<kWeighted>[]> buffer_;
  std::vector<StarSums>* sums_ = nullptr;
  std::vector<std::int64_t>* first_ = nullptr;
  std::atomic<std::size_t> next_{0};
  std::atomic<int> outcome_{0};
  std::size_t step_done_ = 0;
  std::barrier<Completion> step_;
};

template <typename Code>
Summed sum_stars(const NightArrays& a, const FitOptions& o, std::vector<StarSums>& sums,
                 std::vector<std::int64_t>& first) {
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), a.n / 250000 + 1), 1, 64);
  const AirmassChoice choice{o.model, o.model_named, o.rows.altitudes};
  if (a.merr && !a.unweighted) return ThreadedSums<Code, true>(a, choice, threads).run(sums, first);
  return ThreadedSums<Code, false>(a, choice, threads).run(sums, first);
}

template <typename Code>
void observe_each(const NightArrays& a, NightFitter& fitter) {
  const Code* codes = static_cast<const Code*>(a.name_codes.data());
  for (std::size_t i = 0; i < a.n; ++i) {
    const std::string& name = (*a.names)[static_cast<std::size_t>(codes[i])];
    const std::string_view filter =
        a.filter_codes ? std::string_view((*a.filters)[a.filter_codes[i]]) : std::string_view();
    fitter.observe_one(name, filter, a.given[i], a.kind, a.m[i], a.merr ? a.merr[i] : kNoError,
                       static_cast<long>(i) + 1);
  }
}

template <typename Code>
Summed codes_in_range(const NightArrays& a) {
  const Code* codes = static_cast<const Code*>(a.name_codes.data());
  for (std::size_t i = 0; i < a.n; ++i) {
    if (codes[i] < 0 || static_cast<std::size_t>(codes[i]) >= a.names->size())
      return Summed::kBadName;
    if (a.filter_codes &&
        (a.filter_codes[i] < 0 || static_cast<std::size_t>(a.filter_codes[i]) >= a.filters->size()))
      return Summed::kBadFilter;
  }
  return Summed::kDone;
}

// What fitting a night of arrays came to.
enum class NightFit { kFitted, kUnchecked, kBadName, kBadFilter };

// Into `fitter`, the night's stars: summed in threads where every observation is taken as it
// is and none is kept (residuals and clipping need them in their order), else each observed
// in turn, which `checked` says the package has made sure that no file could have held.
template <typename Code>
NightFit fit_night(const NightArrays& a, const FitOptions& o, bool checked, NightFitter& fitter) {
  const std::size_t keys = a.keys();
  const std::size_t most = std::numeric_limits<std::uint32_t>::max();
  Summed summed = Summed::kNotPlain;
  if (!o.residuals && !(o.clip > 0) && a.n > 0 && keys <= a.n && a.n <= most) {
    std::vector<StarSums> sums;
    std::vector<std::int64_t> first;
    summed = sum_stars<Code>(a, o, sums, first);
    if (summed == Summed::kDone) {
      std::vector<std::pair<std::int64_t, std::size_t>> seen;
      for (std::size_t k = 0; k < keys; ++k)
        if (first[k] >= 0) seen.emplace_back(first[k], k);
      std::sort(seen.begin(), seen.end());
      const std::size_t filters = a.filter_count();
      for (const auto& [i, k] : seen) {
        const std::string_view filter =
            a.filter_codes ? std::string_view((*a.filters)[k % filters]) : std::string_view();
        fitter.add_summed((*a.names)[k / filters], filter, static_cast<long>(i) + 1, sums[k],
                          a.merr && !a.unweighted);
      }
      return NightFit::kFitted;
    }
  }
  if (!checked) return NightFit::kUnchecked;  // a missing name's code is negative too
  if (summed == Summed::kNotPlain) summed = codes_in_range<Code>(a);
  if (summed == Summed::kBadName) return NightFit::kBadName;
  if (summed == Summed::kBadFilter) return NightFit::kBadFilter;
  observe_each<Code>(a, fitter);
  return NightFit::kFitted;
}

// The night as arrays: star codes of any signed integer type, the filters' as int32 (or None),
// the angles (or air masses) as `kind` says ("alpha", "altitude" or "airmass"), m, and merr
// (or None), all one-dimensional and contiguous. Unless `checked`, None where a figure is
// one no file could hold (NaN, infinite, an error not above 0), which the package then tells
// of, row by row, before it calls again with those rows left out.
py::object fit_arrays(const py::array& name_codes, const py::list& name_list,
                      const py::object& filter_codes, const py::list& filter_list,
                      const Doubles& given, const std::string& kind, const Doubles& m,
                      const py::object& merr, const py::dict& options, bool checked) {
  const ModuleOptions module_options(options);
  const FitOptions& o = module_options.fit;
  const std::vector<std::string> names = texts_from(name_list), filters = texts_from(filter_list);
  const std::size_t n = length_of(given, "the angles");
  check_length(m, n, "m");
  if (name_codes.ndim() != 1 || static_cast<std::size_t>(name_codes.shape(0)) != n ||
      !(name_codes.flags() & py::array::c_style))
    throw py::value_error("the names' codes are not one contiguous row as long as m");
  NightArrays a{
      name_codes,          &names, nullptr,     &filters, data_of(given), data_of(m), nullptr,
      AngleKind::kAsGiven, n,      o.unweighted};
  a.kind = kind == "airmass"    ? AngleKind::kAirmass
           : kind == "altitude" ? AngleKind::kAltitude
                                : AngleKind::kAsGiven;
  std::optional<py::array_t<std::int32_t, py::array::c_style>> fc;
  if (!filter_codes.is_none()) {
    fc = filter_codes.cast<py::array_t<std::int32_t, py::array::c_style>>();
    if (fc->ndim() != 1 || static_cast<std::size_t>(fc->shape(0)) != n)
      throw py::value_error("the filters' codes are not as long as m");
    a.filter_codes = fc->data();
  }
  std::optional<Doubles> errors;
  if (!merr.is_none()) {
    errors = merr.cast<Doubles>();
    check_length(*errors, n, "merr");
    a.merr = data_of(*errors);
  }
  const char type = name_codes.dtype().kind();
  const auto size = name_codes.dtype().itemsize();
  if (type != 'i') throw py::type_error("the names' codes are not signed integers");
  Gathered messages;
  FitColumns rows;
  bool ok = false;
  NightFit night = NightFit::kFitted;
  {
    py::gil_scoped_release computing;
    Writer out(messages);
    NightFitter fitter(o, out);
    fitter.start_file("");
    night = size == 1   ? fit_night<std::int8_t>(a, o, checked, fitter)
            : size == 2 ? fit_night<std::int16_t>(a, o, checked, fitter)
            : size == 4 ? fit_night<std::int32_t>(a, o, checked, fitter)
                        : fit_night<std::int64_t>(a, o, checked, fitter);
    if (night == NightFit::kFitted) {
      fitter.end_file();
      fitter.tell_nothing_read();
      ok = fitter.fit(rows);
    }
  }
  if (night == NightFit::kBadName) throw py::value_error("a name's code is not among the names");
  if (night == NightFit::kBadFilter)
    throw py::value_error("a filter's code is not among the filters");
  if (night == NightFit::kUnchecked) return py::none();
  return fit_outcome(rows, messages, ok, o.residuals, false);
}

// Room for any double written out in full without an exponent: 309 digits whole, or 324
// decimals and a point.
constexpr std::size_t kFullDoubleChars = 400;

// A column of times or places as the package hands it over: float64 numbers, or texts in
// the forms a file's field holds; `name` is its header, which messages name and whose name
// may tell an RA's unit.
struct SkyColumn {
  std::string name;
  std::optional<Doubles> numbers;
  std::vector<std::string> texts;

  SkyColumn(const py::object& column, const std::string& header, std::size_t n) : name(header) {
    if (py::isinstance<py::list>(column)) {
      texts = texts_from(column.cast<py::list>());
      if (texts.size() != n) throw py::value_error(header + " is not as long as m");
    } else {
      numbers = column.cast<Doubles>();
      check_length(*numbers, n, header.c_str());
    }
  }
  // Row i's field as a file would hold it, a number as the shortest decimal that reads back
  // as the same double; empty where none is given (NaN). A double holds 15 digits whole, so
  // a Julian Date read from a log's decimals gives back those decimals, and the core's reader
  // the time the line gives; the fraction of the double itself, jd - floor(jd), would differ
  // from the line's by up to half the double's step, 20 microseconds of time.
  std::string_view field(std::size_t i, char (&buffer)[kFullDoubleChars]) const {
    if (!numbers) return texts[i];
    const double x = numbers->data()[i];
    if (std::isnan(x)) return {};
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    if (error != std::errc()) return "inf";  // there is room for every finite double
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
  }
};

// The observations of a log of times given as arrays: each row a record of its time, as the
// fit mode reads a line `jd star m` (or mjd), its place from its own ra and dec where they
// are given, else from stars=, handed to the fitter in the rows' order, its row number (from
// 1) for its line. A field that does not read is reported at its row, as a file's line
// would be, and the row left out. The names' codes are int64, every one among the names.
py::tuple fit_times(const py::array_t<std::int64_t, py::array::c_style>& name_codes,
                    const py::list& name_list, const py::object& filter_codes,
                    const py::list& filter_list, const py::object& time_column,
                    const std::string& time_header, bool modified, const py::object& ra_column,
                    const py::object& dec_column, const std::string& ra_header,
                    const std::string& dec_header, const Doubles& m, const py::object& merr,
                    const py::dict& options) {
  const ModuleOptions module_options(options);
  const FitOptions& o = module_options.fit;
  if (!o.sky.site_set) throw py::value_error("the altitudes of times need site=");
  const std::vector<std::string> names = texts_from(name_list), filters = texts_from(filter_list);
  const std::size_t n = length_of(m, "m");
  if (name_codes.ndim() != 1 || static_cast<std::size_t>(name_codes.shape(0)) != n)
    throw py::value_error("the names' codes are not as long as m");
  const std::int64_t* codes = name_codes.data();
  std::optional<py::array_t<std::int32_t, py::array::c_style>> fc;
  if (!filter_codes.is_none()) {
    fc = filter_codes.cast<py::array_t<std::int32_t, py::array::c_style>>();
    if (fc->ndim() != 1 || static_cast<std::size_t>(fc->shape(0)) != n)
      throw py::value_error("the filters' codes are not as long as m");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (codes[i] < 0 || static_cast<std::size_t>(codes[i]) >= names.size())
      throw py::value_error("a name's code is not among the names");
    if (fc && (fc->data()[i] < 0 || static_cast<std::size_t>(fc->data()[i]) >= filters.size()))
      throw py::value_error("a filter's code is not among the filters");
  }
  std::optional<Doubles> errors;
  if (!merr.is_none()) {
    errors = merr.cast<Doubles>();
    check_length(*errors, n, "merr");
  }
  const SkyColumn times(time_column, time_header, n);
  std::optional<SkyColumn> ra, dec;
  if (!ra_column.is_none()) ra.emplace(ra_column, ra_header, n);
  if (!dec_column.is_none()) dec.emplace(dec_column, dec_header, n);
  if (ra.has_value() != dec.has_value())
    throw py::value_error("a place is its ra and its dec: one of them is not given");
  if (!ra && !o.sky.stars)
    throw py::value_error("no ra and dec: the stars' J2000 places are given by stars=");
  // The unit of a decimal RA, as a file's header names it, else as ra_unit= gives it; a
  // column of numbers is in degrees, as read() gives its places, unless one of those says.
  RaUnit ra_unit = o.sky.ra_unit;
  bool ra_unit_known = o.sky.ra_unit_set || (ra && ra->numbers);
  if (!o.sky.ra_unit_set) ra_unit = RaUnit::kDegrees;
  if (ra) {
    if (const std::optional<RaUnit> unit = ra_unit_of_header(ra->name)) {
      ra_unit = *unit;
      ra_unit_known = true;
    }
  }
  const double* mags = data_of(m);
  const double* mag_errors = errors ? data_of(*errors) : nullptr;
  Gathered messages;
  FitColumns rows;
  bool ok = false;
  {
    py::gil_scoped_release computing;
    Writer out(messages);
    const StarPlaces stars = read_star_places(out, o.sky);
    NightFitter fitter(o, out);
    fitter.use_catalogue(stars.places());
    fitter.start_file("");
    bool read = true;
    char buffer[kFullDoubleChars];
    for (std::size_t i = 0; i < n; ++i) {
      const long line = static_cast<long>(i) + 1;
      const auto refuse = [&](const std::string& column, const std::string& why) {
        report_at(out, "", line, column + ": " + why);
        read = false;
      };
      const std::string_view when = times.field(i, buffer);
      const Parsed<UtcTime> t = modified ? read_mjd(when) : read_jd(when);
      if (!t.ok()) {
        refuse(times.name, t.why);
        continue;
      }
      Record r = observation_of(names[static_cast<std::size_t>(codes[i])], mags[i], mags[i],
                                mags[i], mags[i], true);
      r.angle = AngleKind::kTime;
      r.time = t.value;
      if (fc) r.filter = filters[static_cast<std::size_t>(fc->data()[i])];
      if (mag_errors) r.merr1 = r.merr2 = mag_errors[i];
      if (ra) {
        const std::string_view a = ra->field(i, buffer);
        const std::string ra_text(a);
        const std::string_view d = dec->field(i, buffer);
        if (ra_text.empty() != d.empty()) {
          refuse(ra_text.empty() ? ra->name : dec->name,
                 "none given, where the " + (ra_text.empty() ? dec->name : ra->name) +
                     " is: a row gives its star's place whole, or none for stars= to give");
          continue;
        }
        if (!ra_text.empty()) {
          if (!ra_unit_known && ra_text.find_first_of(": ") == std::string::npos) {
            refuse(ra->name, "the right ascension " + shown(ra_text) +
                                 " is a decimal number, in hours or degrees: a column named "
                                 "ra_h or ra_deg, or ra_unit=\"h\" or \"deg\", says which");
            continue;
          }
          const Parsed<double> place_ra = read_ra(ra_text, ra_unit);
          if (!place_ra.ok()) {
            refuse(ra->name, place_ra.why);
            continue;
          }
          const Parsed<double> place_dec = read_dec(d);
          if (!place_dec.ok()) {
            refuse(dec->name, place_dec.why);
            continue;
          }
          r.ra = place_ra.value;
          r.dec = place_dec.value;
        }
      }
      read &= fitter.observe(r, line);
    }
    // The rows held back to be computed together are all taken before the fit.
    read &= fitter.end_file();
    ok = stars.read && read;
    if (ok) fitter.tell_nothing_read();
    ok &= fitter.fit(rows);
  }
  return fit_outcome(rows, messages, ok, o.residuals, false);
}

// The observations of a file as the fit mode reads them (`pairs` false: one or two a record,
// and a row's further stars), or as the table mode reads them (two a record), each with the
// line of its record: the names and filters as codes into the lists of those seen.
py::tuple read_path(const std::string& path, bool pairs, const py::dict& options) {
  const ModuleOptions given(options);
  const FitOptions& o = given.fit;
  struct Codes {
    std::vector<std::string> list;
    std::unordered_map<std::string, std::int64_t> of;
    std::int64_t code(std::string_view text) {
      const auto [at, added] = of.try_emplace(std::string(text), list.size());
      if (added) list.emplace_back(text);
      return at->second;
    }
  } names, filters;
  std::vector<std::int64_t> name, filter, line;
  std::vector<std::int8_t> kind;
  std::vector<double> alpha1, alpha2, m1, m2, merr1, merr2, jd, ra, dec;
  Gathered messages;
  bool ok = false, bad_option = false;
  {
    py::gil_scoped_release computing;
    Writer out(messages);
    RecordParser parser(pairs ? RecordForms::kPairs : RecordForms::kSinglesOrPairs);
    parser.choose_columns(o.rows.columns);
    if (!pairs) parser.read_sky(o.sky.reading());
    const auto take = [&](std::string_view star, const Record& r, double a1, double a2, double b1,
                          double b2, double e1, double e2, long number) {
      name.push_back(names.code(star));
      filter.push_back(filters.code(r.filter));
      line.push_back(number);
      kind.push_back(static_cast<std::int8_t>(r.angle));
      alpha1.push_back(a1);
      alpha2.push_back(a2);
      m1.push_back(b1);
      m2.push_back(b2);
      merr1.push_back(e1);
      merr2.push_back(e2);
      const bool timed = r.angle == AngleKind::kTime;
      jd.push_back(timed ? r.time.day + r.time.fraction : std::nan(""));
      ra.push_back(timed ? r.ra : std::nan(""));
      dec.push_back(timed ? r.dec : std::nan(""));
    };
    const std::vector<const char*> files = {path.c_str()};
    ok = read_files(out, files, [&](int fd, std::string_view file) {
      return read_records(out, parser, fd, file, o.rows, [&](const Record& r, long number) {
        const double none = std::nan("");
        if (pairs) {
          take(r.name, r, r.alpha1, r.alpha2, r.m1, r.m2, r.merr1, r.merr2, number);
          return true;
        }
        take(r.name, r, r.alpha1, none, r.m1, none, r.merr1, none, number);
        if (!r.single) take(r.name, r, r.alpha2, none, r.m2, none, r.merr2, none, number);
        for (const Measure& other : r.others)
          take(other.name, r, r.alpha1, none, other.m, none, other.merr, none, number);
        return true;
      });
    });
    bad_option = parser.bad_option_seen();
  }
  py::dict d;
  d["name"] = FitColumns::array(name);
  d["filter"] = FitColumns::array(filter);
  d["line"] = FitColumns::array(line);
  d["kind"] = FitColumns::array(kind);
  d["alpha1"] = FitColumns::array(alpha1);
  d["alpha2"] = FitColumns::array(alpha2);
  d["m1"] = FitColumns::array(m1);
  d["m2"] = FitColumns::array(m2);
  d["merr1"] = FitColumns::array(merr1);
  d["merr2"] = FitColumns::array(merr2);
  d["jd"] = FitColumns::array(jd);
  d["ra"] = FitColumns::array(ra);
  d["dec"] = FitColumns::array(dec);
  d["names"] = texts_of(names.list);
  d["filters"] = texts_of(filters.list);
  return py::make_tuple(d, messages.to_python(), ok, bad_option);
}

// The table mode's figures of two air masses given as such: the line through them, as its
// rows of a header naming air masses give it.
py::tuple two_point_all(const Doubles& x1, const Doubles& x2, const Doubles& m1,
                        const Doubles& m2) {
  const std::size_t n = length_of(x1, "airmass1");
  check_length(x2, n, "airmass2");
  check_length(m1, n, "m1");
  check_length(m2, n, "m2");
  Doubles bc = new_doubles(n), m0 = new_doubles(n), mbol = new_doubles(n);
  const double *a = data_of(x1), *b = data_of(x2), *c = data_of(m1), *d = data_of(m2);
  double *obc = bc.mutable_data(), *om0 = m0.mutable_data(), *omb = mbol.mutable_data();
  {
    py::gil_scoped_release computing;
    for (std::size_t i = 0; i < n; ++i) {
      const TwoPointLine line = two_point_line(a[i], b[i], c[i], d[i]);
      obc[i] = line.bc;
      om0[i] = line.m0;
      omb[i] = line.mbol;
    }
  }
  return py::make_tuple(bc, m0, mbol);
}

// The warnings the table mode gives a row of two air masses given as such.
std::vector<std::string> airmass_doubts(double x1, double x2, double m1, double m2) {
  std::vector<std::string> warnings;
  for (const auto& [which, x] : {std::pair{"airmass1", x1}, std::pair{"airmass2", x2}})
    if (!describes_an_air_mass(x)) warnings.push_back(airmass_warning(which, x));
  if (!warnings.empty()) return warnings;
  const TwoPointLine line = two_point_line(x1, x2, m1, m2);
  Reduction r{};
  r.sec1 = x1;
  r.sec2 = x2;
  r.bc = line.bc;
  r.m0 = line.m0;
  r.mbol = line.mbol;
  if (!(r.bc <= 0)) return sky_warnings(zenith_angle(90), zenith_angle(90), false, r);
  return warnings;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The program's own C++ core, as the zenicorr package calls it.";
  m.def("reduce_all", &reduce_all, py::arg("alpha1"), py::arg("alpha2"), py::arg("m1"),
        py::arg("m2"), py::arg("altitude"), py::arg("note_doubts"),
        "(z1, z2, sec1, sec2, bc, m0, m_bol, doubtful rows) of 1-D float64 arrays.");
  m.def("sky_warnings", &doubts_of, py::arg("alpha1"), py::arg("alpha2"), py::arg("m1"),
        py::arg("m2"), py::arg("altitude"),
        "The table mode's warnings for one observation, the angles as given.");
  m.def("airmass_all", &airmass_all, py::arg("z"), py::arg("model"),
        "The air mass of each zenith angle of a 1-D float64 array.");
  m.def("fit_path", &fit_path, py::arg("path"), py::arg("options"),
        "(rows, messages, ok, bad_option) of the fit mode on a file.");
  m.def("fit_arrays", &fit_arrays, py::arg("name_codes"), py::arg("names"), py::arg("filter_codes"),
        py::arg("filters"), py::arg("given"), py::arg("kind"), py::arg("m"), py::arg("merr"),
        py::arg("options"), py::arg("checked"),
        "(rows, messages, ok, bad_option) of the fit mode on a night as arrays, or None where "
        "the package is to look at the rows first.");
  m.def("fit_times", &fit_times, py::arg("name_codes"), py::arg("names"), py::arg("filter_codes"),
        py::arg("filters"), py::arg("times"), py::arg("time_header"), py::arg("modified"),
        py::arg("ra"), py::arg("dec"), py::arg("ra_header"), py::arg("dec_header"), py::arg("m"),
        py::arg("merr"), py::arg("options"),
        "(rows, messages, ok, bad_option) of the fit mode on a log of times as arrays.");
  m.def(
      "read_path", &read_path, py::arg("path"), py::arg("pairs"), py::arg("options"),
      "(observations, messages, ok, bad_option) of a file as the fit or the table mode reads it.");
  m.def("two_point_all", &two_point_all, py::arg("x1"), py::arg("x2"), py::arg("m1"), py::arg("m2"),
        "(bc, m0, m_bol) of the lines through two air masses given as such.");
  m.def("airmass_warnings", &airmass_doubts, py::arg("x1"), py::arg("x2"), py::arg("m1"),
        py::arg("m2"), "The table mode's warnings for a row of two air masses.");
  m.def(
      "role_of_header",
      [](const std::string& column) -> py::object {
        const std::optional<Role> role = role_of_header(column);
        if (!role) return py::none();
        return py::str(std::string(role_name(*role)));
      },
      py::arg("column"), "The role a header's column names, or None.");
  m.def(
      "role_names", [] { return role_names(); }, "The roles, as --columns names them.");
  m.attr("AIRMASS_MODELS") = py::tuple(py::cast(model_names()));
  m.attr("WARNINGS_SHOWN") = kWarningsShown;
  m.attr("RADIANS_PER_DEGREE") = kRadiansPerDegree;
}
