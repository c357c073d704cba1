"""The expected figures of fit_test.cc's weighted cases, from exact rational weighted least
squares on the same doubles: run it and paste what it prints into the table there.

For a star: W = sum w, the weighted means, Sxx = sum w (x - mx)^2 and so on, slope Sxy / Sxx,
chi2 = sum w r^2, rms = sqrt(chi2 / W), and the errors scaled by chi2 / (n - 2), or not
scaled (--absolute-errors). For a night: the pooled slope sum Sxy / sum Sxx, its chi2 over
every star and n - stars - 1 degrees of freedom.
"""
from decimal import Decimal, getcontext, ROUND_HALF_EVEN
from fractions import Fraction

getcontext().prec = 80

# (name, x, y, w): the doubles of the C++ literals.
STARS = [
    ("errors_differ", [1.05, 1.3, 1.62, 2.01, 2.4], [5.312, 5.401, 5.487, 5.611, 5.702],
     [10000, 2500, 4444.444, 1111.111, 10000]),
    ("horizon", [10.2, 14.9, 22.5, 30.1, 37.7, 38.4], [7.91, 9.33, 11.62, 13.95, 16.21, 16.44],
     [4, 1, 0.25, 2, 9, 0.5]),
    ("tiny_weights", [1.1, 1.5, 1.9, 2.6], [12.001, 12.113, 12.198, 12.377],
     [1e-6, 3e-6, 2e-6, 5e-7]),
]
NIGHT = [
    ([1.1, 1.4, 1.9, 2.3], [6.02, 6.11, 6.27, 6.38], [100, 400, 100, 25]),
    ([1.2, 2.2], [8.51, 8.79], [50, 200]),
    ([1.05, 1.5, 2.5], [3.3, 3.41, 3.72], [1, 4, 9]),
]


def dec(q, root=False):
    d = Decimal(q.numerator) / Decimal(q.denominator)
    d = d.sqrt() if root else d
    return format(d.quantize(Decimal("0.000001"), rounding=ROUND_HALF_EVEN), "f")


def sums(xs, ys, ws):
    x, y, w = ([Fraction(v) for v in s] for s in (xs, ys, ws))
    big_w = sum(w)
    mx = sum(a * b for a, b in zip(w, x)) / big_w
    my = sum(a * b for a, b in zip(w, y)) / big_w
    sxx = sum(c * (a - mx) ** 2 for a, c in zip(x, w))
    sxy = sum(c * (a - mx) * (b - my) for a, b, c in zip(x, y, w))
    return x, y, w, big_w, mx, my, sxx, sxy


def row(x, y, w, big_w, mx, my, slope, scale2, sxx):
    chi2 = sum(c * (b - my - slope * (a - mx)) ** 2 for a, b, c in zip(x, y, w))
    return [dec(-slope), dec(my + slope * (1 - mx)), dec(my - slope * mx), dec(chi2 / big_w, True),
            dec(chi2), dec(scale2 / sxx, True), dec(scale2 * (1 / big_w + (1 - mx) ** 2 / sxx), True),
            dec(scale2 * (1 / big_w + mx ** 2 / sxx), True)]


print("// name: bc m0 mbol rms chi2 | scaled: bc_error m0_error mbol_error | absolute: the same")
for name, xs, ys, ws in STARS:
    x, y, w, big_w, mx, my, sxx, sxy = sums(xs, ys, ws)
    slope = sxy / sxx
    chi2 = sum(c * (b - my - slope * (a - mx)) ** 2 for a, b, c in zip(x, y, w))
    scaled = row(x, y, w, big_w, mx, my, slope, chi2 / (len(x) - 2), sxx)
    absolute = row(x, y, w, big_w, mx, my, slope, Fraction(1), sxx)
    print(name, scaled, absolute[5:])

stars = [sums(*s) for s in NIGHT]
total = sum(s[6] for s in stars)
slope = sum(s[7] for s in stars) / total
chi2 = sum(sum(c * (b - s[5] - slope * (a - s[4])) ** 2 for a, b, c in zip(s[0], s[1], s[2]))
           for s in stars)
dof = sum(len(s[0]) for s in stars) - len(stars) - 1
print("night: bc", dec(-slope), "chi2", dec(chi2), "bc_error scaled", dec(chi2 / dof / total, True),
      "absolute", dec(1 / total, True))
for s in stars:
    print("  star", row(s[0], s[1], s[2], s[3], s[4], s[5], slope, chi2 / dof, total))
