"""End-to-end figures of the fit mode against exact arithmetic: random nights recomputed in
rationals from the same doubles, two-observation stars against the table mode, a known line
with known scatter against the textbook formulas, ill-conditioned stars, each air-mass model
against its published formula at high precision, and the messages and statuses.

Usage: fit_test.py [EMULATOR] PATH/TO/zenicorr
"""
import decimal
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import program  # noqa: E402

FIT_HEADER = ("name\tn\tairmass_min\tairmass_max\tB.C.\tB.C._error\tm0\tm0_error\tm_bol\t"
              "m_bol_error\trms\tdof")
RESIDUALS_HEADER = "name\tline\talpha\tairmass\tm\tfitted\tresidual"
PRECISION = 80
decimal.getcontext().prec = PRECISION
# The degree of the reduction, whose secant the default air mass is.
FACTOR = 3.14159 / 180


def run(args, data=b""):
    return program.run(data, args, timeout=120)


def secant(alpha):
    """The program's secant of `alpha` degrees: the same double, from the same cosine."""
    return 1 / math.cos(FACTOR * alpha)


def decimal_of(q):
    return Decimal(q.numerator) / Decimal(q.denominator)


class Exact:
    """A figure known exactly, as a rational, or as the square root of one."""

    def __init__(self, value, root=False):
        self.value = value
        self.root = root

    def decimal(self):
        d = decimal_of(self.value)
        return d.sqrt() if self.root else d


def check_printed(test, printed, exact, what):
    """`printed` must be the exact value to six decimals, unless that lies within 1e-9 of a
    rounding boundary (or of 0, where only the sign could differ); returns whether it was
    checked."""
    d = exact.decimal()
    scaled = d * 10**6
    nearest_half = (scaled - Decimal("0.5")).to_integral_value(rounding=decimal.ROUND_HALF_EVEN)
    if abs(scaled - nearest_half - Decimal("0.5")) < Decimal("0.001") or abs(d) < Decimal("1e-9"):
        return False
    wanted = format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")
    test.assertEqual(printed, wanted, what)
    return True


def exact_star(xs, ys):
    """The least-squares line of one star, from the doubles themselves, in rationals."""
    x = [Fraction(v) for v in xs]
    y = [Fraction(v) for v in ys]
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    sxx = sum((a - mx) ** 2 for a in x)
    sxy = sum((a - mx) * (b - my) for a, b in zip(x, y))
    syy = sum((b - my) ** 2 for b in y)
    return n, mx, my, sxx, sxy, syy


def exact_line(xs, n, mx, my, slope, ssr, s2, sxx):
    """The figures of a star's row for a line of `slope` through its means: its residuals'
    sum of squares `ssr`, and the errors for a scatter s2 about a slope known from `sxx`, where
    s2 is not None."""
    row = {
        "airmass_min": Exact(Fraction(min(xs))),
        "airmass_max": Exact(Fraction(max(xs))),
        "B.C.": Exact(-slope),
        "m0": Exact(my + slope * (1 - mx)),
        "m_bol": Exact(my - slope * mx),
        "rms": Exact(ssr / n, root=True),
    }
    if s2 is not None:
        row["B.C._error"] = Exact(s2 / sxx, root=True)
        row["m0_error"] = Exact(s2 * (Fraction(1, n) + (1 - mx) ** 2 / sxx), root=True)
        row["m_bol_error"] = Exact(s2 * (Fraction(1, n) + mx**2 / sxx), root=True)
    return row


def exact_row(xs, ys):
    """The figures of a star's own row, those that are not computed left out."""
    n, mx, my, sxx, sxy, syy = exact_star(xs, ys)
    slope = sxy / sxx
    ssr = syy - slope * sxy
    return exact_line(xs, n, mx, my, slope, ssr, ssr / (n - 2) if n > 2 else None, sxx)


def exact_common_rows(stars):
    """The rows of --common for stars {name: (xs, ys)}, in rationals."""
    sums = {name: exact_star(xs, ys) for name, (xs, ys) in stars.items()}
    total_sxx = sum(s[3] for s in sums.values())
    slope = sum(s[4] for s in sums.values()) / total_sxx
    observations = sum(s[0] for s in sums.values())
    dof = observations - len(stars) - 1
    ssr_of = {name: s[5] - 2 * slope * s[4] + slope**2 * s[3] for name, s in sums.items()}
    s2 = sum(ssr_of.values()) / dof if dof > 0 else None
    return {name: exact_line(stars[name][0], n, mx, my, slope, ssr_of[name], s2, total_sxx)
            for name, (n, mx, my, sxx, sxy, syy) in sums.items()}


def table_of(text, header=FIT_HEADER):
    lines = text.splitlines()
    assert lines[0] == header, lines[0]
    names = header.split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[1:]]


def random_night(rng, stars, most=8, least=3):
    """Observations of `stars` stars at random zenith angles, linear in the air mass with a
    scatter, as text lines in a random order: ({name: (angles, magnitudes)}, lines)."""
    night, lines = {}, []
    for k in range(stars):
        name = f"HD{100000 + k}"
        zero, bc = rng.uniform(3, 21), rng.uniform(-0.4, -0.05)
        angles, mags = [], []
        for _ in range(rng.randint(least, most)):
            alpha = f"{rng.uniform(0, 75):.{rng.randint(0, 4)}f}"
            m = f"{zero + bc * secant(float(alpha)) + rng.gauss(0, 0.01):.{rng.randint(2, 5)}f}"
            angles.append(alpha)
            mags.append(m)
        night[name] = (angles, mags)
        lines += [f"{name} {a} {m}" for a, m in zip(angles, mags)]
    rng.shuffle(lines)
    return night, lines


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        """Writes the file `name` in the test's folder, and returns its name there: a
        WebAssembly module sees the folder it runs in, and nothing above it."""
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)
        return name

    def run_here(self, args, data=b""):
        return program.run(data, args, timeout=120, cwd=self.dir)

    def fit(self, args, text, status=0):
        result = self.run_here(["--fit"] + args + [self.write("night.txt", text)])
        self.assertEqual(result.returncode, status, result.stderr)
        return result


class Exactness(Folder):
    def check_rows(self, rows, wanted):
        checked = skipped = 0
        self.assertEqual([r["name"] for r in rows], list(wanted))
        for row in rows:
            for column, exact in wanted[row["name"]].items():
                if check_printed(self, row[column], exact, f"{row['name']} {column}"):
                    checked += 1
                else:
                    skipped += 1
            for column in ("B.C._error", "m0_error", "m_bol_error"):
                if column not in wanted[row["name"]]:
                    self.assertEqual(row[column], "", f"{row['name']} {column}")
        self.assertGreater(checked, 20 * (skipped + 1))

    def test_random_nights_equal_the_exact_least_squares(self):
        rng = random.Random(22)
        for night_number in range(6):
            with self.subTest(night=night_number):
                night, lines = random_night(rng, rng.randint(5, 40))
                result = self.fit([], "name alpha m\n" + "\n".join(lines) + "\n")
                rows = table_of(result.stdout.decode())
                order = list(dict.fromkeys(line.split()[0] for line in lines))
                wanted = {}
                for name in order:
                    angles, mags = night[name]
                    xs = [secant(float(a)) for a in angles]
                    wanted[name] = exact_row(xs, [float(m) for m in mags])
                self.check_rows(rows, wanted)
                for row in rows:
                    self.assertEqual(int(row["n"]), len(night[row["name"]][0]))

    def test_random_nights_with_one_slope_equal_the_exact_pooled_least_squares(self):
        rng = random.Random(2222)
        for night_number in range(6):
            with self.subTest(night=night_number):
                night, lines = random_night(rng, rng.randint(3, 30), least=1)
                result = self.fit(["--common"], "\n".join(lines) + "\n")
                rows = table_of(result.stdout.decode())
                order = list(dict.fromkeys(line.split()[0] for line in lines))
                stars = {name: ([secant(float(a)) for a in night[name][0]],
                                [float(m) for m in night[name][1]]) for name in order}
                self.check_rows(rows, exact_common_rows(stars))
                self.assertEqual(len({row["B.C."] for row in rows}), 1)

    def test_one_slope_with_no_degree_of_freedom_left_gives_no_errors(self):
        # One star seen twice, or with another seen once: the night's slope takes every
        # degree of freedom, the figures are still the exact pooled ones, and no error is given.
        for lines in (["A 30 5", "A 60 5.3"], ["A 12.5 6.301", "A 55.25 6.412", "B 40 7.5"]):
            with self.subTest(lines=lines):
                rows = table_of(self.fit(["--common"], "\n".join(lines) + "\n").stdout.decode())
                stars = {}
                for line in lines:
                    name, alpha, m = line.split()
                    xs, ys = stars.setdefault(name, ([], []))
                    xs.append(secant(float(alpha)))
                    ys.append(float(m))
                wanted = exact_common_rows(stars)
                self.assertEqual([row["name"] for row in rows], list(wanted))
                checked = 0
                for row in rows:
                    for column, exact in wanted[row["name"]].items():
                        checked += check_printed(self, row[column], exact,
                                                 f"{row['name']} {column}")
                    for column in ("B.C._error", "m0_error", "m_bol_error"):
                        self.assertEqual(row[column], "", f"{row['name']} {column}")
                self.assertGreaterEqual(checked, 5 * len(rows))

    def test_residuals_are_the_observations_less_the_exact_line(self):
        rng = random.Random(7)
        night, lines = random_night(rng, 6)
        numbered = [f"{line}\n" for line in lines]
        result = self.fit(["--residuals"], "".join(numbered))
        rows = table_of(result.stdout.decode(), RESIDUALS_HEADER)
        self.assertEqual(len(rows), len(lines))
        for row, line in zip(rows, lines):
            name, alpha, m = line.split()
            angles, mags = night[name]
            xs = [secant(float(a)) for a in angles]
            fit = exact_row(xs, [float(v) for v in mags])
            x = Fraction(secant(float(alpha)))
            fitted = fit["m_bol"].value - fit["B.C."].value * x
            self.assertEqual(row["name"], name)
            self.assertEqual(int(row["line"]), lines.index(line) + 1)
            check_printed(self, row["alpha"], Exact(Fraction(float(alpha))), "alpha")
            check_printed(self, row["airmass"], Exact(x), "airmass")
            check_printed(self, row["fitted"], Exact(fitted), "fitted")
            check_printed(self, row["residual"], Exact(Fraction(float(m)) - fitted), "residual")

    def test_ill_conditioned_stars_keep_their_digits(self):
        # Air masses some 1e-6 apart near 1.15 and magnitudes near 25: the raw sums of
        # squares would lose the line entirely, as the same doubles summed naively show.
        rng = random.Random(25)
        stars, lines = {}, []
        for k in range(8):
            name = f"faint{k}"
            base = 30 + rng.uniform(-1, 1)
            angles = [f"{base + 0.00009 * i:.6f}" for i in range(rng.randint(3, 7))]
            mags = [f"{25 + 0.0001 * i + rng.gauss(0, 0.00002):.7f}" for i in range(len(angles))]
            stars[name] = ([secant(float(a)) for a in angles], [float(m) for m in mags])
            lines += [f"{name} {a} {m}" for a, m in zip(angles, mags)]
        result = self.fit([], "\n".join(lines) + "\n")
        rows = table_of(result.stdout.decode())
        wanted = {name: exact_row(*stars[name]) for name in stars}
        self.check_rows(rows, wanted)

        naive_wrong = 0
        for name, (xs, ys) in stars.items():
            n = len(xs)
            sx, sy = sum(xs), sum(ys)
            sxx = sum(x * x for x in xs) - sx * sx / n
            sxy = sum(x * y for x, y in zip(xs, ys)) - sx * sy / n
            naive = -sxy / sxx if sxx else math.inf
            exact = wanted[name]["B.C."].decimal()
            naive_wrong += abs(Decimal(naive) - exact) > Decimal("0.000001")
        self.assertGreater(naive_wrong, 0)


class TwoObservations(Folder):
    def test_two_observations_give_the_table_modes_figures(self):
        rng = random.Random(2)
        pairs, table, fit = [], [], []
        for k in range(300):
            alpha1, alpha2 = (f"{rng.uniform(0, 80):.{rng.randint(0, 6)}f}" for _ in range(2))
            m1, m2 = (f"{rng.uniform(-2, 25):.{rng.randint(0, 6)}f}" for _ in range(2))
            if alpha1 == alpha2:
                continue
            pairs.append(f"s{k}")
            table.append(f"s{k} {alpha1} {alpha2} {m1} {m2}")
            # Half as one line in the table's form, half as two lines, not next to each other.
            if k % 2:
                fit.append(f"s{k} {alpha1} {alpha2} {m1} {m2}")
            else:
                fit.insert(rng.randint(0, len(fit)), f"s{k} {alpha1} {m1}")
                fit.append(f"s{k} {alpha2} {m2}")
        table_rows = {row["name"]: row for row in table_of(
            self.run_here(["--table", self.write("table.txt", "\n".join(table) + "\n")])
            .stdout.decode(),
            "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol")}
        rows = {row["name"]: row for row in table_of(self.fit([], "\n".join(fit) + "\n")
                                                     .stdout.decode())}
        self.assertEqual(len(rows), len(pairs))
        for name in pairs:
            for column in ("B.C.", "m0", "m_bol"):
                self.assertEqual(rows[name][column], table_rows[name][column], f"{name} {column}")
            self.assertEqual(rows[name]["rms"], "0.000000")
            for column in ("B.C._error", "m0_error", "m_bol_error"):
                self.assertEqual(rows[name][column], "")


class KnownScatter(Folder):
    def test_errors_equal_the_textbook_formulas(self):
        # m = 20 + 0.3 X with residuals +0.1 -0.1 -0.1 +0.1 at X = 1, 2, 3, 4, which sum to 0
        # and are orthogonal to X: the line is m = 20 + 0.3 X itself, SSR = 0.04 with 2 degrees
        # of freedom, Sxx = 5 about the mean X = 2.5. The secants of the angles are those air
        # masses to some 1e-6 (sec 60 is 1.999997), so the figures are the textbook ones to 2e-5.
        angles = [math.acos(1 / x) / FACTOR for x in (1, 2, 3, 4)]
        ys = [20 + 0.3 * x + r for x, r in zip((1, 2, 3, 4), (0.1, -0.1, -0.1, 0.1))]
        text = "".join(f"star {a!r} {y!r}\n" for a, y in zip(angles, ys))
        row = table_of(self.fit([], text).stdout.decode())[0]
        s = math.sqrt(0.04 / 2)
        textbook = {"B.C.": -0.3, "m_bol": 20, "m0": 20.3, "rms": math.sqrt(0.04 / 4),
                    "B.C._error": s / math.sqrt(5), "m_bol_error": s * math.sqrt(1 / 4 + 6.25 / 5),
                    "m0_error": s * math.sqrt(1 / 4 + 2.25 / 5)}
        for column, value in textbook.items():
            self.assertAlmostEqual(float(row[column]), value, delta=2e-5, msg=column)
        self.assertEqual(row["n"], "4")


def cos_exact(z):
    """cos of `z` degrees (a Decimal) to PRECISION digits, by its series."""
    pi = Decimal("3.14159265358979323846264338327950288419716939937510582097494459230781640629")
    x = z * pi / 180
    term, total, k = Decimal(1), Decimal(1), 0
    while abs(term) > Decimal(10) ** -(PRECISION - 5):
        k += 2
        term *= -x * x / ((k - 1) * k)
        total += term
    return total


def published(model, z):
    """The air mass of a model at `z` degrees, from its published formula at high precision."""
    c = cos_exact(Decimal(z))
    if model == "hardie":
        s = 1 / c - 1
        return 1 / c - Decimal("0.0018167") * s - Decimal("0.002875") * s**2 - \
            Decimal("0.0008083") * s**3
    if model == "young":
        return (Decimal("1.002432") * c**2 + Decimal("0.148386") * c + Decimal("0.0096467")) / \
            (c**3 + Decimal("0.149864") * c**2 + Decimal("0.0102963") * c +
             Decimal("0.000303978"))
    if model == "kasten-young":
        b = Decimal("96.07995") - Decimal(z)
        return 1 / (c + Decimal("0.50572") * (Decimal("-1.6364") * b.ln()).exp())
    raise ValueError(model)


class Models(Folder):
    ANGLES = (0, 30, 60, 75, 80, 85)

    def airmasses(self, args, angles):
        """The air masses of `angles`, each observed beside a second angle for a line."""
        text = "".join(f"z{a} {a} 5\nz{a} {45 if a != 45 else 30} 5\n" for a in angles)
        result = self.run_here(["--fit", "--residuals"] + args + [self.write("z.txt", text)])
        return [row["airmass"] for row in table_of(result.stdout.decode(), RESIDUALS_HEADER)][::2]

    def test_each_model_gives_its_published_formula(self):
        for model in ("hardie", "young", "kasten-young"):
            with self.subTest(model):
                printed = self.airmasses([f"--airmass={model}"], self.ANGLES)
                for z, got in zip(self.ANGLES, printed):
                    self.assertTrue(check_printed(self, got, Exact(Fraction(published(model, z))),
                                                  f"{model} z={z}"))

    def test_the_secant_is_the_reductions(self):
        for args in ([], ["--airmass=secant"]):
            printed = self.airmasses(args, self.ANGLES)
            for z, got in zip(self.ANGLES, printed):
                check_printed(self, got, Exact(Fraction(secant(z))), f"secant z={z}")

    def test_values_printed_with_the_formulas(self):
        # Kasten and Young give 38 at the horizon (their formula: 37.92); every model is 1 at
        # the zenith; sec 60 with the five-decimal pi is the dialogue's 1.999997.
        horizon = float(self.airmasses(["--airmass=kasten-young"], [90])[0])
        self.assertAlmostEqual(horizon, 37.92, delta=0.005)
        for model in ("secant", "hardie", "young", "kasten-young"):
            one = self.airmasses([f"--airmass={model}"], [0])[0]
            self.assertAlmostEqual(float(one), 1, delta=0.0005, msg=model)
        self.assertEqual(self.airmasses([], [60]), ["1.999997"])

    def test_altitudes_give_the_zenith_angles_figures(self):
        zeniths = "".join(f"s{k} {z} {5 + 0.1 * k + 0.01 * z:.4f}\n"
                          for k in range(3) for z in (10, 35, 55, 70))
        altitudes = "".join(f"s{k} {90 - z} {5 + 0.1 * k + 0.01 * z:.4f}\n"
                            for k in range(3) for z in (10, 35, 55, 70))
        for args in ([], ["--airmass=kasten-young"], ["--common", "--airmass=young"]):
            with self.subTest(args=args):
                by_zenith = self.fit(args, zeniths).stdout
                by_altitude = self.fit(args + ["--altitude"], altitudes).stdout
                self.assertEqual(by_altitude, by_zenith)


class Messages(Folder):
    def test_bad_lines_and_stars_without_a_line(self):
        text = ("# night\n"
                "name alpha m\n"
                "A 30 5.0\n"
                "A 45 5.1\n"
                "B 40 6\n"
                "A 60 5.3\n"
                "C 20 7\n"
                "C 20 7.1\n"
                "D 20 30 5 5,3\n"
                "E 1\n")
        result = self.fit([], text, status=1)
        self.assertEqual(result.stderr.decode().replace("night.txt", "FILE").splitlines(), [
            'zenicorr: FILE:9: field 5 ("5,3") is not a number (decimals take a point, not a comma)',
            'zenicorr: FILE:10: 2 fields, where the header on line 2 names 3 columns',
            'zenicorr: FILE:5: star "B": 1 observation, where a line needs two distinct air masses',
            'zenicorr: FILE:7: star "C": 2 observations at one air mass, where a line needs two '
            'distinct air masses',
        ])
        self.assertEqual([row["name"] for row in table_of(result.stdout.decode())], ["A"])
        common = self.fit(["--common"], text, status=1)
        self.assertEqual([row["name"] for row in table_of(common.stdout.decode())],
                         ["A", "B", "C"])
        # Without a header, a line of three numbers after a name is neither form: a star's name
        # that ends in a number is quoted.
        result = self.fit([], "E 1 2 3\n1 2 3\n", status=1)
        self.assertEqual(result.stderr.decode().replace("night.txt", "FILE").splitlines(), [
            'zenicorr: FILE:1: 3 fields after the name "E", where 2 or 4 numbers are needed: '
            'alpha m, or alpha1 alpha2 m1 m2',
            'zenicorr: FILE:2: 3 fields, where 2 or 4 numbers are needed: alpha m, or alpha1 '
            'alpha2 m1 m2, after an optional name that is not a number',
        ])

    def test_warnings_leave_the_status_0(self):
        # The table mode's words for an angle off the sky, at the line of the observation.
        cases = [
            ([], "s 95 5\ns 30 4.9\n", "1: warning: alpha = 95.000000 degrees is below the horizon"),
            ([], "s -5 5\ns 30 5.1\n", "1: warning: alpha = -5.000000 degrees is beyond the zenith"),
            ([], "s 30 4.9\ns 90 5\n", "2: warning: alpha = 90.000000 degrees is at the horizon"),
            (["--airmass=hardie"], "s 87 6\ns 30 5\n",
             "1: warning: alpha = 87.000000 degrees is beyond Hardie's formula, which holds to a "
             "zenith angle of about 85 degrees"),
            (["--altitude"], "s -2 6\ns 30 5\n",
             "1: warning: the altitude alpha = -2.000000 degrees is below the horizon"),
            ([], "s 30 5.3\ns 60 5\n",
             '1: warning: star "s": B.C. = 0.354905 is positive: the star is brighter lower in '
             'the sky (altitudes given as zenith angles? then --altitude;'),
            (["--common"], "s 30 5.3\ns 60 5\nt 20 6\nt 50 5.5\n",
             "1: warning: the night's B.C. = 0.522267 is positive"),
        ]
        for args, text, warning in cases:
            with self.subTest(warning):
                result = self.fit(args, text)
                self.assertIn("night.txt:" + warning, result.stderr.decode())
                stars = len(set(line.split()[0] for line in text.splitlines()))
                self.assertEqual(len(table_of(result.stdout.decode())), stars)
                # --strict makes each an error: the observation, the star or the night is left
                # out, and the status is 1.
                strict = self.fit(["--strict"] + args, text, status=1)
                self.assertIn("night.txt:" + warning.replace("warning: ", ""),
                              strict.stderr.decode())
                self.assertLess(len(table_of(strict.stdout.decode())), stars)
        for model in ("young", "kasten-young", "secant"):
            self.assertEqual(self.fit([f"--airmass={model}"], "s 87 6\ns 30 5\n").stderr, b"")

    def test_a_night_with_no_slope_and_stars_without_residuals(self):
        result = self.fit(["--common"], "A 30 5\nB 40 6\nA 30 5.1\n", status=1)
        self.assertEqual(result.stderr.decode(), "zenicorr: --common: no star was observed at two "
                         "distinct air masses: the night has no slope to fit\n")
        self.assertEqual(result.stdout.decode(), FIT_HEADER + "\n")
        self.assertEqual(self.fit(["--common"], "# nothing\n").stdout.decode(), FIT_HEADER + "\n")
        # A star that has no line has no residuals; the others still do.
        result = self.fit(["--residuals"], "A 30 5\nB 40 6\nA 60 5.3\n", status=1)
        self.assertEqual([r["name"] for r in table_of(result.stdout.decode(), RESIDUALS_HEADER)],
                         ["A", "A"])

    def test_names_as_fields_of_each_format(self):
        # A name is quoted where it holds its row's separator.
        text = '"a;b" 30 5\n"a;b" 60 5.3\n"c,d" 30 5\n"c,d" 60 5.3\n'
        for args, starts in ((["--csv"], ("a;b,2,", '"c,d",2,')),
                             (["--csv", "--decimal-comma"], ('"a;b";2;', "c,d;2;"))):
            with self.subTest(args=args):
                rows = self.fit(args, text).stdout.decode().splitlines()[1:]
                self.assertEqual(len(rows), 2)
                for row, start in zip(rows, starts):
                    self.assertTrue(row.startswith(start), row)

    def test_a_name_that_is_a_number_is_quoted(self):
        # `alpha m` after a name: a name that is a number alone stands in quotes, and a line
        # of the wrong count of fields is told, in each kind of file.
        row = "2\t1.154700\t1.999997\t-0.354905\t\t4.945096\t\t4.590191\t\t0.000000\t0"
        for sep, bad, messages in (
                (",", ["1,30,5", "A,x,5", "A,30,5,6,7,8"], [
                    "5: 3 fields, where 2 or 4 numbers are needed: alpha m, or alpha1 alpha2 m1 "
                    "m2, after an optional name that is not a number",
                    '6: 2 fields after the name "A", where 2 or 4 numbers are needed: alpha m, '
                    "or alpha1 alpha2 m1 m2",
                    '7: 5 fields after the name "A", where 2 or 4 numbers are needed: alpha m, '
                    "or alpha1 alpha2 m1 m2"]),
                (" ", ['"a" x 5'], [
                    '5: 1 field after the name "\\"a\\" x", where 2 or 4 numbers are needed: '
                    "alpha m, or alpha1 alpha2 m1 m2"])):
            with self.subTest(separator=sep):
                good = [sep.join(["A", "30", "5"]), sep.join(["A", "60", "5.3"]),
                        sep.join(['"1"', "30", "5"]), sep.join(['"1"', "60", "5.3"])]
                result = self.fit([], "\n".join(good + bad) + "\n", status=1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [f"zenicorr: night.txt:{m}" for m in messages])
                self.assertEqual(result.stdout.decode(),
                                 f"{FIT_HEADER}\nA\t{row}\n1\t{row}\n")

    def test_a_screenful_of_warnings_a_file(self):
        text = "".join(f"s {95 + k} 5\ns {30 + k} 5.1\n" for k in range(25))
        lines = self.fit([], text).stderr.decode().splitlines()
        self.assertEqual(len(lines), 21)
        self.assertEqual(lines[-1], "zenicorr: night.txt: warning: 5 more lines whose figures "
                                    "cannot describe the sky (--strict names each)")

    def test_usage_errors(self):
        for args in (["--bogus"], ["--airmass=plane"], ["--airmass"], ["--decimal-comma"],
                     ["--separator=pipe"]):
            with self.subTest(args):
                result = run(["--fit"] + args, b"s 30 5\ns 60 5.3\n")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(f"zenicorr: {args[0]}: ".encode()))

    def test_csv_and_standard_input(self):
        text = b"\"Alpha, Lyr\" 30 5\n\"Alpha, Lyr\" 60 5.3\n 30 60 5 5.3\n"
        result = run(["--fit", "--csv"], text)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode().splitlines(), [
            FIT_HEADER.replace("\t", ","),
            '"Alpha, Lyr",2,1.154700,1.999997,-0.354905,,4.945096,,4.590191,,0.000000,0',
            ",2,1.154700,1.999997,-0.354905,,4.945096,,4.590191,,0.000000,0",
        ])


class InputCutShort(unittest.TestCase):
    """A file that cannot be read to its end: the stars read before the fault keep their
    rows, the fault is told once, and the status is 1."""

    NIGHT = "A 30 5.0\nA 60 5.3\n"

    def check_cut(self, result, why):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), f"zenicorr: standard input: {why}\n")
        self.assertEqual(result.stdout, run(["--fit"], self.NIGHT.encode()).stdout)
        self.assertEqual([row["name"] for row in table_of(result.stdout.decode())], ["A"])

    def test_half_a_utf16_character_at_the_end(self):
        data = b"\xff\xfe" + self.NIGHT.encode("utf-16-le") + b"7"
        self.check_cut(run(["--fit"], data), "ends in the middle of a UTF-16 character")

    def test_a_line_too_long_is_told_and_passed_over(self):
        result = run(["--fit"], (self.NIGHT + "B 1 " + "x" * 70000 + "\nB 2 3\n").encode())
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines(), [
            "zenicorr: standard input:3: a line of more than 65536 bytes",
            'zenicorr: standard input:4: star "B": 1 observation, where a line needs two '
            "distinct air masses"])
        self.assertEqual(result.stdout, run(["--fit"], self.NIGHT.encode()).stdout)

    @unittest.skipIf(program.WINDOWS or program.WASM,
                     "Windows does not read directories; node's WASI gives another reason")
    def test_a_read_error(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            result = subprocess.run(program.PROGRAM + ["--fit"], stdin=directory,
                                    capture_output=True, timeout=60)
        finally:
            os.close(directory)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zenicorr: standard input: read error: Is a directory\n")
        self.assertEqual(result.stdout.decode(), FIT_HEADER + "\n")


class SharedReading(Folder):
    """The files are read as the table mode reads them: each separator, a header naming the
    columns, encodings and line ends, and the rows written for a decimal-comma spreadsheet."""

    NIGHT = [("Alpha Lyr", "30.5", "4.778"), ("51 Peg", "12.5", "6.301"),
             ("Alpha Lyr", "41.25", "4.803"), ("51 Peg", "55.25", "6.412"),
             ("Alpha Lyr", "60", "4.85")]

    def wanted(self, args=()):
        text = "".join(f'"{n}" {a} {m}\n' for n, a, m in self.NIGHT)
        return self.fit(list(args), text).stdout.decode()

    def test_every_form_of_a_night_gives_the_same_rows(self):
        comma = lambda x: x.replace(".", ",")  # noqa: E731
        forms = {
            "blank, names with blanks": "".join(f"{n} {a} {m}\n" for n, a, m in self.NIGHT),
            "tab": "name\talpha\tm\n" + "".join(f"{n}\t{a}\t{m}\t\n" for n, a, m in self.NIGHT),
            "comma": "".join(f"{n},{a},{m}\n" for n, a, m in self.NIGHT),
            "semicolon, decimal commas, header in its own order":
                "m;notes;alpha;star\n" + "".join(f"{comma(m)};x;{comma(a)};{n}\n"
                                                 for n, a, m in self.NIGHT),
        }
        wanted = self.wanted()
        for form, text in forms.items():
            for encoding, line_end in (("utf-8", "\n"), ("utf-8-sig", "\r\n"), ("utf-16", "\r\n")):
                with self.subTest(form=form, encoding=encoding):
                    data = text.replace("\n", line_end).encode(encoding)
                    result = self.run_here(["--fit", "-"], data)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode(), wanted)

    def test_the_tables_header_gives_two_observations_a_line(self):
        text = "star;alpha2;m2;alpha1;m1\nAlpha Lyr;41,25;4,803;30,5;4,778\n"
        result = self.fit(["--residuals"], text)
        rows = table_of(result.stdout.decode(), RESIDUALS_HEADER)
        self.assertEqual([(r["name"], r["line"], r["alpha"], r["m"]) for r in rows],
                         [("Alpha Lyr", "2", "30.500000", "4.778000"),
                          ("Alpha Lyr", "2", "41.250000", "4.803000")])

    def test_decimal_comma_rows_are_the_csv_rows(self):
        for args in ([], ["--common"], ["--residuals"]):
            with self.subTest(args=args):
                csv = self.wanted(["--csv"] + args)
                european = self.wanted(["--csv", "--decimal-comma"] + args)
                self.assertEqual(european, csv.replace(",", ";").replace(".", ",")
                                 .replace("B,C,", "B.C."))

    def test_kasten_young_on_an_altitude_log(self):
        log = "".join(f"{n} {90 - float(a)} {m}\n" for n, a, m in self.NIGHT)
        self.assertEqual(self.fit(["--airmass=kasten-young", "--altitude"], log).stdout.decode(),
                         self.wanted(["--airmass=kasten-young"]))


def exact_text(exact):
    """The six decimals of an exact figure, as printed; None for one exactly 0, whose sign
    the doubles decide."""
    d = exact.decimal()
    if d == 0:
        return None
    scaled = d * 10**6
    assert abs(scaled - scaled.to_integral_value(rounding=decimal.ROUND_FLOOR) - Decimal("0.5")) \
        > Decimal("1e-6"), f"{d} lies too near a rounding boundary to be a case"
    return format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")


def exact_fit_row(name, angles, mags):
    """A star's row, for zenith angles and magnitudes as written, in rationals: each field's
    text, or None for a figure exactly 0, or "" for one not computed."""
    xs = [secant(float(a)) for a in angles]
    ys = [float(m) for m in mags]
    figures = exact_row(xs, ys)
    return [name, str(len(xs))] + [
        str(len(xs) - 2) if column == "dof" else
        exact_text(figures[column]) if column in figures else ""
        for column in FIT_HEADER.split("\t")[2:]]


def bc_text(angles, mags):
    """A star's B.C. as its message prints it, from rationals."""
    xs, ys = [secant(float(a)) for a in angles], [float(m) for m in mags]
    return exact_text(exact_row(xs, ys)["B.C."])


STAR_ONCE = 'star "{}": 1 observation, where a line needs two distinct air masses'
BRIGHTER = ('star "a": B.C. = 0.354905 is positive: the star is brighter lower in the sky '
            "(altitudes given as zenith angles? then --altitude; or the magnitudes mixed up?)")
BELOW = ("warning: alpha = 95.000000 degrees is below the horizon (a zenith angle above it is "
         "under 90)")
# Inputs that faults once let through: the id, the arguments, the files {name: text} (the
# arguments name them), standard input, the rows (name, zenith angles, magnitudes) or the
# residuals' rows (name, line, zenith angle, magnitude), standard error, and the status.
HOSTILE = [
    # A word and a number: a name short of its observation, not a number that is no number.
    ("RC52", [], {}, "a 5\n", [], 'standard input:1: 1 field after the name "a", where 2 or 4 '
     "numbers are needed: alpha m, or alpha1 alpha2 m1 m2", 1),
    # A line through three points, two of them one: no scatter, and no error is nan.
    ("FT08", [], {}, "a 20 5.7\na 20 5.7\na 50 5.9\n",
     [("a", ["20", "20", "50"], ["5.7", "5.7", "5.9"])], "", 0),
    # Each file has its own screenful of warnings.
    ("FM01", ["f", "f"], {"f": "s 95 5\n" * 15 + "s 30 5\ns 60 5.3\n"}, "",
     [("s", (["95"] * 15 + ["30", "60"]) * 2, (["5"] * 15 + ["5", "5.3"]) * 2)],
     "\n".join([f"f:{n}: {BELOW}" for n in range(1, 16)] * 2), 0),
    # The altitude 0 is at the horizon: checked as the zenith angle it gives.
    ("FM04", ["--altitude"], {}, "s 0 5\ns 60 5.2\n", [("s", ["90", "30"], ["5", "5.2"])],
     "standard input:1: warning: the altitude alpha = 0.000000 degrees is at the horizon, where "
     'the secant is no air mass\nstandard input:1: warning: star "s": B.C. = 0.000000 is '
     "positive: the star is brighter lower in the sky (zenith angles given as altitudes? then "
     "leave out --altitude; or the magnitudes mixed up?)", 0),
    # The residuals name the zenith angle that the altitude gives.
    ("FM08", ["--altitude", "--residuals"], {}, "s 30 5\ns 60 5.2\n",
     [("s", "1", "60", "5"), ("s", "2", "30", "5.2")],
     'standard input:1: warning: star "s": B.C. = ' + bc_text(["60", "30"], ["5", "5.2"]) +
     " is positive: the star is brighter lower in the sky (zenith angles given as altitudes? "
     "then leave out --altitude; or the magnitudes mixed up?)", 0),
    # A flat line, B.C. -0, is no star brighter lower in the sky: for the star or the night.
    ("FM18", [], {}, "a 30 5\na 60 5\n", [("a", ["30", "60"], ["5", "5"])], "", 0),
    ("FM15", ["--common"], {}, "a 30 5\na 60 5\n", [("a", ["30", "60"], ["5", "5"])], "", 0),
    # A star refused under --strict leaves no residuals.
    ("FM19", ["--strict", "--residuals"], {}, "a 30 5.3\na 60 5\n", [],
     "standard input:1: " + BRIGHTER, 1),
    # A star's message names the file it was seen in, not the last one read.
    ("FM28b", ["one.txt", "two.txt"], {"one.txt": "a 30 5\n", "two.txt": "b 30 5\nb 60 5.3\n"},
     "", [("b", ["30", "60"], ["5", "5.3"])], "one.txt:1: " + STAR_ONCE.format("a"), 1),
]


class Hostile(Folder):
    """The listed hostile inputs: each output whole, its figures from rationals."""

    def check_rows(self, printed, rows):
        self.assertEqual(len(printed), len(rows), printed)
        for line, wanted in zip(printed, rows):
            fields = line.split("\t")
            self.assertEqual(len(fields), len(wanted), line)
            for field, exact in zip(fields, wanted):
                if exact is None:  # exactly 0: either sign
                    self.assertIn(field, ["0.000000", "-0.000000"], line)
                else:
                    self.assertEqual(field, exact, line)

    def test_each_gives_its_whole_output(self):
        for case, args, files, data, rows, errors, status in HOSTILE:
            with self.subTest(case):
                for name, text in files.items():
                    self.write(name, text)
                result = self.run_here(["--fit"] + args, data.encode())
                lines = result.stdout.decode().splitlines()
                if "--residuals" in args:
                    self.assertEqual(lines[0], RESIDUALS_HEADER)
                    for line, (name, number, alpha, m) in zip(lines[1:], rows):
                        # The line through two points passes through each: fitted is m.
                        self.assertEqual(line.split("\t"), [
                            name, number, "%f" % float(alpha), "%f" % secant(float(alpha)),
                            "%f" % float(m), "%f" % float(m), line.split("\t")[-1]])
                        self.assertIn(line.split("\t")[-1], ["0.000000", "-0.000000"])
                    self.assertEqual(len(lines), 1 + len(rows))
                else:
                    self.assertEqual(lines[0], FIT_HEADER)
                    self.check_rows(lines[1:], [exact_fit_row(*row) for row in rows])
                err = "".join(f"zenicorr: {line}\n" for line in errors.split("\n") if errors)
                self.assertEqual(result.stderr.decode(), err)
                self.assertEqual(result.returncode, status)


if __name__ == "__main__":
    program.main(verbosity=2)
