"""Observers' files as they are: the layouts of tests/files/ each give the figures of the same
observations written plainly, and those equal exact weighted least squares in rationals; the
header's vocabulary, --columns, filters, weights, --clip, the warnings where figures cannot be
right, and the reading faults a hostile test found, each with the input that showed it.

Usage: files_test.py [EMULATOR] PATH/TO/zenicorr
"""
import csv
import decimal
import io
import math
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
FACTOR = 3.14159 / 180
decimal.getcontext().prec = 90


def printed(q, root=False):
    """How "%f" prints the exact rational `q` (its square root where `root`), ties to even;
    None where it lies too near a tie to tell."""
    d = Decimal(q.numerator) / Decimal(q.denominator)
    if root:
        d = d.sqrt()
    scaled = d.scaleb(6)
    if abs(scaled - scaled.to_integral_value(rounding=decimal.ROUND_FLOOR) - Decimal("0.5")) \
            < Decimal("1e-30"):
        return None
    text = format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")
    return "0.000000" if text == "-0.000000" else text


def weighted_line(xs, ys, ws, absolute=False):
    """The weighted least-squares line of one star, from the doubles themselves, exactly:
    {column: (value, root)} as the fit mode prints them."""
    x = [Fraction(v) for v in xs]
    y = [Fraction(v) for v in ys]
    w = [Fraction(v) for v in ws]
    total = sum(w)
    mx = sum(a * b for a, b in zip(w, x)) / total
    my = sum(a * b for a, b in zip(w, y)) / total
    sxx = sum(c * (a - mx) ** 2 for a, c in zip(x, w))
    sxy = sum(c * (a - mx) * (b - my) for a, b, c in zip(x, y, w))
    slope = sxy / sxx
    chi2 = sum(c * (b - my - slope * (a - mx)) ** 2 for a, b, c in zip(x, y, w))
    n = len(xs)
    row = {"B.C.": (-slope, False), "m0": (my + slope * (1 - mx), False),
           "m_bol": (my - slope * mx, False), "rms": (chi2 / total, True), "chi2": (chi2, False),
           "airmass_min": (min(x), False), "airmass_max": (max(x), False)}
    if n > 2:
        scale = Fraction(1) if absolute else chi2 / (n - 2)
        row["B.C._error"] = (scale / sxx, True)
        row["m0_error"] = (scale * (1 / total + (1 - mx) ** 2 / sxx), True)
        row["m_bol_error"] = (scale * (1 / total + mx ** 2 / sxx), True)
    return row


def table(text):
    lines = text.splitlines()
    names = lines[0].split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[1:]]


def names_of(output, csv_out):
    """The first column of an output, as a spreadsheet reads it."""
    rows = list(csv.reader(io.StringIO(output.decode(), newline=""),
                           delimiter="," if csv_out else "\t"))
    return [row[0] for row in rows[1:]]


def plain_observations(path):
    """{(name, filter): ([x], [m], [w])} of a plain file `name filter KIND m merr`, KIND
    airmass or altitude, the air masses as the program computes them."""
    stars = {}
    with open(path) as f:
        kind = f.readline().split()[2]
        for line in f:
            name, rest = line[1:].split('" ') if line.startswith('"') else line.split(" ", 1)
            filt, value, m, merr = rest.split()
            x = float(value) if kind == "airmass" else 1 / math.cos(FACTOR * (90 - float(value)))
            entry = stars.setdefault((name, filt), ([], [], []))
            entry[0].append(x)
            entry[1].append(float(m))
            entry[2].append(1 / (float(merr) * float(merr)))
    return stars


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return name

    def copy(self, name):
        shutil.copy(os.path.join(FILES, name), self.dir)
        return name

    def run_here(self, args, data=b""):
        return program.run(data, args, timeout=120, cwd=self.dir)

    def check_figures(self, row, wanted, what):
        for column, (value, root) in wanted.items():
            if column == "chi2" and "chi2" not in row:
                continue  # an unweighted fit has none
            expected = printed(value, root)
            if expected is not None:
                self.assertEqual(row[column], expected, f"{what}: {column}")


class Layouts(Folder):
    # Each layout, as its software or its observer writes it, and the same observations in a
    # plain file of named columns; the JD log's plain form is `"name" altitude m`.
    LAYOUTS = [("aavso.txt", "aavso.plain", []), ("aij.tsv", "aij.plain", []),
               ("sheet.csv", "sheet.plain", [])]

    def test_each_layout_gives_the_figures_of_its_observations_written_plainly(self):
        for layout, plain, args in self.LAYOUTS:
            with self.subTest(layout):
                ours = self.run_here(["--fit"] + args + [self.copy(layout)])
                self.assertEqual((ours.returncode, ours.stderr), (0, b""))
                theirs = self.run_here(["--fit"] + args + [self.copy(plain)])
                self.assertEqual(ours.stdout, theirs.stdout)
        log = self.run_here(["--fit", self.copy("jdlog.txt")])
        self.assertEqual((log.returncode, log.stderr), (0, b""))
        plain = self.run_here(["--fit", "--altitude", self.copy("jdlog.plain")])
        self.assertEqual(log.stdout, plain.stdout)
        self.assertEqual([r["name"] for r in table(log.stdout.decode())], ["Vega", "Arcturus", "R Leo"])

    def test_weighted_figures_equal_exact_least_squares(self):
        for _, plain, _ in self.LAYOUTS:
            for absolute in (False, True):
                with self.subTest(plain, absolute=absolute):
                    args = ["--fit"] + (["--absolute-errors"] if absolute else [])
                    result = self.run_here(args + [self.copy(plain)])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    rows = table(result.stdout.decode())
                    stars = plain_observations(os.path.join(FILES, plain))
                    self.assertEqual([(r["name"], r["filter"]) for r in rows], list(stars))
                    for row in rows:
                        xs, ys, ws = stars[(row["name"], row["filter"])]
                        self.assertEqual(row["n"], str(len(xs)))
                        self.assertEqual(row["dof"], str(len(xs) - 2))
                        self.check_figures(row, weighted_line(xs, ys, ws, absolute),
                                           f"{plain} {row['name']} {row['filter']}")

    def test_filters_are_fitted_apart_in_the_order_first_seen(self):
        text = ("date,time_ut,star,filter,alpha,m\n" +
                "".join(f"2008-02-10,04:{i:02d},S,{f},{z},{m}\n"
                        for i, (f, z, m) in enumerate([("B", 20, 6.1), ("V", 20, 5.4),
                                                       ("B", 50, 6.3), ("V", 50, 5.5),
                                                       ("B", 65, 6.52), ("V", 65, 5.61)])))
        result = self.run_here(["--fit", self.write("night.csv", text)])
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(result.stdout.decode())
        self.assertEqual([(r["name"], r["filter"], r["n"]) for r in rows],
                         [("S", "B", "3"), ("S", "V", "3")])
        for row, ms in zip(rows, ([6.1, 6.3, 6.52], [5.4, 5.5, 5.61])):
            xs = [1 / math.cos(FACTOR * z) for z in (20, 50, 65)]
            self.check_figures(row, weighted_line(xs, ms, [1, 1, 1]), row["filter"])

    def test_an_airmass_column_is_read_as_air_masses(self):
        text = "name airmass m\nS 1.08 -11.18\nS 1.43 -11.02\nS 1.9 -10.83\n"
        result = self.run_here(["--fit", self.write("x.txt", text)])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        row = table(result.stdout.decode())[0]
        self.check_figures(row, weighted_line([1.08, 1.43, 1.9], [-11.18, -11.02, -10.83],
                                              [1, 1, 1]), "airmass")
        self.assertEqual(row["airmass_min"], "1.080000")
        # A model has nothing to act on, and says so once.
        result = self.run_here(["--fit", "--airmass=hardie", "x.txt"])
        self.assertEqual(result.stderr, b"zenicorr: x.txt:2: --airmass=hardie has nothing to act "
                                        b"on: the file gives the air masses themselves\n")
        self.assertEqual(table(result.stdout.decode())[0], row)

    def test_equal_errors_give_the_unweighted_figures(self):
        lines = [("A", 12.5, 6.301), ("A", 30, 6.33), ("A", 55.25, 6.412), ("A", 61, 6.47),
                 ("B", 10, 4.0), ("B", 40, 4.13), ("B", 70, 4.5)]
        plain = "".join(f"{n} {z} {m}\n" for n, z, m in lines)
        weighted = "name alpha m merr\n" + "".join(f"{n} {z} {m} 0.013\n" for n, z, m in lines)
        for args in ([], ["--common"]):
            with self.subTest(args):
                a = table(self.run_here(["--fit"] + args + [self.write("a", plain)]).stdout.decode())
                b = table(self.run_here(["--fit"] + args + [self.write("b", weighted)]).stdout.decode())
                for row in b:
                    del row["chi2"]
                self.assertEqual(a, b)


class Clipping(Folder):
    def test_clip_leaves_out_what_a_fit_by_hand_leaves_out(self):
        # Ten observations on a line, a scatter of 0.003 about it, and one 0.5 off it.
        zs = [5, 15, 22, 30, 36, 42, 48, 53, 58, 62]
        good = [(z, round(5 + 0.2 * (1 / math.cos(FACTOR * z) - 1) + (0.003 if k % 2 else -0.003), 4))
                for k, z in enumerate(zs)]
        outlier = (40, 5.55)
        text = "".join(f"V {z} {m}\n" for z, m in good[:5] + [outlier] + good[5:])
        result = self.run_here(["--fit", "--clip=2.5", self.write("v.txt", text)])
        self.assertEqual(result.returncode, 0, result.stderr)
        row = table(result.stdout.decode())[0]
        self.assertEqual((row["n"], row["clipped"], row["dof"]), ("11", "1", "8"))
        xs = [1 / math.cos(FACTOR * z) for z, _ in good]
        self.check_figures(row, weighted_line(xs, [m for _, m in good], [1] * len(good)), "clipped")
        residuals = table(self.run_here(["--fit", "--clip=2.5", "--residuals", "v.txt"])
                          .stdout.decode())
        self.assertEqual([r["used"] for r in residuals], ["1"] * 5 + ["0"] + ["1"] * 5)
        self.assertEqual(residuals[5]["line"], "6")
        # Without --clip, every observation counts.
        row = table(self.run_here(["--fit", "v.txt"]).stdout.decode())[0]
        self.assertNotIn("clipped", row)
        self.assertEqual(row["dof"], "9")

    def test_usage(self):
        for arg in ("--clip=0", "--clip=-1", "--clip=x", "--clip="):
            with self.subTest(arg):
                result = self.run_here(["--fit", arg], b"V 30 5\nV 60 5.3\n")
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(f"zenicorr: {arg}: ".encode()))


class Columns(Folder):
    def test_columns_by_name_and_by_number(self):
        aij = self.copy("aij.tsv")
        whole = table(self.run_here(["--fit", aij]).stdout.decode())
        result = self.run_here(["--fit", "--columns=m=Source_AMag_C2,merr=Source_AMag_Err_C2", aij])
        self.assertEqual(result.returncode, 0, result.stderr)
        only = table(result.stdout.decode())
        self.assertEqual(len(only), 1)
        self.assertEqual({k: v for k, v in only[0].items() if k != "name"},
                         {k: v for k, v in whole[1].items() if k != "name"})
        log = "2454506.69447 Vega 45.2 0.31\n2454506.71 Vega 30.5 0.45\n2454506.73 Vega 20.1 0.62\n"
        by_number = self.run_here(["--fit", "--columns=name=2,altitude=3,m=4",
                                   self.write("log.txt", log)])
        self.assertEqual(by_number.returncode, 0, by_number.stderr)
        plain = self.run_here(["--fit", "--altitude"],
                              b"Vega 45.2 0.31\nVega 30.5 0.45\nVega 20.1 0.62\n")
        self.assertEqual(by_number.stdout, plain.stdout)

    def test_a_role_or_column_that_does_not_exist_is_a_usage_error(self):
        self.copy("aij.tsv")
        for args, message in (
                (["--columns=humidity=3"],
                 b"zenicorr: --columns=humidity=3: no such role: humidity"),
                (["--columns=m"], b"zenicorr: --columns=m: no column for m"),
                (["--columns=m=0"], b"zenicorr: --columns=m=0: column 0: columns are numbered"),
                (["--columns=m=Source_AMag_T9", "aij.tsv"],
                 b"zenicorr: aij.tsv:1: --columns: m=Source_AMag_T9: the header on line 1 has no "
                 b'column "Source_AMag_T9"\n')):
            for mode in ("--fit", "--table"):
                with self.subTest(args=args, mode=mode):
                    result = self.run_here([mode] + args, b"V 30 60 5 5.3\n")
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertTrue(result.stderr.startswith(message), result.stderr)


class Warnings(Folder):
    # (input, arguments, the message, whether a row or rows are still written without --strict)
    CASES = [
        ("name airmass m\nS 0.95 5\nS 1.5 5.2\nS 2 5.3\n", [],
         ":2: warning: airmass = 0.950000 is below 1, the air mass at the zenith (zenith angles or "
         "altitudes given as air masses?)"),
        ("name airmass m\nS 45 5\nS 1.5 5.2\nS 2 5.3\n", [],
         ":2: warning: airmass = 45.000000 is above 40, more than the air mass at the horizon"),
        ("S 30 5\nS 31 5.01\nS 32 5.012\n", [],
         ':1: warning: star "S": its air masses span 0.024'),
        ("S 30 5\nS 60 8\nS 45 6.1\n", [],
         ':1: warning: star "S": B.C. = -3.497143 is steeper than 1.500000 magnitudes per air mass'),
        ("S 30 5\nS 60 5.3\nS 45 5.12\nT 30 6\nT 60 5.95\nT 45 5.97\nU 30 7\nU 60 7.3\nU 45 7.1\n",
         ["--common"], ':4: warning: star "T": its own B.C. = 0.054902 is positive, where the '
         "night's is -0.214842"),
    ]

    def test_each_warning_and_strict(self):
        for text, args, message in self.CASES:
            with self.subTest(message):
                name = self.write("w.txt", text)
                result = self.run_here(["--fit"] + args + [name])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"zenicorr: w.txt{message}".encode(), result.stderr)
                strict = self.run_here(["--fit", "--strict"] + args + [name])
                self.assertEqual(strict.returncode, 1)
                self.assertIn(f"zenicorr: w.txt{message.replace('warning: ', '')}".encode(),
                              strict.stderr)

    def test_no_observation_at_all(self):
        for args, status in (([], 0), (["--strict"], 1)):
            result = self.run_here(["--fit"] + args, b"# nothing tonight\n")
            self.assertEqual(result.returncode, status)
            self.assertIn(b"standard input: ", result.stderr)
            self.assertIn(b"no observation was read", result.stderr)

    def test_an_air_mass_a_model_cannot_give_is_an_error_for_its_line(self):
        for model, z in (("kasten-young", 97), ("hardie", 89.5)):
            with self.subTest(model):
                result = self.run_here(["--fit", f"--airmass={model}"],
                                       f"S 30 5\nS 60 5.3\nS {z} 9\nS 45 5.1\n".encode())
                self.assertEqual(result.returncode, 1)
                self.assertIn(f":3: alpha = {z:.6f} degrees: --airmass={model} gives no air mass "
                              "there".encode(), result.stderr)
                self.assertNotIn(b"nan", result.stdout)
                self.assertEqual(table(result.stdout.decode())[0]["n"], "3")


class StandardNames(Folder):
    def test_k_is_the_slope_and_the_rest_renamed(self):
        text = b"V 30 5\nV 45 5.1\nV 60 5.3\n"
        plain = table(self.run_here(["--fit"], text).stdout.decode())[0]
        named = table(self.run_here(["--fit", "--standard-names"], text).stdout.decode())[0]
        self.assertEqual(list(named), ["name", "n", "airmass_min", "airmass_max", "k", "k_error",
                                       "m_zenith", "m_zenith_error", "m_outside",
                                       "m_outside_error", "rms", "dof"])
        self.assertEqual(named["k"], plain["B.C."].lstrip("-"))
        self.assertEqual(named["m_zenith"], plain["m0"])
        self.assertEqual(named["m_outside_error"], plain["m_bol_error"])
        row = self.run_here(["--table", "--standard-names"], b"V 30 60 5 5.3\n").stdout.decode()
        self.assertEqual(row, "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tk\tm_zenith\tm_outside\n"
                              "V\t30.000000\t60.000000\t5.000000\t5.300000\t1.154700\t1.999997\t"
                              "0.354905\t4.945096\t4.590191\n")


class TableOfNamedColumns(Folder):
    """The table mode on a header naming air masses or altitudes for the angles."""

    @staticmethod
    def row(name, x1, x2, m1, m2, sep="\t", k=False):
        # The line through two points as the method draws it, the same double operations.
        bc = (m2 - m1) / (x1 - x2)
        m0 = (x1 - 1) * bc + m1
        figures = [m1, m2, x1, x2, -bc if k else bc, m0, m0 + bc]
        return sep.join([name, "", ""] + ["%f" % v for v in figures])

    def test_air_masses_are_the_secants_and_no_angle_is_shown(self):
        text = "star,airmass1,airmass2,m1,m2\nV,1.08,1.93,5.01,5.3\nW,1.2,2.4,6.2,6.45\n"
        for args, sep, k in ((["--table"], "\t", False), (["--table", "--standard-names"], "\t", True),
                             (["--csv"], ",", False)):
            with self.subTest(args):
                result = self.run_here(args, text.encode())
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                rows = result.stdout.decode().splitlines()[1:]
                self.assertEqual(rows, [self.row("V", 1.08, 1.93, 5.01, 5.3, sep, k),
                                        self.row("W", 1.2, 2.4, 6.2, 6.45, sep, k)])
        dc = self.run_here(["--csv", "--decimal-comma"], text.encode()).stdout.decode()
        self.assertEqual(dc.splitlines()[1], self.row("V", 1.08, 1.93, 5.01, 5.3, ";").replace(".", ","))

    def test_an_air_mass_off_the_sky_is_warned_of(self):
        text = b"star airmass1 airmass2 m1 m2\nV 0.9 1.93 5.01 5.3\n"
        result = self.run_here(["--table"], text)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"zenicorr: standard input:2: warning: airmass1 = 0.900000 "
                                        b"is below 1, the air mass at the zenith (zenith angles or "
                                        b"altitudes given as air masses?)\n")
        self.assertEqual(len(result.stdout.splitlines()), 2)
        strict = self.run_here(["--table", "--strict"], text)
        self.assertEqual((strict.returncode, len(strict.stdout.splitlines())), (1, 1))
        brighter = self.run_here(["--table"], b"star airmass1 airmass2 m1 m2\nV 1.1 1.9 5.3 5\n")
        self.assertIn(b"warning: B.C. = 0.375000 is positive", brighter.stderr)

    def test_altitudes_named_give_the_figures_of_altitude(self):
        named = self.run_here(["--table"], b"star altitude1 altitude2 m1 m2\nV 60 30 5 5.3\n"
                                           b"W 80 40 6.2 6.5\nX 0 30 5 5.3\n")
        plain = self.run_here(["--table", "--altitude"], b"V 60 30 5 5.3\nW 80 40 6.2 6.5\n"
                                                         b"X 0 30 5 5.3\n")
        self.assertEqual(named.stdout, plain.stdout)
        self.assertEqual(named.stderr.replace(b":4:", b":3:"), plain.stderr)
        self.assertIn(b"the altitude alpha1 = 0.000000 degrees is at the horizon", named.stderr)


class CommentHeaders(Folder):
    def test_a_comment_is_the_header_only_where_the_records_fit_it(self):
        plain = self.run_here(["--fit"], b"Vega 30 0.03\nVega 60 0.3\nVega 45 0.12\n").stdout
        for comment in (b"# 2026-12-23, visual estimates: star, zenith angle, magnitude\n",
                        b"# the star at zenith distance z and magnitude m\n",
                        b"# star z m\n", b"#name alpha m\n"):
            with self.subTest(comment):
                result = self.run_here(["--fit"], comment + b"Vega 30 0.03\nVega 60 0.3\n"
                                                            b"Vega 45 0.12\n")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, plain)
        # A log's header in a comment, its columns in another order and some passed over.
        result = self.run_here(["--fit"], b"#JD mag star alt\n2454506.5 0.3 Vega 30\n"
                                          b"2454506.6 0.03 Vega 60\n2454506.7 0.12 Vega 45\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, plain)


class ReadingFaults(Folder):
    """Each input a hostile test found read wrong, and what it gives now."""

    def test_a_tab_inside_quotes_decides_nothing(self):
        result = self.run_here(["--csv"], b'"tab\tin",30,60,5,5.3\nVega,30,60,5,5.3\n')
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(len(result.stdout.splitlines()), 3)
        result = self.run_here(["--table"], b'"a;b" 30 60 5 5.3\n')
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_every_output_reads_back_as_the_same_rows(self):
        names = ["#1 star", '"quoted" star', "tab\there", "line\nend", " blank ends ", "a,b;c",
                 'say "hi"', "plain"]
        text = "".join('"' + n.replace('"', '""') + f'" {30 + i} {60 + i} 5 5.3\n'
                       for i, n in enumerate(names))
        fit_text = "".join('"' + n.replace('"', '""') + f'" {z} {m}\n'
                           for n in names for z, m in ((30, 5), (60, 5.3), (45, 5.1)))
        for mode, data in (("--table", text), ("--csv", text)):
            with self.subTest(mode):
                once = self.run_here([mode], data.encode())
                self.assertEqual((once.returncode, once.stderr), (0, b""))
                twice = self.run_here([mode], once.stdout)
                self.assertEqual((twice.returncode, twice.stderr), (0, b""))
                self.assertEqual(twice.stdout, once.stdout)
        for args, columns in (
                (["--fit"], "alpha1=airmass_min,alpha2=airmass_max,m1=m0,m2=m_bol"),
                (["--fit", "--csv"], "alpha1=airmass_min,alpha2=airmass_max,m1=m0,m2=m_bol"),
                (["--fit", "--residuals"], "alpha1=alpha,alpha2=airmass,m1=m,m2=fitted")):
            with self.subTest(args):
                once = self.run_here(args, fit_text.encode())
                self.assertEqual((once.returncode, once.stderr), (0, b""))
                csv_out = "--csv" in args
                back = self.run_here(["--csv" if csv_out else "--table", "--columns=" + columns],
                                     once.stdout)
                self.assertEqual(back.returncode, 0, back.stderr)
                self.assertEqual(names_of(back.stdout, csv_out), names_of(once.stdout, csv_out))
                self.assertEqual(sorted(set(names_of(once.stdout, csv_out))), sorted(names))

    def test_a_two_column_csv_is_read_as_commas(self):
        result = self.run_here(["--fit"], b"alpha,m\n30,5\n60,5.3\n45,5.1\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(table(result.stdout.decode())[0]["n"], "3")
        result = self.run_here(["--fit"], b"30,5\n60,5.3\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"(fields separated by commas? then --separator=comma)", result.stderr)

    def test_optional_trailing_columns_never_change_a_name(self):
        result = self.run_here(["--table"], b"name alpha1 alpha2 m1 m2 note\n51 Peg 30 60 5 5.3\n"
                                            b"51 Peg 30 60 5 5.3 hazy\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual([line.split(b"\t")[0] for line in result.stdout.splitlines()[1:]],
                         [b"51 Peg", b"51 Peg"])

    def test_cr_alone_ends_a_line(self):
        result = self.run_here(["--table"], b"V 30 60 5 5.3\rW 10 50 6.2 6.5\r")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual([line.split(b"\t")[0] for line in result.stdout.splitlines()[1:]],
                         [b"V", b"W"])

    def test_a_name_ending_in_a_number_is_quoted_in_every_mode(self):
        for mode, line in (("--table", b"Vega 30 60 5 5.4 5.3\n"), ("--fit", b"Vega 30 60 5 5.4 5.3\n"),
                           ("--csv", b"Vega 30 60 5 5.4 5.3\n")):
            with self.subTest(mode):
                result = self.run_here([mode], line)
                self.assertEqual((result.returncode, result.stdout.count(b"\n")), (1, 1))
                self.assertIn(b'(a name that ends in a number is quoted: "Vega 30")', result.stderr)
        result = self.run_here(["--table"], b'"Vega 30" 60 5 5.4 5.3\n')
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_a_separator_that_leaves_the_first_line_without_a_number_says_so(self):
        result = self.run_here(["--table", "--separator=comma"], b"V\t30\t60\t5\t5.3\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zenicorr: standard input:1: 1 field and no number, where "
                                        b"a header would name its columns (the file's separator "
                                        b"is a comma, set by --separator)\n")
        # A header of its own separator is still one.
        result = self.run_here(["--table", "--separator=comma"],
                               b"star,alpha1,alpha2,m1,m2\nV,30,60,5,5.3\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_blanks_within_a_typed_name_are_one(self):
        result = self.run_here(["--fit"], b"Alpha  Lyr 30 5\nAlpha Lyr 60 5.3\nAlpha\tLyr 45 5.1\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        rows = table(result.stdout.decode())
        self.assertEqual([(r["name"], r["n"]) for r in rows], [("Alpha Lyr", "3")])


if __name__ == "__main__":
    program.main(verbosity=2)
