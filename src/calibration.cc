#include "calibration.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "fit.h"
#include "least_squares.h"
#include "to_fixed.h"

std::string_view term_name(int term) {
  static constexpr std::string_view kNames[kTerms] = {"zp", "k", "c", "k2"};
  return kNames[term];
}

double Transformation::offset(double airmass, double colour) const {
  return value[kZeroPoint] + value[kExtinction] * airmass + value[kColour] * colour +
         value[kSecondOrder] * airmass * colour;
}

namespace {

// A residual below this is the rounding of the figures, never a star's light: a night of
// standards that fit exactly has no outlier to find in its last bits.
constexpr double kRoundingFloor = 1e-9;

// A figure for a message: six decimals at most, no trailing zeros, no "-0".
std::string short_figure(double x) {
  char text[kFixedMax];
  std::string s(text, to_fixed(x, text));
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// "zp", "zp and k", "zp, k and c".
std::string term_list(const std::vector<int>& terms) {
  std::string s;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) s += i + 1 == terms.size() ? " and " : ", ";
    s += term_name(terms[i]);
  }
  return s;
}

// What each term multiplies in the equation.
std::string_view term_variable(int term) {
  static constexpr std::string_view kVariables[kTerms] = {"1", "X", "C", "X C"};
  return kVariables[term];
}

double term_factor(int term, const Standard& s) {
  switch (term) {
    case kZeroPoint:
      return 1;
    case kExtinction:
      return s.airmass;
    case kColour:
      return s.colour;
    default:
      return s.airmass * s.colour;
  }
}

// Why the fitted term `terms[j]` cannot be told from those before it, which give it as
// sum y_i of theirs for every standard fitted.
std::string inseparable(const std::vector<int>& terms, std::size_t j, const std::vector<double>& y,
                        const std::vector<const Standard*>& fitted) {
  const auto largest = [&](int term) {
    double most = 0;
    for (const Standard* s : fitted) most = std::fmax(most, std::fabs(term_factor(term, *s)));
    return most;
  };
  // The terms that take part: a coefficient whose column adds less than a millionth of the
  // dependent one's size is rounding, not part of the relation.
  const double size = largest(terms[j]);
  std::vector<int> with;
  std::vector<double> by;
  for (std::size_t i = 0; i < j; ++i) {
    if (std::fabs(y[i]) * largest(terms[i]) > 1e-6 * size) {
      with.push_back(terms[i]);
      by.push_back(y[i]);
    }
  }
  const int term = terms[j];
  std::string why = std::string(term_name(term)) + " cannot be separated from ";
  if (with.empty() || (with.size() == 1 && with[0] == kZeroPoint)) {
    const std::string v = short_figure(with.empty() ? 0 : by[0]);
    why += "zp: ";
    switch (term) {
      case kExtinction:
        return why + "every standard is at air mass " + v;
      case kColour:
        return why + "every standard has the colour " + v;
      default:
        return why + "X C is " + v + " for every standard";
    }
  }
  why += term_list(with) + ": for every standard, " + std::string(term_variable(term)) + " =";
  for (std::size_t i = 0; i < with.size(); ++i) {
    const std::string figure = short_figure(std::fabs(by[i]));
    if (i == 0) {
      why += by[i] < 0 ? " -" : " ";
    } else {
      why += by[i] < 0 ? " - " : " + ";
    }
    if (with[i] == kZeroPoint) {
      why += figure;
    } else {
      why += (figure == "1" ? "" : figure + " ") + std::string(term_variable(with[i]));
    }
  }
  return why;
}

}  // namespace

TransformationFit fit_transformation(const std::vector<Standard>& standards,
                                     const TransformationModel& model) {
  if (model.second_order && !model.colour) return {{}, "k2 needs the standards' colours"};
  Transformation t{};
  t.in_model[kZeroPoint] = t.in_model[kExtinction] = true;
  t.in_model[kColour] = model.colour;
  t.in_model[kSecondOrder] = model.second_order;
  std::vector<int> terms;
  for (int term = 0; term < kTerms; ++term) {
    t.fitted[term] = t.in_model[term] && !(term == kExtinction && model.extinction);
    if (t.fitted[term]) terms.push_back(term);
  }
  if (model.extinction) t.value[kExtinction] = *model.extinction;
  const std::size_t p = terms.size();
  const std::size_t count = standards.size();

  // The left side with a fixed k moved across: (m - std) - k X.
  std::vector<double> lhs(count), weight(count, 1);
  for (std::size_t i = 0; i < count; ++i) {
    const Standard& s = standards[i];
    lhs[i] = s.m - s.std;
    if (model.extinction) lhs[i] -= *model.extinction * s.airmass;
    if (model.weighted && s.use) {
      if (!(s.merr > 0)) return {{}, "a standard's magnitude error is not positive"};
      weight[i] = 1 / (s.merr * s.merr);
    }
  }

  std::vector<char> in(count);
  for (std::size_t i = 0; i < count; ++i) in[i] = standards[i].use;
  // The fit before the last round of clipping, to fall back on where that round leaves none.
  std::optional<Transformation> before;
  for (int round = 0;; ++round) {
    std::vector<const Standard*> fitted;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < count; ++i) {
      if (in[i]) {
        fitted.push_back(&standards[i]);
        index.push_back(i);
      }
    }
    const std::size_t n = fitted.size();
    if (before && n < p) return {before, {}};
    if (n == 0) return {{}, "no standard to fit"};
    if (n < p) {
      return {{},
              std::to_string(n) + (n == 1 ? " standard" : " standards") + " for the " +
                  std::to_string(p) + " terms " + term_list(terms)};
    }
    LeastSquares ls(n, p);
    for (std::size_t r = 0; r < n; ++r) {
      double a[kTerms];
      for (std::size_t j = 0; j < p; ++j) a[j] = term_factor(terms[j], *fitted[r]);
      ls.set_row(r, a, lhs[index[r]], weight[index[r]]);
    }
    const std::size_t dependent = ls.decompose();
    if (dependent < p) {
      if (before) return {before, {}};
      return {{}, inseparable(terms, dependent, ls.dependence(dependent), fitted)};
    }
    ls.solve();
    for (std::size_t j = 0; j < p; ++j) t.value[terms[j]] = ls.coefficients()[j];
    t.n = static_cast<long>(n);
    t.dof = static_cast<long>(n - p);
    t.chi2 = ls.chi2();
    t.scatter = t.dof > 0 ? std::sqrt(t.chi2 / static_cast<double>(t.dof)) : 0;
    t.has_errors = model.absolute_errors || t.dof > 0;
    const double scale = model.absolute_errors ? 1 : t.scatter * t.scatter;
    for (std::size_t j = 0; j < p; ++j) {
      for (std::size_t k = 0; k < p; ++k) {
        t.covariance[terms[j]][terms[k]] = t.has_errors ? scale * ls.covariance(j, k) : 0;
      }
    }
    for (int term = 0; term < kTerms; ++term) t.error[term] = std::sqrt(t.covariance[term][term]);
    double squares = 0;
    for (std::size_t r = 0; r < n; ++r) squares += ls.residual(r) * ls.residual(r);
    t.rms = std::sqrt(squares / static_cast<double>(n));
    t.residuals.assign(count, 0);
    t.used.assign(in.begin(), in.end());
    for (std::size_t i = 0; i < count; ++i) {
      if (!in[i]) {
        const Standard& s = standards[i];
        t.residuals[i] = lhs[i] - t.offset(s.airmass, s.colour) +
                         (model.extinction ? *model.extinction * s.airmass : 0);
      }
    }
    for (std::size_t r = 0; r < n; ++r) t.residuals[index[r]] = ls.residual(r);

    // Beyond `times` the scatter of the others: with chi2_(i) = chi2 - w r^2 / (1 - h), the
    // fit without standard i (Cook and Weisberg, Residuals and Influence in Regression, 1982,
    // chapter 2), which needs a degree of freedom left without it.
    const auto beyond = [&](double times) {
      std::vector<std::size_t> out;
      if (t.dof < 2) return out;
      for (std::size_t r = 0; r < n; ++r) {
        const double res = ls.residual(r), w = weight[index[r]];
        const double h = 1 - ls.leverage(r);
        if (!(h > 1e-12) || !(std::fabs(res) > kRoundingFloor)) continue;
        const double others = std::fmax(0, t.chi2 - w * res * res / h);
        const double s = std::sqrt(others / static_cast<double>(t.dof - 1));
        if (std::fabs(res) * std::sqrt(w) > times * s) out.push_back(r);
      }
      return out;
    };
    t.implausible.clear();
    for (std::size_t r : beyond(kImplausible)) t.implausible.push_back(index[r]);
    if (model.clip > 0 && round < kClipRounds) {
      const std::vector<std::size_t> out = beyond(model.clip);
      if (!out.empty()) {
        before = t;
        for (std::size_t r : out) in[index[r]] = 0;
        t.clipped += static_cast<long>(out.size());
        continue;
      }
    }
    return {t, {}};
  }
}

namespace {

// A figure's first-order change with the fitted terms of each filter (night.size() *
// kTerms of them) and with each observation's magnitude.
struct Gradient {
  std::vector<double> terms, own;

  Gradient(std::size_t filters, std::size_t observations)
      : terms(filters * kTerms), own(observations) {}
  void add(const Gradient& g, double scale) {
    for (std::size_t i = 0; i < terms.size(); ++i) terms[i] += scale * g.terms[i];
    for (std::size_t i = 0; i < own.size(); ++i) own[i] += scale * g.own[i];
  }
  double variance(const std::vector<FilterCalibration>& night,
                  const std::vector<ProgramObservation>& star) const {
    double v = 0;
    for (std::size_t f = 0; f < night.size(); ++f) {
      const double* g = &terms[f * kTerms];
      for (int j = 0; j < kTerms; ++j) {
        for (int k = 0; k < kTerms; ++k) v += g[j] * g[k] * night[f].fit.covariance[j][k];
      }
    }
    for (std::size_t o = 0; o < own.size(); ++o) v += own[o] * own[o] * star[o].merr * star[o].merr;
    return v;
  }
  // Whether every fit it draws on has errors to give: one without a degree of freedom left
  // has none.
  bool known(const std::vector<FilterCalibration>& night) const {
    for (std::size_t f = 0; f < night.size(); ++f) {
      for (int j = 0; j < kTerms; ++j) {
        if (terms[f * kTerms + j] != 0 && night[f].fit.fitted[j] && !night[f].fit.has_errors) {
          return false;
        }
      }
    }
    return true;
  }
};

// A figure with its gradient.
struct Figure {
  double value;
  Gradient change;
};

// One observation's equation solved for what it leaves: a = m - zp - k X, the standard
// magnitude before its colour, and b = c + k2 X, the colour's coefficient: std = a - b C.
struct Equation {
  Figure a, b;
};

Equation equation_of(std::size_t o, std::size_t f, const std::vector<ProgramObservation>& star,
                     const std::vector<FilterCalibration>& night) {
  const ProgramObservation& obs = star[o];
  const Transformation& t = night[f].fit;
  Equation e{{obs.m - t.value[kZeroPoint] - t.value[kExtinction] * obs.airmass,
              Gradient(night.size(), star.size())},
             {t.value[kColour] + t.value[kSecondOrder] * obs.airmass,
              Gradient(night.size(), star.size())}};
  e.a.change.own[o] = 1;
  e.a.change.terms[f * kTerms + kZeroPoint] = -1;
  e.a.change.terms[f * kTerms + kExtinction] = -obs.airmass;
  e.b.change.terms[f * kTerms + kColour] = 1;
  e.b.change.terms[f * kTerms + kSecondOrder] = obs.airmass;
  return e;
}

std::optional<std::size_t> filter_index(const std::vector<FilterCalibration>& night,
                                        std::string_view filter) {
  for (std::size_t f = 0; f < night.size(); ++f) {
    if (night[f].filter == filter) return f;
  }
  return std::nullopt;
}

// The star's observation in `filter` nearest to `when`, the first of equals.
std::optional<std::size_t> nearest(const std::vector<ProgramObservation>& star,
                                   std::string_view filter, double when) {
  std::optional<std::size_t> best;
  for (std::size_t o = 0; o < star.size(); ++o) {
    if (star[o].filter != filter) continue;
    if (!best || std::fabs(star[o].when - when) < std::fabs(star[*best].when - when)) best = o;
  }
  return best;
}

// One observation's standard magnitude and the colour it took, or why it has none.
struct Solved {
  Figure std, colour;
  bool has_colour;
  std::string why;
};

Solved solve_observation(std::size_t o, const std::vector<ProgramObservation>& star,
                         const std::vector<FilterCalibration>& night, const ColourIndex* index) {
  const ProgramObservation& obs = star[o];
  const Gradient none(night.size(), star.size());
  Solved s{{0, none}, {0, none}, false, {}};
  const std::optional<std::size_t> f = filter_index(night, obs.filter);
  if (!f) {
    s.why = "no transformation of " + obs.filter + ": no standard was fitted in it";
    return s;
  }
  const Equation e = equation_of(o, *f, star, night);
  if (!night[*f].fit.in_model[kColour]) {
    s.std = e.a;
    return s;
  }
  s.has_colour = true;
  if (obs.colour) {
    s.colour.value = *obs.colour;
  } else if (index) {
    const std::string name = index->first + "-" + index->second;
    std::size_t at[2];
    std::size_t filters[2];
    const std::string* colour_filters[2] = {&index->first, &index->second};
    for (int i = 0; i < 2; ++i) {
      const std::string& filter = *colour_filters[i];
      const std::optional<std::size_t> nearest_one =
          obs.filter == filter ? std::optional<std::size_t>(o) : nearest(star, filter, obs.when);
      if (!nearest_one) {
        s.why = "no " + filter + " observation of the star for its " + name + " colour";
        return s;
      }
      const std::optional<std::size_t> g = filter_index(night, filter);
      if (!g) {
        s.why = "no transformation of " + filter + " for the " + name + " colour";
        return s;
      }
      at[i] = *nearest_one;
      filters[i] = *g;
    }
    // m_i - std_i = zp_i + k_i X_i + b_i C with C = std_1 - std_2: std_i = a_i - b_i C, so
    // C = (a_1 - a_2) / (1 + b_1 - b_2).
    const Equation e1 = equation_of(at[0], filters[0], star, night);
    const Equation e2 = equation_of(at[1], filters[1], star, night);
    const double d = 1 + e1.b.value - e2.b.value;
    if (!(std::fabs(d) > 1e-8)) {
      s.why = "the " + index->first + " and " + index->second + " equations leave " + name +
              " undetermined (1 + b_" + index->first + " - b_" + index->second + " = 0)";
      return s;
    }
    const double c = (e1.a.value - e2.a.value) / d;
    s.colour.value = c;
    // dC = (da_1 - da_2 - C (db_1 - db_2)) / D.
    s.colour.change.add(e1.a.change, 1 / d);
    s.colour.change.add(e2.a.change, -1 / d);
    s.colour.change.add(e1.b.change, -c / d);
    s.colour.change.add(e2.b.change, c / d);
  } else {
    s.why = "no colour for " + obs.filter +
            "'s colour term: the star has none given, and no colour index names two filters";
    return s;
  }
  // std = a - b C: d std = da - C db - b dC.
  s.std.value = e.a.value - e.b.value * s.colour.value;
  s.std.change = e.a.change;
  s.std.change.add(e.b.change, -s.colour.value);
  s.std.change.add(s.colour.change, -e.b.value);
  return s;
}

}  // namespace

std::vector<StandardMagnitude> standard_magnitudes(const std::vector<ProgramObservation>& star,
                                                   const std::vector<FilterCalibration>& night,
                                                   const ColourIndex* colour) {
  std::vector<std::string> filters;
  for (const ProgramObservation& o : star) {
    bool seen = false;
    for (const std::string& f : filters) seen = seen || f == o.filter;
    if (!seen) filters.push_back(o.filter);
  }
  std::vector<StandardMagnitude> rows;
  for (const std::string& filter : filters) {
    StandardMagnitude row{filter, 0, 0, 0, false, false, 0, 0, {}};
    std::vector<std::size_t> mine;
    bool all_errors = true;
    for (std::size_t o = 0; o < star.size(); ++o) {
      if (star[o].filter != filter) continue;
      mine.push_back(o);
      all_errors = all_errors && star[o].merr > 0;
    }
    row.n = static_cast<long>(mine.size());
    double total = 0;
    for (std::size_t o : mine) total += all_errors ? 1 / (star[o].merr * star[o].merr) : 1;
    Figure std{0, Gradient(night.size(), star.size())};
    Figure colour_figure{0, Gradient(night.size(), star.size())};
    for (std::size_t o : mine) {
      const Solved s = solve_observation(o, star, night, colour);
      if (!s.why.empty()) {
        row.why = s.why;
        break;
      }
      const double w = (all_errors ? 1 / (star[o].merr * star[o].merr) : 1) / total;
      std.value += w * s.std.value;
      std.change.add(s.std.change, w);
      row.has_colour = s.has_colour;
      colour_figure.value += w * s.colour.value;
      colour_figure.change.add(s.colour.change, w);
    }
    if (row.why.empty()) {
      row.std = std.value;
      row.has_errors = std.change.known(night);
      row.std_error = std::sqrt(std.change.variance(night, star));
      if (row.has_colour) {
        row.colour = colour_figure.value;
        row.colour_error = std::sqrt(colour_figure.change.variance(night, star));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
