"""The reduction computed again in Python, independently of the module: the same fixed
sequence of IEEE double operations, with math.cos from the same C library, so that its
figures must equal the module's bit for bit; and the same formula in exact rational
arithmetic, for a bound on each rounding."""
import math
from fractions import Fraction

# Degrees to radians from the five-decimal pi of the method's source.
RADIANS_PER_DEGREE = 3.14159 / 180


def cos(x):
    """The C library's cosine, which math.cos is, NaN for an infinity where math.cos raises."""
    return math.cos(x) if math.isfinite(x) else math.nan


def divide(a, b):
    """a / b as IEEE divides, where Python raises for a zero divisor."""
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a) or math.isnan(b):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1, b)


def secant(alpha):
    return divide(1, cos(RADIANS_PER_DEGREE * alpha))


def reduce(alpha1, alpha2, m1, m2):
    """(sec1, sec2, bc, m0, m_bol) of two observations, zenith angles in degrees."""
    sec1 = secant(alpha1)
    sec2 = secant(alpha2)
    bc = divide(m2 - m1, sec1 - sec2)
    m0 = (sec1 - 1) * bc + m1
    return sec1, sec2, bc, m0, m0 + bc


def exact_line(sec1, sec2, m1, m2):
    """bc, m0 and m_bol of the secants and magnitudes given, exactly, as Fractions."""
    s1, s2, a, b = (Fraction(x) for x in (sec1, sec2, m1, m2))
    bc = (b - a) / (s1 - s2)
    m0 = (s1 - 1) * bc + a
    return bc, m0, m0 + bc


def same(x, y):
    """Whether two doubles are the same number bit for bit (any NaN the same NaN)."""
    if math.isnan(x) or math.isnan(y):
        return math.isnan(x) and math.isnan(y)
    return x.hex() == y.hex()
