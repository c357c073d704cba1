#include "trig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// sin(j pi / 128) for j from 0 to 64, each correctly rounded (from a 60-digit computation):
// the cosines are the same read backwards.
constexpr double kSines[65] = {
    0x0.0p+0,
    0x1.92155f7a3667ep-6,
    0x1.91f65f10dd814p-5,
    0x1.2d52092ce19f6p-4,
    0x1.917a6bc29b42cp-4,
    0x1.f564e56a9730ep-4,
    0x1.2c8106e8e613ap-3,
    0x1.5e214448b3fc6p-3,
    0x1.8f8b83c69a60bp-3,
    0x1.c0b826a7e4f63p-3,
    0x1.f19f97b215f1bp-3,
    0x1.111d262b1f677p-2,
    0x1.294062ed59f06p-2,
    0x1.4135c94176601p-2,
    0x1.58f9a75ab1fddp-2,
    0x1.7088530fa459fp-2,
    0x1.87de2a6aea963p-2,
    0x1.9ef7943a8ed8ap-2,
    0x1.b5d1009e15cc0p-2,
    0x1.cc66e9931c45ep-2,
    0x1.e2b5d3806f63bp-2,
    0x1.f8ba4dbf89abap-2,
    0x1.073879922ffeep-1,
    0x1.11eb3541b4b23p-1,
    0x1.1c73b39ae68c8p-1,
    0x1.26d054cdd12dfp-1,
    0x1.30ff7fce17035p-1,
    0x1.3affa292050b9p-1,
    0x1.44cf325091dd6p-1,
    0x1.4e6cabbe3e5e9p-1,
    0x1.57d69348ceca0p-1,
    0x1.610b7551d2cdfp-1,
    0x1.6a09e667f3bcdp-1,
    0x1.72d0837efff96p-1,
    0x1.7b5df226aafafp-1,
    0x1.83b0e0bff976ep-1,
    0x1.8bc806b151741p-1,
    0x1.93a22499263fbp-1,
    0x1.9b3e047f38741p-1,
    0x1.a29a7a0462782p-1,
    0x1.a9b66290ea1a3p-1,
    0x1.b090a58150200p-1,
    0x1.b728345196e3ep-1,
    0x1.bd7c0ac6f952ap-1,
    0x1.c38b2f180bdb1p-1,
    0x1.c954b213411f5p-1,
    0x1.ced7af43cc773p-1,
    0x1.d4134d14dc93ap-1,
    0x1.d906bcf328d46p-1,
    0x1.ddb13b6ccc23cp-1,
    0x1.e212104f686e5p-1,
    0x1.e6288ec48e112p-1,
    0x1.e9f4156c62ddap-1,
    0x1.ed740e7684963p-1,
    0x1.f0a7efb9230d7p-1,
    0x1.f38f3ac64e589p-1,
    0x1.f6297cff75cb0p-1,
    0x1.f8764fa714ba9p-1,
    0x1.fa7557f08a517p-1,
    0x1.fc26470e19fd3p-1,
    0x1.fd88da3d12526p-1,
    0x1.fe9cdad01883ap-1,
    0x1.ff621e3796d7ep-1,
    0x1.ffd886084cd0dp-1,
    0x1.0000000000000p+0,
};

constexpr double kStep = 0x1.921fb54442d18p-6;  // pi/128, a 256th of a turn

// sin(n pi / 128) for n from 0 to 255, from the quarter above: a look-up with no branch, whose
// quadrant a branch would guess wrong three times in four on the hour angles of a night.
struct Circle {
  double s[256];
  constexpr Circle() : s() {
    for (int n = 0; n < 256; ++n) {
      const int j = n & 63, quadrant = n >> 6;
      const double v = quadrant % 2 == 0 ? kSines[j] : kSines[64 - j];
      s[n] = quadrant < 2 ? v : -v;
    }
  }
};
constexpr Circle kCircle;

// The sine and cosine of step k pi/128 + r, |r| <= pi/256: the step's from the table, r's by
// their series to r^7 and r^6, whose first terms left out are under 1e-20.
SinCos at_step(std::int64_t k, double r) {
  const unsigned n = static_cast<unsigned>(k) & 255;
  const double step_sin = kCircle.s[n], step_cos = kCircle.s[(n + 64) & 255];
  const double r2 = r * r;
  const double sin_r = r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040)));
  const double cos_r_less_1 = r2 * (-1.0 / 2 + r2 * (1.0 / 24 + r2 * (-1.0 / 720)));
  return {step_sin + (step_sin * cos_r_less_1 + step_cos * sin_r),
          step_cos + (step_cos * cos_r_less_1 - step_sin * sin_r)};
}

// atan(k/64) for k from 0 to 64, each correctly rounded.
constexpr double kAtans[65] = {
    0x0.0p+0,
    0x1.fff555bbb729bp-7,
    0x1.ffd55bba97625p-6,
    0x1.7fb818430da2ap-5,
    0x1.ff55bb72cfdeap-5,
    0x1.3f59f0e7c559dp-4,
    0x1.7ee182602f10fp-4,
    0x1.be39ebe6f07c3p-4,
    0x1.fd5ba9aac2f6ep-4,
    0x1.1e1fafb043727p-3,
    0x1.3d6eee8c6626cp-3,
    0x1.5c9811e3ec26ap-3,
    0x1.7b97b4bce5b02p-3,
    0x1.9a6a8e96c8626p-3,
    0x1.b90d7529260a2p-3,
    0x1.d77d5df205736p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.09dc597d86362p-2,
    0x1.18bf5a30bf178p-2,
    0x1.278372057ef46p-2,
    0x1.362773707ebccp-2,
    0x1.44aa436c2af0ap-2,
    0x1.530ad9951cd4ap-2,
    0x1.614840309cfe2p-2,
    0x1.6f61941e4def1p-2,
    0x1.7d5604b63b3f7p-2,
    0x1.8b24d394a1b25p-2,
    0x1.98cd5454d6b18p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.b3a911da65c6cp-2,
    0x1.c0db4c94ec9f0p-2,
    0x1.cde53432c1351p-2,
    0x1.dac670561bb4fp-2,
    0x1.e77eb7f175a34p-2,
    0x1.f40dd0b541418p-2,
    0x1.0039c73c1a40cp-1,
    0x1.0657e94db30d0p-1,
    0x1.0c6145b5b43dap-1,
    0x1.1255d9bfbd2a9p-1,
    0x1.1835a88be7c13p-1,
    0x1.1e00babdefeb4p-1,
    0x1.23b71e2cc9e6ap-1,
    0x1.2958e59308e31p-1,
    0x1.2ee628406cbcap-1,
    0x1.345f01cce37bbp-1,
    0x1.39c391cd4171ap-1,
    0x1.3f13fb89e96f4p-1,
    0x1.445065b795b56p-1,
    0x1.4978fa3269ee1p-1,
    0x1.4e8de5bb6ec04p-1,
    0x1.538f57b89061fp-1,
    0x1.587d81f732fbbp-1,
    0x1.5d58987169b18p-1,
    0x1.6220d115d7b8ep-1,
    0x1.66d663923e087p-1,
    0x1.6b798920b3d99p-1,
    0x1.700a7c5784634p-1,
    0x1.748978fba8e0fp-1,
    0x1.78f6bbd5d315ep-1,
    0x1.7d528289fa093p-1,
    0x1.819d0b7158a4dp-1,
    0x1.85d69576cc2c5p-1,
    0x1.89ff5ff57f1f8p-1,
    0x1.8e17aa99cc05ep-1,
    0x1.921fb54442d18p-1,
};

// atan(t) for 0 <= t <= 1: atan(k/64) + atan(u), u = (t - k/64) / (1 + t k/64) at most 1/128,
// whose series to the term of u^7 leaves out under 1e-19.
double atan_unit(double t) {
  const double k = std::floor(t * 64 + 0.5);
  const double c = k / 64;
  const double u = (t - c) / (1 + t * c);
  const double u2 = u * u;
  return kAtans[static_cast<int>(k)] + (u + u * u2 * (-1.0 / 3 + u2 * (1.0 / 5 + u2 * (-1.0 / 7))));
}

constexpr double kHalfPi = 0x1.921fb54442d18p+0;

}  // namespace

SinCos sin_cos_of_turns(double turns) {
  // Steps of a 256th of a turn are exact in binary: the remainder of a whole number of them
  // is too.
  const double steps = turns * 256;
  const double k = std::floor(steps + 0.5);
  return at_step(static_cast<std::int64_t>(k), (steps - k) * kStep);
}

double first_quadrant_angle(double y, double x) {
  // Without a branch, which would guess wrong on half the stars of a night: above 45 degrees
  // the angle is pi/2 less that of x over y.
  const double steep = y > x;
  return steep * kHalfPi + (1 - 2 * steep) * atan_unit(std::min(x, y) / std::max(x, y));
}
