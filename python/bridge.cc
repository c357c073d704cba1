// The Python module's one door into the program's core, `zenicorr._core`: every call from
// Python into the C++ code passes here, so that the figures are the program's own. The
// package around it (python/zenicorr) checks and broadcasts the arguments; what reaches here
// is one-dimensional, C-contiguous float64, of equal lengths.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airmass.h"
#include "record_loop.h"
#include "reduction.h"
#include "sky_check.h"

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
  m.attr("AIRMASS_MODELS") = py::tuple(py::cast(model_names()));
  m.attr("WARNINGS_SHOWN") = kWarningsShown;
  m.attr("RADIANS_PER_DEGREE") = kRadiansPerDegree;
}
