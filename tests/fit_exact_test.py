"""Every figure of the fit mode against exact rational least squares on the same doubles, to
the printed digit: random nights near the horizon under each air-mass model, one slope for
the night, the residuals, stars that fit exactly, and magnitudes whose squares overflow.

The air masses are recomputed here from each model's formula in the program's own order of
double operations, from the same C library's cosine, so that the oracle sums the very doubles
the program sums; everything after that is done in fractions.

Usage: fit_exact_test.py [EMULATOR] PATH/TO/zenicorr
"""
import decimal
import math
import os
import random
import sys
import unittest
from decimal import Decimal
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import program  # noqa: E402

decimal.getcontext().prec = 90
FACTOR = 3.14159 / 180  # the reduction's degree
EXACT = math.pi / 180  # the models' degree
COLUMNS = ("airmass_min", "airmass_max", "B.C.", "B.C._error", "m0", "m0_error", "m_bol",
           "m_bol_error", "rms")
MODELS = ("secant", "hardie", "young", "kasten-young")


def airmass(model, z):
    """The program's air mass of `z` degrees, operation for operation."""
    if model == "secant":
        return 1 / math.cos(FACTOR * z)
    if model == "hardie":
        secant = 1 / math.cos(EXACT * z)
        s = secant - 1
        return secant - 0.0018167 * s - 0.002875 * s * s - 0.0008083 * s * s * s
    if model == "young":
        c = math.cos(EXACT * z)
        return (1.002432 * c * c + 0.148386 * c + 0.0096467) / \
            (c * c * c + 0.149864 * c * c + 0.0102963 * c + 0.000303978)
    if model == "kasten-young":
        return 1 / (math.cos(EXACT * z) + 0.50572 * math.pow(96.07995 - z, -1.6364))
    raise ValueError(model)


def printed(exact, root=False):
    """How printf's "%f" prints the exact value (the square root of it where `root`), ties
    to even; None where it lies so near a tie that 90 digits cannot tell."""
    d = Decimal(exact.numerator) / Decimal(exact.denominator)
    if root:
        d = d.sqrt()
    scaled = d.scaleb(6)
    if abs(scaled - scaled.to_integral_value(rounding=decimal.ROUND_FLOOR) - Decimal("0.5")) \
            < Decimal("1e-40"):
        return None
    text = format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")
    if text == "-0.000000" and d == 0:
        text = "0.000000"
    return text


def two_point(x1, x2, m1, m2):
    """The table mode's line through two observations, in doubles as it draws it."""
    bc = (m2 - m1) / (x1 - x2)
    m0 = (x1 - 1) * bc + m1
    return bc, m0, m0 + bc


def fixed(x):
    """A double as the program prints it: its exact value to six decimals, ties to even (as
    Python's own formatting rounds), its sign kept."""
    return format(x, ".6f")


def moments(xs, ys):
    x = [Fraction(v) for v in xs]
    y = [Fraction(v) for v in ys]
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    sxx = sum((a - mx) ** 2 for a in x)
    sxy = sum((a - mx) * (b - my) for a, b in zip(x, y))
    syy = sum((b - my) ** 2 for b in y)
    return n, mx, my, sxx, sxy, syy


def line_row(xs, n, mx, my, slope, chi2, scale2, sxx):
    """The exact figures of a row for a line of `slope` through the star's means: each a
    (value, root) pair; the errors where `scale2` (the scatter's square) is given."""
    row = {"airmass_min": (Fraction(min(xs)), False), "airmass_max": (Fraction(max(xs)), False),
           "B.C.": (-slope, False), "m0": (my + slope * (1 - mx), False),
           "m_bol": (my - slope * mx, False), "rms": (chi2 / n, True)}
    if scale2 is not None:
        row["B.C._error"] = (scale2 / sxx, True)
        row["m0_error"] = (scale2 * (Fraction(1, n) + (1 - mx) ** 2 / sxx), True)
        row["m_bol_error"] = (scale2 * (Fraction(1, n) + mx ** 2 / sxx), True)
    return row


def star_row(xs, ys):
    n, mx, my, sxx, sxy, syy = moments(xs, ys)
    slope = sxy / sxx
    chi2 = sum((Fraction(b) - my - slope * (Fraction(a) - mx)) ** 2 for a, b in zip(xs, ys))
    row = line_row(xs, n, mx, my, slope, chi2, chi2 / (n - 2) if n > 2 else None, sxx)
    if n == 2:
        # The figures of the line through two points are the table mode's, to the bit.
        for column, value in zip(("B.C.", "m0", "m_bol"), two_point(xs[0], xs[1], ys[0], ys[1])):
            row[column] = (value, False)
    return row


def common_rows(stars):
    """{name: row} under the night's one slope, for stars {name: (xs, ys)}."""
    sums = {name: moments(xs, ys) for name, (xs, ys) in stars.items()}
    total = sum(s[3] for s in sums.values())
    slope = sum(s[4] for s in sums.values()) / total
    chi2 = {}
    for name, (xs, ys) in stars.items():
        _, mx, my, _, _, _ = sums[name]
        chi2[name] = sum((Fraction(b) - my - slope * (Fraction(a) - mx)) ** 2
                         for a, b in zip(xs, ys))
    dof = sum(s[0] for s in sums.values()) - len(stars) - 1
    scale2 = sum(chi2.values()) / dof if dof > 0 else None
    return {name: line_row(stars[name][0], n, mx, my, slope, chi2[name], scale2, total)
            for name, (n, mx, my, sxx, sxy, syy) in sums.items()}


def table(text):
    lines = text.splitlines()
    names = lines[0].split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[1:]]


def night_near_the_horizon(rng, model, stars, least, most, low):
    """Stars at random zenith angles from `low` to 89.9 degrees, their magnitudes on lines in
    the model's air mass with a scatter from none to 0.05, in random order:
    ({name: (alphas, ms)}, lines). A line that fits well across a wide range of air masses is
    where a residual sum taken as a difference of sums loses its digits."""
    night, lines = {}, []
    for k in range(stars):
        name = f"S{k}"
        zero, bc = rng.uniform(-12, 22), rng.uniform(-0.5, -0.02)
        noise = rng.choice((0, 1e-6, 1e-5, 1e-4, 0.003, 0.05))
        start = rng.choice((low, 75, 84.2, 88))
        alphas, ms = [], []
        for _ in range(rng.randint(least, most)):
            # Where a model gives no air mass (Hardie's cubic turns negative short of the
            # horizon) the observation is an error for its line: the night keeps to the rest.
            alpha = f"{rng.uniform(start, 89.9):.{rng.randint(1, 5)}f}"
            while airmass(model, float(alpha)) <= 0 or (
                    len(alphas) == 1 and float(alpha) == float(alphas[0])):
                alpha = f"{rng.uniform(start, 89.9):.{rng.randint(1, 5)}f}"
            m = zero + bc * airmass(model, float(alpha)) + rng.gauss(0, noise)
            alphas.append(alpha)
            ms.append(f"{m:.{rng.randint(3, 9)}f}")
        night[name] = (alphas, ms)
        lines += [f"{name} {a} {m}" for a, m in zip(alphas, ms)]
    rng.shuffle(lines)
    return night, lines


class Exact(unittest.TestCase):
    def fit(self, args, lines, status=0):
        result = program.run(("\n".join(lines) + "\n").encode(), ["--fit"] + args, timeout=120)
        self.assertEqual(result.returncode, status, result.stderr)
        return table(result.stdout.decode())

    def check_row(self, row, wanted, what):
        for column in COLUMNS:
            if column not in wanted:
                self.assertEqual(row[column], "", f"{what} {column}")
                continue
            value, root = wanted[column]
            expected = fixed(value) if isinstance(value, float) else printed(value, root)
            if expected is not None:
                self.assertEqual(row[column], expected, f"{what} {column}")

    def stars_of(self, model, night, lines):
        order = list(dict.fromkeys(line.split()[0] for line in lines))
        return {name: ([airmass(model, float(a)) for a in night[name][0]],
                       [float(m) for m in night[name][1]]) for name in order}

    def test_random_nights_near_the_horizon_under_every_model(self):
        # Hardie's cubic is warned of beyond 85 degrees and still fitted where it gives an air
        # mass, though it turns away from the atmosphere there.
        rng = random.Random(27)
        for model in MODELS:
            for night_number in range(12):
                with self.subTest(model=model, night=night_number):
                    night, lines = night_near_the_horizon(rng, model, rng.randint(3, 25), 2, 9, 0)
                    rows = self.fit([f"--airmass={model}"], lines)
                    stars = self.stars_of(model, night, lines)
                    self.assertEqual([r["name"] for r in rows], list(stars))
                    for row in rows:
                        xs, ys = stars[row["name"]]
                        self.assertEqual(row["n"], str(len(xs)))
                        self.check_row(row, star_row(xs, ys), f"{model} {row['name']}")

    def test_random_nights_with_one_slope_near_the_horizon(self):
        rng = random.Random(2727)
        for model in MODELS:
            for night_number in range(8):
                with self.subTest(model=model, night=night_number):
                    night, lines = night_near_the_horizon(rng, model, rng.randint(2, 20), 1, 8, 60)
                    rows = self.fit(["--common", f"--airmass={model}"], lines)
                    stars = self.stars_of(model, night, lines)
                    wanted = common_rows(stars)
                    self.assertEqual([r["name"] for r in rows], list(stars))
                    for row in rows:
                        self.check_row(row, wanted[row["name"]], f"{model} {row['name']}")

    def test_residuals_near_the_horizon(self):
        rng = random.Random(72)
        for model in MODELS:
            with self.subTest(model=model):
                night, lines = night_near_the_horizon(rng, model, 8, 3, 9, 75)
                result = program.run(("\n".join(lines) + "\n").encode(),
                                     ["--fit", "--residuals", f"--airmass={model}"])
                rows = table(result.stdout.decode())
                self.assertEqual(len(rows), len(lines))
                stars = self.stars_of(model, night, lines)
                for row, line in zip(rows, lines):
                    name, alpha, m = line.split()
                    xs, ys = stars[name]
                    _, mx, my, sxx, sxy, _ = moments(xs, ys)
                    x = Fraction(airmass(model, float(alpha)))
                    fitted = my + sxy / sxx * (x - mx)
                    for column, value in (("fitted", fitted), ("residual", Fraction(float(m)) -
                                                              fitted)):
                        expected = printed(value)
                        if expected is not None:
                            self.assertEqual(row[column], expected, f"{model} {line} {column}")

    def test_stars_the_line_fits_exactly(self):
        # The residuals' sum is 0: the errors and rms are 0, never nan or a rounding's noise.
        cases = [
            ["a 20 5.7", "a 20 5.7", "a 50 5.9"],
            ["b 10 3", "b 40 3", "b 70 3", "b 80 3"],
            ["c 0 1", "c 0 1", "c 0 1", "c 60 1.5"],
        ]
        for lines in cases:
            for args in ([], ["--common"]):
                with self.subTest(lines=lines, args=args):
                    rows = self.fit(args, lines)
                    for column in ("B.C._error", "m0_error", "m_bol_error", "rms"):
                        self.assertEqual(rows[0][column], "0.000000", column)
                    stars = self.stars_of("secant", {lines[0][0]: (
                        [line.split()[1] for line in lines], [line.split()[2] for line in lines])},
                        lines)
                    self.check_row(rows[0], star_row(*stars[lines[0][0]]), lines[0][0])

    def test_large_magnitudes_keep_their_errors(self):
        # Below 1e150 the squares of the magnitudes' spread do not overflow: the figures are
        # exact, their digits those a double can show.
        lines = ["V 30 1e149", "V 60 -1e149", "V 45 1e149", "V 50 3e148"]
        row = self.fit([], lines)[0]
        stars = self.stars_of("secant", {"V": ([line.split()[1] for line in lines],
                                               [line.split()[2] for line in lines])}, lines)
        for column, (value, root) in star_row(*stars["V"]).items():
            exact = Decimal(value.numerator) / Decimal(value.denominator)
            exact = float(exact.sqrt() if root else exact)
            if abs(exact) < 2**33:
                self.assertEqual(row[column], printed(value, root), column)
            else:
                self.assertLessEqual(abs(float(row[column]) - exact), 2 * math.ulp(exact), column)

    def test_overflowing_magnitudes_are_never_a_confident_zero(self):
        for magnitude in ("1e200", "1e308"):
            for args in ([], ["--common"]):
                with self.subTest(magnitude=magnitude, args=args):
                    lines = [f"V 30 {magnitude}", f"V 60 -{magnitude}", f"V 45 {magnitude}"]
                    row = self.fit(args, lines)[0]
                    for column in ("B.C._error", "m0_error", "m_bol_error", "rms"):
                        self.assertIn(row[column], ("nan", "inf"), column)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
