"""A night's calibration end to end: the generated nights of tests/files/ (standards.txt,
night.txt; tests/support/make_night.py says how they were made) and small files written here,
each figure checked against exact rational least squares of m - std = zp + k X + c C (+ k2 X C)
over the standards the file lets in, weighted where it gives errors; the other stars' standard
magnitudes against the same transformation and its covariance, through a given colour and
through the two filters' equations solved exactly; the header's words for the new columns,
the errors of designs that cannot be fitted, and the usage errors.

Usage: calibrate_test.py [EMULATOR] PATH/TO/zenicorr [-- CASES...]
"""
import decimal
import io
import os
import shutil
import sys
import tempfile
import unittest
from decimal import Decimal
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
import program  # noqa: E402

FILES = os.path.join(HERE, "files")
decimal.getcontext().prec = 90


def printed(q, root=False):
    """How "%f" prints the exact rational `q` (its square root where `root`), ties to even;
    None where it lies so near a tie that the doubles' last bits may decide it."""
    d = Decimal(q.numerator) / Decimal(q.denominator)
    if root:
        d = d.sqrt()
    scaled = d.scaleb(6)
    if abs(scaled - scaled.to_integral_value(rounding=decimal.ROUND_FLOOR) - Decimal("0.5")) \
            < Decimal("1e-5"):
        return None
    text = format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")
    return "0.000000" if text == "-0.000000" else text


def exact(text):
    """A figure of a file as the program holds it: the double nearest it, exactly."""
    return Fraction(float(text))


def solve(matrix, rhs):
    """Gauss-Jordan elimination in rationals."""
    n = len(matrix)
    a = [row[:] + [r] for row, r in zip(matrix, rhs)]
    for j in range(n):
        pivot = next(i for i in range(j, n) if a[i][j] != 0)
        a[j], a[pivot] = a[pivot], a[j]
        for i in range(n):
            if i != j and a[i][j] != 0:
                f = a[i][j] / a[j][j]
                a[i] = [x - f * y for x, y in zip(a[i], a[j])]
    return [a[i][n] / a[i][i] for i in range(n)]


def least_squares(design, y, w, absolute=False):
    """The weighted least squares of y on the columns of `design` by the normal equations,
    solved exactly: (coefficients, covariance, chi2, rms^2, dof)."""
    p, n = len(design[0]), len(design)
    normal = [[sum(w[r] * design[r][i] * design[r][j] for r in range(n)) for j in range(p)]
              for i in range(p)]
    rhs = [sum(w[r] * design[r][i] * y[r] for r in range(n)) for i in range(p)]
    beta = solve(normal, rhs)
    residuals = [y[r] - sum(b * a for b, a in zip(beta, design[r])) for r in range(n)]
    chi2 = sum(wr * r * r for wr, r in zip(w, residuals))
    dof = n - p
    scale = Fraction(1) if absolute else chi2 / dof
    inverse = [solve(normal, [Fraction(int(i == j)) for i in range(p)]) for j in range(p)]
    covariance = [[scale * inverse[j][i] for j in range(p)] for i in range(p)]
    return beta, covariance, chi2, sum(r * r for r in residuals) / n, dof


def read_night(path, drop=()):
    """The lines of a night file as dicts of its header's columns, `drop` left out."""
    with open(path) as f:
        lines = [line for line in f if not line.startswith("#")]
    names = lines[0].split()
    rows = []
    for line in lines[1:]:
        if line.startswith('"'):
            name, rest = line[1:].split('" ', 1)
            fields = [name] + rest.split()
        else:
            fields = line.split()
        rows.append(dict(zip(names, fields)))
    return names, rows


def write_night(names, rows):
    out = io.StringIO()
    out.write(" ".join(names) + "\n")
    for r in rows:
        out.write(" ".join(f'"{r[n]}"' if n == "star" else r[n] for n in names) + "\n")
    return out.getvalue()


class Transformation:
    """One filter's fit in rationals over the standards that may enter it: the terms, in the
    order zp, k, c, k2, that the model fits, with `held` k moved to the left side."""

    def __init__(self, standards, colour, second_order=False, held=None, weighted=True,
                 absolute=False):
        self.terms = ["zp"] + (["k"] if held is None else []) + (["c"] if colour else []) + \
            (["k2"] if second_order else [])
        self.held = held
        design, y, w = [], [], []
        for s in standards:
            x, m, std = exact(s["airmass"]), exact(s["mag"]), exact(s[self.std_column(s)])
            c = exact(s[self.colour_column(s)]) if colour else 0
            factors = {"zp": Fraction(1), "k": x, "c": c,
                       "k2": Fraction(float(s["airmass"]) * float(s.get(self.colour_column(s), 0)))}
            design.append([factors[t] for t in self.terms])
            y.append(m - std - (exact(held) * x if held is not None else 0))
            w.append(1 / exact(s["err"]) ** 2 if weighted else Fraction(1))
        self.beta, self.cov, self.chi2, self.rms2, self.dof = least_squares(design, y, w,
                                                                            absolute)
        self.n = len(standards)

    @staticmethod
    def std_column(s):
        return next(k for k in ("std", "mcat", "mstd", "catalog", "refmag") if k in s)

    @staticmethod
    def colour_column(s):
        return next((k for k in ("B-V", "colour", "color", "ci", "V-R", "bv") if k in s), "B-V")

    def value(self, term):
        if term == "k" and self.held is not None:
            return exact(self.held)
        return self.beta[self.terms.index(term)] if term in self.terms else Fraction(0)

    def cov_of(self, a, b):
        if a not in self.terms or b not in self.terms:
            return Fraction(0)
        return self.cov[self.terms.index(a)][self.terms.index(b)]

    def row(self):
        """{column: (value, root)} as the filter's row prints them."""
        wanted = {"rms": (self.rms2, True), "dof": None}
        for term in ("zp", "k", "c", "k2"):
            if term in self.terms or (term == "k" and self.held is not None):
                wanted[term] = (self.value(term), False)
                wanted[term + "_error"] = (self.cov_of(term, term), True)
        return wanted


def table(text):
    """Each table of an output, split at its blank line, as lists of dicts."""
    tables = []
    for part in text.split("\n\n"):
        lines = part.strip("\n").split("\n")
        names = lines[0].split("\t")
        tables.append([dict(zip(names, line.split("\t"))) for line in lines[1:]])
    return tables


class Night(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(data)
        return name

    def run_here(self, args, data=b""):
        return program.run(data, ["--calibrate"] + args, timeout=120, cwd=self.dir)

    def ok(self, args, data=b""):
        result = self.run_here(args, data)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        return table(result.stdout.decode())

    def check(self, row, fit, what):
        self.assertEqual(row["n"], str(fit.n), what)
        self.assertEqual(row["dof"], str(fit.dof), what)
        for column, wanted in fit.row().items():
            if wanted is None:
                continue
            expected = printed(*wanted)
            if expected is not None:
                self.assertEqual(row[column], expected, f"{what}: {column}")

    def night(self, drop=()):
        names, rows = read_night(os.path.join(FILES, "night.txt"))
        names = [n for n in names if n not in drop]
        return names, rows

    def standards_of(self, rows, filt):
        return [r for r in rows if r["filter"] == filt and r["std"] != "na" and r["use"] == "T"]


class Standards(Night):
    def test_zp_and_k_are_the_line_of_m_minus_std_against_x_without_the_flagged_star(self):
        names, rows = read_night(os.path.join(FILES, "standards.txt"))
        used = [r for r in rows if r["use"] == "T"]
        self.assertEqual(len(used), len(rows) - 1)
        fit = Transformation(used, colour=False, weighted=False)
        shutil.copy(os.path.join(FILES, "standards.txt"), self.dir)
        [filters] = self.ok(["standards.txt"])
        self.assertEqual(len(filters), 1)
        # Without a filter column the rows have none, and without colours no c.
        self.assertNotIn("filter", filters[0])
        self.assertNotIn("c", filters[0])
        self.check(filters[0], fit, "standards.txt")
        # Each standard's residual from that line, the flagged one among them, used 0.
        [residuals] = self.ok(["--residuals", "standards.txt"])
        self.assertEqual([r["name"] for r in residuals], [r["star"] for r in rows])
        for r, line in zip(residuals, rows):
            x = exact(line["airmass"])
            residual = exact(line["mag"]) - exact(line["mcat"]) - fit.value("zp") - fit.value("k") * x
            self.assertEqual(r["used"], "1" if line["use"] == "T" else "0")
            expected = printed(residual)
            if expected is not None:
                self.assertEqual(r["residual"], expected, line["star"])

    def test_a_standard_left_in_far_off_is_warned_of_and_clip_leaves_it_out(self):
        names, rows = read_night(os.path.join(FILES, "standards.txt"))
        flagged = next(i for i, r in enumerate(rows) if r["use"] == "F")
        for r in rows:
            r["use"] = "T"
        self.write("all.txt", write_night(names, rows))
        result = self.run_here(["all.txt"])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(),
                         rf"^zenicorr: all.txt:{flagged + 2}: warning: standard \"?SA98-684\"?: its "
                         r"residual 0\.6\d+ is beyond 5 times the scatter of the others")
        fit = Transformation([r for i, r in enumerate(rows) if i != flagged], colour=False,
                             weighted=False)
        [filters] = self.ok(["--clip=4", "all.txt"])
        self.assertEqual(filters[0]["clipped"], "1")
        self.check(filters[0], fit, "clipped")


class Colours(Night):
    CASES = [
        # name, arguments, the model
        ("weighted", [], dict()),
        ("second order", ["--second-order"], dict(second_order=True)),
        ("k held", ["--extinction=B=0.25,V=0.15"], dict(held={"B": "0.25", "V": "0.15"})),
        ("absolute errors", ["--absolute-errors"], dict(absolute=True)),
    ]

    def test_each_filter_agrees_with_rational_least_squares(self):
        shutil.copy(os.path.join(FILES, "night.txt"), self.dir)
        _, rows = self.night()
        for name, args, model in self.CASES:
            with self.subTest(name):
                [filters] = self.ok(args + ["night.txt"])
                self.assertEqual([r["filter"] for r in filters], ["B", "V"])
                for row in filters:
                    held = model.get("held", {}).get(row["filter"])
                    fit = Transformation(self.standards_of(rows, row["filter"]), colour=True,
                                         second_order=model.get("second_order", False),
                                         held=held, absolute=model.get("absolute", False))
                    self.check(row, fit, f"{name} {row['filter']}")
                    self.assertEqual(printed(fit.chi2), row["chi2"])
                    if held is not None:
                        self.assertEqual(row["k"], f"{float(held):.6f}")
                        self.assertEqual(row["k_error"], "0.000000")

    def test_without_errors_the_fit_is_unweighted(self):
        names, rows = self.night()
        self.write("plain.txt", write_night([n for n in names if n != "err"], rows))
        [filters] = self.ok(["plain.txt"])
        self.assertNotIn("chi2", filters[0])
        for row in filters:
            fit = Transformation(self.standards_of(rows, row["filter"]), colour=True,
                                 weighted=False)
            self.check(row, fit, row["filter"])

    def test_a_csv_night_gives_the_same_rows(self):
        names, rows = self.night()
        shutil.copy(os.path.join(FILES, "night.txt"), self.dir)
        want = self.ok(["--apply", "--colour=B-V", "night.txt"])
        text = ",".join(names) + "\n" + "".join(
            ",".join("" if r[n] == "na" else r[n] for n in names) + "\n" for r in rows)
        self.assertEqual(self.ok(["--apply", "--colour=B-V", self.write("n.csv", text)]), want)

    def test_extinction_for_every_filter_and_for_one(self):
        names, rows = read_night(os.path.join(FILES, "standards.txt"))
        used = [r for r in rows if r["use"] == "T"]
        shutil.copy(os.path.join(FILES, "standards.txt"), self.dir)
        [filters] = self.ok(["--extinction=0.2", "standards.txt"])
        self.check(filters[0], Transformation(used, colour=False, held="0.2", weighted=False),
                   "K alone")
        self.assertEqual(filters[0]["dof"], str(len(used) - 1))

    def test_the_headers_words_for_the_new_columns(self):
        names, rows = self.night()
        shutil.copy(os.path.join(FILES, "night.txt"), self.dir)
        [want] = self.ok(["night.txt"])
        spellings = [("std", "mstd"), ("std", "mcat"), ("std", "catalog"), ("std", "RefMag"),
                     ("B-V", "colour"), ("B-V", "color"), ("B-V", "CI"), ("B-V", "V-R"),
                     ("B-V", "b_v"), ("use", "incl"), ("use", "include"), ("use", "Flag")]
        for column, word in spellings:
            with self.subTest(word):
                renamed = [word if n == column else n for n in names]
                text = write_night(renamed, [{word if k == column else k: v for k, v in r.items()}
                                             for r in rows])
                [got] = self.ok([self.write("renamed.txt", text)])
                self.assertEqual(got, want)
        for yes, no in (("1", "0"), ("y", "n"), ("Y", "N"), ("true", "false")):
            with self.subTest(yes):
                text = write_night(names, [dict(r, use=yes if r["use"] == "T" else no)
                                           for r in rows])
                [got] = self.ok([self.write("flags.txt", text)])
                self.assertEqual(got, want)


class Apply(Night):
    def fits(self, rows):
        return {f: Transformation(self.standards_of(rows, f), colour=True) for f in "BV"}

    def observations(self, rows, star):
        return {r["filter"]: r for r in rows if r["star"] == star}

    def test_standard_magnitudes_through_a_given_colour_and_through_two_filters(self):
        shutil.copy(os.path.join(FILES, "night.txt"), self.dir)
        _, rows = self.night()
        fits = self.fits(rows)
        filters, stars = self.ok(["--apply", "--colour=B-V", "night.txt"])
        self.assertEqual([(r["name"], r["filter"]) for r in stars],
                         [(s, f) for s in ("NSV 1", "NSV 2", "NSV 3") for f in "BV"])
        for row in stars:
            obs = self.observations(rows, row["name"])
            o = obs[row["filter"]]
            t = fits[row["filter"]]
            x, m, merr = exact(o["airmass"]), exact(o["mag"]), exact(o["err"])
            if o["B-V"] != "na":
                # std = m - zp - k X - c C, its variance g' V g + merr^2, g = (1, X, C).
                c = exact(o["B-V"])
                std = m - t.value("zp") - t.value("k") * x - t.value("c") * c
                g = {"zp": 1, "k": x, "c": c}
                var = sum(g[a] * g[b] * t.cov_of(a, b) for a in g for b in g) + merr ** 2
                colour, colour_var = c, Fraction(0)
            else:
                # The two equations m_F - std_F = zp_F + k_F X_F + c_F (std_B - std_V), solved
                # exactly: C = (a_B - a_V) / (1 + c_B - c_V), std_F = a_F - c_F C.
                a = {f: exact(obs[f]["mag"]) - fits[f].value("zp") -
                     fits[f].value("k") * exact(obs[f]["airmass"]) for f in "BV"}
                d = 1 + fits["B"].value("c") - fits["V"].value("c")
                colour = (a["B"] - a["V"]) / d
                std = a[row["filter"]] - t.value("c") * colour
                # Derivatives of C, and of std_F = a_F - c_F C, by each filter's terms and
                # magnitude.
                sign = {"B": 1, "V": -1}
                dc = {f: {"zp": -sign[f] / d, "k": -sign[f] * exact(obs[f]["airmass"]) / d,
                          "c": -sign[f] * colour / d, "m": sign[f] / d} for f in "BV"}
                dstd = {f: {k: -t.value("c") * v for k, v in dc[f].items()} for f in "BV"}
                own = row["filter"]
                dstd[own]["zp"] -= 1
                dstd[own]["k"] -= x
                dstd[own]["c"] -= colour
                dstd[own]["m"] += 1

                def variance(grad):
                    v = Fraction(0)
                    for f in "BV":
                        for p in ("zp", "k", "c"):
                            for q in ("zp", "k", "c"):
                                v += grad[f][p] * grad[f][q] * fits[f].cov_of(p, q)
                        v += grad[f]["m"] ** 2 * exact(obs[f]["err"]) ** 2
                    return v

                var, colour_var = variance(dstd), variance(dc)
            self.assertEqual(row["n"], "1")
            for column, value, root in (("std", std, False), ("std_error", var, True),
                                        ("colour", colour, False),
                                        ("colour_error", colour_var, True)):
                expected = printed(value, root)
                if expected is not None:
                    self.assertEqual(row[column], expected,
                                     f"{row['name']} {row['filter']} {column}")

    def test_csv_keeps_the_two_tables_apart_by_one_blank_line(self):
        shutil.copy(os.path.join(FILES, "night.txt"), self.dir)
        tabs = self.run_here(["--apply", "--colour=B-V", "night.txt"]).stdout.decode()
        commas = self.run_here(["--csv", "--apply", "--colour=B-V", "night.txt"]).stdout.decode()
        self.assertEqual(commas.count("\n\n"), 1)
        self.assertEqual(commas.replace(",", "\t"), tabs)

    def test_a_star_missing_a_filter_of_its_colour_is_told_which(self):
        names, rows = self.night()
        rows = [r for r in rows if not (r["star"] == "NSV 2" and r["filter"] == "V")]
        self.write("short.txt", write_night(names, rows))
        result = self.run_here(["--apply", "--colour=B-V", "short.txt"])
        self.assertEqual(result.returncode, 1)
        line = 2 + next(i for i, r in enumerate(rows) if r["star"] == "NSV 2")
        self.assertEqual(result.stderr.decode(),
                         f'zenicorr: short.txt:{line}: star "NSV 2" in "B": no V observation of the '
                         f"star for its B-V colour\n")
        names_out = [r["name"] for r in table(result.stdout.decode())[1]]
        self.assertEqual(names_out, ["NSV 1", "NSV 1", "NSV 3", "NSV 3"])


class Refused(Night):
    # Designs the standards cannot fit: each an error that says which term and why, status 1.
    CASES = [
        ("one air mass", "name airmass m std\nA 1.25 10 8\nB 1.25 11.1 9\nC 1.25 9.2 7\n",
         [], "2: the standards: k cannot be separated from zp: every standard is at air mass 1.25"),
        ("one colour", "name filter airmass m std ci\nA V 1.1 10 8 0.5\nB V 1.5 11.1 9 0.5\n"
         "C V 1.9 9.2 7 0.5\n", [],
         '2: filter "V": c cannot be separated from zp: every standard has the colour 0.5'),
        ("colour along the air mass", "name airmass m std ci\nA 1 10 8 0.75\nB 2 11.1 9 1\n"
         "C 3 9.2 7 1.25\nD 4 9.5 7 1.5\n", [],
         "2: the standards: c cannot be separated from zp and k: for every standard, "
         "C = 0.5 + 0.25 X"),
        ("too few", "name airmass m std ci\nA 1.1 10 8 0.2\nB 1.6 11.1 9 0.7\n", [],
         "2: the standards: 2 standards for the 3 terms zp, k and c"),
        ("second order without colours", "name airmass m std\nA 1.1 10 8\nB 1.6 11.1 9\n"
         "C 1.3 9 7\n", ["--second-order"], "2: the standards: k2 needs the standards' colours"),
    ]

    def test_each_design_is_refused_with_its_reason(self):
        for name, text, args, why in self.CASES:
            with self.subTest(name):
                result = self.run_here(args + [self.write("d.txt", text)])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"zenicorr: d.txt:{why}\n")

    def test_bad_values_of_the_new_columns_fail_their_line(self):
        text = "name airmass m std use\nA 1.1 10 8 T\nB 1.6 11.1 9 maybe\nC 1.3 9.2 x7 T\n"
        result = self.run_here([self.write("b.txt", text)])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         'zenicorr: b.txt:3: field 5 ("maybe") is no flag of whether to use the '
                         "line: T or F, 1 or 0, y or n\n"
                         'zenicorr: b.txt:4: field 4 ("x7") is not a number\n'
                         "zenicorr: b.txt:2: the standards: 1 standard for the 2 terms zp and k\n")

    def test_no_standard_at_all(self):
        result = self.run_here([self.write("n.txt", "name airmass m\nA 1.1 10\nA 1.6 10.2\n")])
        self.assertEqual(result.returncode, 1)
        self.assertIn("no standard star: no line gives a catalogue magnitude", result.stderr.decode())


class Usage(Night):
    CASES = [
        (["--extinction=B=x"], '--extinction=B=x: "x" is no extinction'),
        (["--extinction="], "--extinction=: no extinction given"),
        (["--extinction=B=0.2,B=0.3"], 'the k of "B" is given twice'),
        (["--colour=BV"], "--colour=BV: the colour index is F1-F2"),
        (["--colour=B-B"], "--colour=B-B: the colour index is F1-F2"),
        (["--clip=0"], "--clip=0: K is a number above 0"),
        (["--airmass=flat"], "--airmass=flat: no such air mass"),
        (["--common"], "--common: no such option of --calibrate"),
        (["--decimal-comma"], "--decimal-comma: only with --csv"),
        (["--columns=std=refmag"], "the header on line 2 has no column"),
    ]

    def test_each_is_status_2_with_the_usage(self):
        shutil.copy(os.path.join(FILES, "standards.txt"), self.dir)
        for args, why in self.CASES:
            with self.subTest(args):
                result = self.run_here(args + ["standards.txt"])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(why, result.stderr.decode())
                self.assertTrue(result.stderr.startswith(b"zenicorr: "))

    def test_columns_name_the_new_roles(self):
        shutil.copy(os.path.join(FILES, "standards.txt"), self.dir)
        want = self.ok(["standards.txt"])
        names, rows = read_night(os.path.join(FILES, "standards.txt"))
        text = write_night(["star", "airmass", "mag", "mcat", "use"], rows).replace(
            "star airmass mag mcat use", "star X1 M1 CAT OK")
        got = self.ok(["--columns=airmass=X1,m=M1,std=CAT,use=OK", self.write("c.txt", text)])
        self.assertEqual(got, want)


if __name__ == "__main__":
    program.main()
