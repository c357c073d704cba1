// The sine, cosine and arctangent that the altitude of a timed observation takes a million
// times a night: polynomials on a reduced argument, within three units in the last place of
// the correctly rounded values, the same bytes on every platform, and at a fraction of the
// cost of the C library's general functions, whose care for arguments of any size the sky
// does not need.
#ifndef ZENICORR_TRIG_H_
#define ZENICORR_TRIG_H_

struct SinCos {
  double sin, cos;
};

// The sine and cosine of `turns` whole turns (1 is 2 pi radians), for |turns| < 2^20.
SinCos sin_cos_of_turns(double turns);

// The angle, in radians from 0 to pi/2, of a direction `y` up from `x` across, both at
// least 0 and not both 0: atan2(y, x) on the first quadrant.
double first_quadrant_angle(double y, double x);

#endif  // ZENICORR_TRIG_H_
