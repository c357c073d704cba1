// A night's calibration: the transformation from instrumental to standard magnitudes, fitted
// filter by filter over the standard stars, and applied to the other stars.
//
//   m - std = zp + k X + c C + k2 X C
//
// with m the instrumental magnitude, std the catalogue magnitude, X the air mass and C the
// catalogue colour (Hardie 1962, in Hiltner (ed.), Astronomical Techniques, chapter 8; Harris,
// Fitzgerald and Reed 1981, PASP 93, 507). An instrumental magnitude grows fainter with the
// air mass, so k > 0 on a normal night, the sign astronomers give the extinction coefficient.
#ifndef ZENICORR_CALIBRATION_H_
#define ZENICORR_CALIBRATION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The terms, in the order they are fitted: a term that the ones before it explain is the one
// named as inseparable from them.
enum Term { kZeroPoint, kExtinction, kColour, kSecondOrder, kTerms };

// "zp", "k", "c", "k2", as the rows' columns are headed.
std::string_view term_name(int term);

// One observation of a standard star.
struct Standard {
  double m;           // instrumental magnitude
  double std;         // catalogue magnitude in the observation's filter
  double airmass;     // X
  double colour = 0;  // catalogue colour C, read where the model has a colour term
  double merr = 0;    // the standard error of m, read where the fit is weighted
  bool use = true;    // false: kept out of the fit (its residual is still given)
};

struct TransformationModel {
  bool colour = true;         // the c term: false for standards without colours
  bool second_order = false;  // the k2 X C term; it needs `colour`
  std::optional<double> extinction = std::nullopt;  // k held at this value, the others fitted
  bool weighted = false;                            // by 1 / merr^2
  // The standard errors from the magnitude errors as given, not scaled by sqrt(chi2 / dof).
  bool absolute_errors = false;
  // Leave out, round after round (kClipRounds at most), the standards beyond `clip` times the
  // scatter of the others; 0: none. A round that would leave no fit is not taken.
  double clip = 0;
};

// Past this many times the scatter, a standard's residual is implausible.
constexpr double kImplausible = 5;

struct Transformation {
  bool in_model[kTerms];  // the terms of the model
  bool fitted[kTerms];    // those fitted: k held fixed is in the model but not fitted
  double value[kTerms];   // 0 for a term outside the model
  // The standard errors and covariance of the fitted terms (0 for the others), from the
  // unit-weight covariance scaled by chi2 / dof, or as it is with absolute errors.
  bool has_errors;  // false where no degree of freedom is left to scale by
  double error[kTerms];
  double covariance[kTerms][kTerms];

  long n;          // the standards fitted
  long clipped;    // those left out by clipping
  long dof;        // n - fitted terms
  double rms;      // of the residuals, sqrt(sum r^2 / n), in magnitudes
  double chi2;     // sum w r^2
  double scatter;  // sqrt(chi2 / dof) (0 without a degree of freedom): a unit weight's error

  // For each standard given, in order: its residual (m - std) - fitted, whether the fit used
  // it (false for those not to be used and those clipped).
  std::vector<double> residuals;
  std::vector<char> used;
  // The standards fitted whose residual is beyond kImplausible times the scatter of the
  // others (the fit without them): a single bad standard among fewer than 25 + terms could
  // never stand 5 times the scatter it inflates itself (r_i^2 <= chi2).
  std::vector<std::size_t> implausible;

  // zp + k X + c C + k2 X C.
  double offset(double airmass, double colour) const;
};

// A transformation, or why the standards cannot give one.
struct TransformationFit {
  std::optional<Transformation> fit;
  std::string why;  // set when there is no fit
};

// The transformation of one filter over its standards.
TransformationFit fit_transformation(const std::vector<Standard>& standards,
                                     const TransformationModel& model);

// The stars that are not standards.

struct FilterCalibration {
  std::string filter;
  Transformation fit;
};

// A colour index by its filters as the filter column names them: C = std(first) -
// std(second), as B-V is B's magnitude less V's.
struct ColourIndex {
  std::string first, second;
};

// One observation of a star that is not a standard.
struct ProgramObservation {
  std::string filter;
  double m;
  double airmass;
  double merr = 0;                              // 0: not given
  std::optional<double> colour = std::nullopt;  // the star's colour, where the file gives it
  double when = 0;  // its time, or its place among the star's observations
};

// A star's standard magnitude in one filter, over its observations in that filter.
struct StandardMagnitude {
  std::string filter;
  long n;  // its observations in the filter
  double std, std_error;
  // Whether the errors are known: false where a fit it draws on left no degree of freedom to
  // scale its covariance by (the magnitudes' own errors are still in std_error then).
  bool has_errors;
  bool has_colour;  // whether a colour entered (false where the filter's fit has no c term)
  double colour, colour_error;
  std::string why;  // set when there are no figures: what is missing
};

// The standard magnitudes of one star, a row for each of its filters in the order first seen.
// Each observation's colour is its own where given; otherwise, with `colour`, the one solved
// with the star's observations nearest in `when` in the colour's two filters, from the two
// filters' equations together. With more observations in a filter, the figures are their
// mean, weighted by 1 / merr^2 where each has an error. The errors propagate the fits'
// covariances (the filters' fits are independent) and the magnitudes' own errors, to first
// order.
std::vector<StandardMagnitude> standard_magnitudes(const std::vector<ProgramObservation>& star,
                                                   const std::vector<FilterCalibration>& night,
                                                   const ColourIndex* colour);

#endif  // ZENICORR_CALIBRATION_H_
