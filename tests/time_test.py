"""Logs of times: the altitude computed from each observation's time, the site and the star's
place, checked against astropy's AltAz frame (its figures kept in tests/files/time_expected.tsv,
written by tests/support/make_time_fixture.py); the air mass of each model from that altitude
against the model's published formula at astropy's zenith angle, true or refracted as the model
takes it; each time form and each way of giving the places; the refusals; stars below the
horizon; and the fit of a log of JD, name and magnitude equal to the fit of the same
observations with astropy's air masses given.

Usage: time_test.py [EMULATOR] PATH/TO/zenicorr
"""
import csv
import io
import math
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
import program  # noqa: E402

FILES = os.path.join(HERE, "files")
SITE = "--site=31.9583,-111.5967,2096"
STARS = "--stars=time_stars.txt"
ALTITUDE_TOLERANCE = 0.005  # degrees
AIRMASS_TOLERANCE = 1e-3  # below air mass 3


def secant(z):  # the dialogue's own degree
    return 1 / math.cos(z * 3.14159 / 180)


def hardie(z):  # Hardie 1962, in Astronomical Techniques, ch. 8
    s = 1 / math.cos(math.radians(z)) - 1
    return 1 + s - 0.0018167 * s - 0.002875 * s ** 2 - 0.0008083 * s ** 3


def young(z):  # Young 1994, Applied Optics 33, 1108, of the true zenith angle
    c = math.cos(math.radians(z))
    return ((1.002432 * c * c + 0.148386 * c + 0.0096467) /
            (c ** 3 + 0.149864 * c * c + 0.0102963 * c + 0.000303978))


def kasten_young(z):  # Kasten and Young 1989, Applied Optics 28, 4735
    return 1 / (math.cos(math.radians(z)) + 0.50572 * (96.07995 - z) ** -1.6364)


# Each model, and whether it takes the refracted (apparent) zenith angle.
MODELS = [("secant", secant, True), ("hardie", hardie, True), ("young", young, False),
          ("kasten-young", kasten_young, True)]


def rows_of(text):
    return list(csv.DictReader(io.StringIO(text), delimiter="\t"))


def expected():
    """Astropy's altitudes of the logs' lines, in the order of the lines."""
    with open(os.path.join(FILES, "time_expected.tsv")) as f:
        return rows_of(f.read())


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        for name in os.listdir(FILES):
            if name.startswith("time_"):
                shutil.copy(os.path.join(FILES, name), self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)
        return name

    def run_here(self, args, data=b""):
        return program.run(data, args, timeout=120, cwd=self.dir)

    def fit(self, args, status=0):
        result = self.run_here(["--fit"] + args)
        if status is not None:
            self.assertEqual(result.returncode, status, result.stderr.decode())
        return result


# Each time form and each way of giving the places: the same observations.
LOGS = [("time_jd.txt", [STARS]), ("time_mjd.txt", []), ("time_date.csv", []),
        ("time_dateobs.txt", [])]


class Altitudes(Folder):
    def test_the_altitude_column_matches_astropy_in_each_time_form(self):
        wanted = expected()
        for log, args in LOGS:
            with self.subTest(log):
                result = self.fit(["--residuals", "--airmass=young", SITE, log] + args)
                self.assertEqual(result.stderr, b"")
                rows = rows_of(result.stdout.decode())
                self.assertEqual(len(rows), len(wanted))
                lines = {int(r["line"]): r for r in rows}
                first = min(lines)
                for k, want in enumerate(wanted):
                    row = lines[first + k]
                    self.assertEqual(row["name"], want["name"])
                    self.assertLess(abs(float(row["altitude"]) - float(want["geometric"])),
                                    ALTITUDE_TOLERANCE, f"{log} line {first + k}")

    def test_each_models_air_mass_from_astropys_zenith_angle(self):
        wanted = expected()
        for model, formula, apparent in MODELS:
            with self.subTest(model):
                result = self.fit(["--residuals", "--airmass=" + model, SITE, STARS,
                                   "time_jd.txt"])
                rows = rows_of(result.stdout.decode())
                checked = 0
                for row, want in zip(sorted(rows, key=lambda r: int(r["line"])), wanted):
                    z = 90 - float(want["apparent" if apparent else "geometric"])
                    x = formula(z)
                    if x >= 3:
                        continue
                    checked += 1
                    self.assertLess(abs(float(row["airmass"]) - x), AIRMASS_TOLERANCE,
                                    f"{model}: {row}")
                    # The alpha column is the angle the model took.
                    self.assertLess(abs(float(row["alpha"]) - z), ALTITUDE_TOLERANCE)
                self.assertGreater(checked, len(wanted) // 2)

    def test_the_fit_equals_that_of_astropys_air_masses_given(self):
        wanted = expected()
        for model, formula, apparent in MODELS:
            with self.subTest(model):
                with open(os.path.join(self.dir, "time_jd.txt")) as f:
                    lines = [line.split() for line in f if not line.startswith("#")]
                plain = "name airmass m\n" + "".join(
                    f'"{" ".join(parts[1:-1])}" '
                    f'{formula(90 - float(w["apparent" if apparent else "geometric"])):.9f} '
                    f'{parts[-1]}\n' for parts, w in zip(lines, wanted))
                theirs = rows_of(self.fit([self.write("plain.txt", plain)]).stdout.decode())
                ours = rows_of(self.fit(["--airmass=" + model, SITE, STARS,
                                         "time_jd.txt"]).stdout.decode())
                self.assertEqual([r["name"] for r in ours], [r["name"] for r in theirs])
                for a, b in zip(ours, theirs):
                    for column, tolerance in [("B.C.", 2e-3), ("m0", 1e-3), ("m_bol", 2e-3),
                                              ("airmass_min", 1e-3)]:
                        self.assertLess(abs(float(a[column]) - float(b[column])), tolerance,
                                        f"{model} {a['name']} {column}")

    def test_common_fits_the_log_too(self):
        result = self.fit(["--common", SITE, STARS, "time_jd.txt"])
        rows = rows_of(result.stdout.decode())
        self.assertEqual(len(rows), 8)
        self.assertEqual(len({r["B.C."] for r in rows}), 1)

    def test_a_star_below_the_horizon_is_an_error_for_its_line(self):
        with open(os.path.join(FILES, "time_below_expected.tsv")) as f:
            below = rows_of(f.read())
        result = self.fit([SITE, STARS, "time_below.txt"], status=1)
        messages = result.stderr.decode().splitlines()
        self.assertEqual(len(messages), len(below))
        for k, (message, want) in enumerate(zip(messages, below)):
            self.assertTrue(message.startswith(f"zenicorr: time_below.txt:{k + 2}: star "),
                            message)
            self.assertIn("below the horizon", message)
            shown = float(message.split("(altitude ")[1].split()[0])
            self.assertLess(abs(shown - float(want["geometric"])), ALTITUDE_TOLERANCE)

    def test_a_line_below_the_horizon_leaves_the_others_fitted(self):
        with open(os.path.join(self.dir, "time_below.txt")) as f:
            low = f.read().splitlines()[1]
        with open(os.path.join(self.dir, "time_jd.txt")) as f:
            log = f.read()
        result = self.fit([SITE, STARS, self.write("mixed.txt", log + low + "\n")], status=1)
        self.assertEqual(len(rows_of(result.stdout.decode())), 8)
        self.assertIn(b"mixed.txt:%d: " % (log.count("\n") + 1), result.stderr)


# A header's time or place that does not read, and what is reported: (file text, options,
# the message's start after "zenicorr: log.txt:LINE: ", its line).
BAD_FIELDS = [
    ("JD star mag\n2458930.78x Dubhe 1.8\n", [STARS], 2,
     'field 1 (the jd): "2458930.78x" is not a Julian Date'),
    ("JD star mag\n58930.78 Dubhe 1.8\n", [STARS], 2,
     'field 1 (the jd): "58930.78" is a Julian Date outside the years 1800 to 2199 '
     "(a reduced Julian Date?"),
    ("MJD star mag\n5893O.2 Dubhe 1.8\n", [STARS], 2,
     'field 1 (the mjd): "5893O.2" is not a Modified Julian Date'),
    ("date time star mag\n2020-02-30 06:47:07 Dubhe 1.8\n", [STARS], 2,
     'fields 1 and 2 (the date and time): "2020-02-30" has no day 30 in its month'),
    ("date time star mag\n2020-03-22 06:67:07 Dubhe 1.8\n", [STARS], 2,
     'fields 1 and 2 (the date and time): "06:67:07" has no minute 67'),
    ("DATE-OBS star mag\n2020-03-22 Dubhe 1.8\n", [STARS], 2,
     'field 1 (the dateobs): "2020-03-22" gives the date without the time of day'),
    ("JD star RA_h Dec mag\n2458930.78 Dubhe 25.1 61.75 1.8\n", [], 2,
     'field 3 (the ra): the right ascension "25.1" is not 0 to 24 hours'),
    ("JD star RA Dec mag\n2458930.78 Dubhe 165.93 61.75 1.8\n", [], 2,
     'field 3 (the ra): the right ascension "165.93" is a decimal number, in hours or degrees'),
    ("JD star RA Dec mag\n2458930.78 Dubhe 11:03:43.7 91:00:00 1.8\n", [], 2,
     'field 4 (the dec): the declination "91:00:00" is not -90 to +90 degrees'),
    ("JD star mag\n2458930.78 Vega 1.8\n", [STARS], 2,
     'star "Vega" is not in --stars=time_stars.txt'),
    # Whole files refused at their header: the time scale, or what the command line lacks.
    ("HJD star mag\n2458930.78 Dubhe 1.8\n", [STARS], 1,
     '"HJD" holds heliocentric Julian Dates, when the light reached the Sun; the altitude '
     "needs the time at the telescope in UTC"),
    ("BJD_TDB star mag\n2458930.78 Dubhe 1.8\n", [STARS], 1,
     '"BJD_TDB" holds barycentric Julian Dates'),
    ("JD_TT star mag\n2458930.78 Dubhe 1.8\n", [STARS], 1, '"JD_TT" holds times in TT, not UTC'),
    ("#JD star mag\n2458930.78 Dubhe 1.8\n", [], 1, "the header names times but no ra and dec "
     "columns: the stars' J2000 places are given by --stars=FILE"),
]


class Refusals(Folder):
    def test_a_field_that_does_not_read_is_named(self):
        for text, options, line, message in BAD_FIELDS:
            with self.subTest(text):
                result = self.fit([SITE] + options + [self.write("log.txt", text)], status=1)
                want = f"zenicorr: log.txt:{line}: {message}"
                self.assertTrue(result.stderr.decode().startswith(want), result.stderr)

    def test_times_without_a_site_say_what_is_missing(self):
        for text in ["JD star mag\n2458930.78 Dubhe 1.8\n", "# JD star mag\n2458930.78 Dubhe 1.8\n",
                     "date,time,star,mag\n2020-03-22,06:00,Dubhe,1.8\n"]:
            with self.subTest(text):
                result = self.fit([self.write("log.txt", text)], status=1)
                self.assertIn(b"zenicorr: log.txt:1: the header names times", result.stderr)
                self.assertIn(b"the altitudes need the site, --site=LAT,LON[,HEIGHT]",
                              result.stderr)

    def test_an_angle_given_wins_over_the_time(self):
        text = "JD star alt mag\n2458930.78 Dubhe 30 1.8\n2458930.80 Dubhe 60 1.5\n"
        ours = self.fit([SITE, STARS, self.write("log.txt", text)])
        plain = self.fit(["--altitude", self.write("plain.txt", "star alt m\nDubhe 30 1.8\n"
                                                   "Dubhe 60 1.5\n")])
        self.assertEqual(ours.stdout, plain.stdout)

    USAGE = [
        (["--stars=time_stars.txt"], b"--stars: the stars' places give altitudes only with --site"),
        (["--site=95,10"], b"--site=95,10: the latitude 95 is not -90 to +90 degrees"),
        (["--site=10"], b'--site=10: "10" is not LAT,LON or LAT,LON,HEIGHT'),
        (["--site=1,2", "--ra-unit=rad"], b"--ra-unit=rad: a decimal right ascension is in h"),
        (["--site=1,2", "--stars="], b"--stars=: no file named"),
    ]

    def test_usage_errors(self):
        for args, message in self.USAGE:
            with self.subTest(args):
                result = self.fit(args + ["time_jd.txt"], status=2)
                self.assertTrue(result.stderr.startswith(b"zenicorr: " + message), result.stderr)

    STAR_FILES = [
        ("Dubhe 11:03:43.7 +61:45:03 extra\n", [], 1, 'the right ascension "+61:45:03"'),
        ("Dubhe 165.932 61.75\n", [], 1, 'the right ascension "165.932" is a decimal number'),
        ("Dubhe 11:03:43.7 +61:45:03\nDubhe 11:03:43.7 +62:45:03\n", [], 2,
         'the star "Dubhe" is given again, at another place'),
        ("Dubhe 11:03:43.7\n", [], 1, "2 fields, where a star is given as: name RA Dec"),
    ]

    def test_a_stars_file_line_that_does_not_read(self):
        for text, options, line, message in self.STAR_FILES:
            with self.subTest(text):
                self.write("stars.txt", text)
                result = self.fit([SITE, "--stars=stars.txt"] + options + ["time_jd.txt"],
                                  status=1)
                self.assertIn(f"zenicorr: stars.txt:{line}: {message}".encode(), result.stderr)


class StarFiles(Folder):
    # The same places in each form a file of stars may give them.
    FORMS = [
        "name,RA_deg,Dec\nDubhe,165.932083,61.750833\nSirius,101.287083,-16.716111\n",
        "Dubhe\t11.0621389\t61:45:03\nSirius\t6.7524722\t-16:42:58\n",
    ]

    def test_each_form_gives_the_places(self):
        with open(os.path.join(FILES, "time_jd.txt")) as f:
            log = "#JD star mag\n" + "".join(
                line for line in f if line.split()[1:2] in (["Dubhe"], ["Sirius"]))
        self.write("log.txt", log)
        theirs = self.fit([SITE, STARS, "--residuals", "log.txt"]).stdout
        for text in self.FORMS:
            with self.subTest(text):
                self.write("stars.txt", text)
                ours = self.fit([SITE, "--stars=stars.txt", "--ra-unit=h", "--residuals",
                                 "log.txt"])
                a, b = rows_of(ours.stdout.decode()), rows_of(theirs.decode())
                self.assertEqual(len(a), len(b))
                for x, y in zip(a, b):
                    self.assertLess(abs(float(x["altitude"]) - float(y["altitude"])), 1e-4)


class HeldLines(Folder):
    """The altitudes of a log's lines are computed several at a time: what is said of each
    line still comes in the order of the lines, among the reader's own messages, and each
    star of a row of times is fitted at its own place."""

    def log_lines(self):
        with open(os.path.join(self.dir, "time_jd.txt")) as f:
            return [line for line in f if not line.startswith("#")]

    def test_messages_stand_in_the_order_of_their_lines(self):
        good = self.log_lines()
        with open(os.path.join(self.dir, "time_below.txt")) as f:
            below = f.read().splitlines()[1:]
        # Lines that fail, by where they stand (counting the header as line 1): below the
        # horizon, a field that does not read, a star without a place; at the edges of the
        # batches the altitudes are computed in and within them.
        bad = {3: below[0] + "\n", 16: "2458930.7x Dubhe 1.8\n", 17: below[1] + "\n",
               18: "2458930.78 Vega 1.8\n", 19: below[2] + "\n", 34: below[3] + "\n",
               35: "2458930.78 Dubhe\n", 50: below[4] + "\n"}
        lines, k = ["JD star mag\n"], 0
        while len(lines) < 60:
            number = len(lines) + 1
            if number in bad:
                lines.append(bad[number])
            else:
                lines.append(good[k % len(good)])
                k += 1
        result = self.fit([SITE, STARS, self.write("log.txt", "".join(lines))], status=1)
        told = [int(m.split(":")[2]) for m in result.stderr.decode().splitlines()
                if m.startswith("zenicorr: log.txt:") and "warning" not in m]
        self.assertEqual(told, sorted(bad), result.stderr.decode())
        # The lines that stand are fitted: each star's count of observations.
        rows = {r["name"]: int(r["n"]) for r in rows_of(result.stdout.decode())}
        counts = {}
        for number, line in enumerate(lines[1:], start=2):
            if number not in bad:
                name = " ".join(line.split()[1:-1])
                counts[name] = counts.get(name, 0) + 1
        self.assertEqual(rows, counts)

    def test_the_stars_of_an_astroimagej_row_of_times_are_each_at_their_place(self):
        # AstroImageJ's columns with the time and no air mass: the target and the comparison
        # star, measured at one time, each at its own place from --stars by their labels.
        good = [line.split() for line in self.log_lines()]
        by_name = {}
        for parts in good:
            by_name.setdefault(" ".join(parts[1:-1]), []).append(parts)
        target, comparison = by_name["Dubhe"], by_name["Procyon"]
        n = min(len(target), len(comparison))
        self.write("labels.txt", "T1 11:03:43.7 +61:45:03\nC2 07:39:18.1 +05:13:30\n")
        aij = " \tLabel\tJD_UTC\tFILTER\tSource_AMag_T1\tSource_AMag_C2\n" + "".join(
            f"{k + 1}\tf{k}.fits\t{target[k][0]}\tV\t{target[k][-1]}\t{comparison[k][-1]}\n"
            for k in range(n))
        split = "JD star filter mag\n" + "".join(
            f"{target[k][0]} T1 V {target[k][-1]}\n{target[k][0]} C2 V {comparison[k][-1]}\n"
            for k in range(n))
        args = [SITE, "--stars=labels.txt", "--residuals"]
        ours = self.fit(args + [self.write("aij.tsv", aij)], status=None)
        theirs = self.fit(args + [self.write("split.txt", split)], status=None)
        a, b = rows_of(ours.stdout.decode()), rows_of(theirs.stdout.decode())
        self.assertEqual(len(a), 2 * n - sum(1 for m in theirs.stderr.splitlines()
                                              if b"below the horizon" in m))
        self.assertEqual(len(a), len(b))
        for x, y in zip(a, b):
            for column in ("name", "altitude", "alpha", "airmass", "m", "fitted", "residual"):
                self.assertEqual(x[column], y[column], column)


class Calibration(Folder):
    """--calibrate takes a log of times as --fit does: the standards' air masses from their
    altitudes."""

    CATALOGUE = {"Sirius": -1.46, "Procyon": 0.37, "Regulus": 1.40, "Arcturus": -0.05,
                 "alpha Boo B": 3.2, "Spica": 0.97, "Dubhe": 1.79, "Betelgeuse": 0.42}

    def test_the_transformation_equals_that_of_astropys_air_masses_given(self):
        wanted = expected()
        with open(os.path.join(self.dir, "time_jd.txt")) as f:
            lines = [line.split() for line in f if not line.startswith("#")]
        names = [" ".join(parts[1:-1]) for parts in lines]
        timed = "JD\tstar\tmag\tmcat\n" + "".join(
            f"{parts[0]}\t{name}\t{parts[-1]}\t{self.CATALOGUE[name]}\n"
            for parts, name in zip(lines, names))
        for model, formula, apparent in MODELS:
            with self.subTest(model):
                given = "star\tairmass\tmag\tmcat\n" + "".join(
                    f"{name}\t"
                    f"{formula(90 - float(w['apparent' if apparent else 'geometric'])):.9f}\t"
                    f"{parts[-1]}\t{self.CATALOGUE[name]}\n"
                    for parts, name, w in zip(lines, names, wanted))
                theirs = rows_of(self.run_here(["--calibrate", self.write("given.txt", given)])
                                 .stdout.decode())
                result = self.run_here(["--calibrate", "--airmass=" + model, SITE, STARS,
                                        self.write("timed.txt", timed)])
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                ours = rows_of(result.stdout.decode())
                self.assertEqual(len(ours), 1)
                for column, tolerance in [("zp", 2e-3), ("k", 2e-3), ("rms", 1e-3)]:
                    self.assertLess(abs(float(ours[0][column]) - float(theirs[0][column])),
                                    tolerance, f"{model} {column}")
                self.assertEqual(ours[0]["n"], theirs[0]["n"])

    def test_the_residuals_give_the_altitude(self):
        wanted = expected()
        with open(os.path.join(self.dir, "time_jd.txt")) as f:
            lines = [line.split() for line in f if not line.startswith("#")]
        timed = "JD star mag mcat\n" + "".join(
            f"{parts[0]} \"{' '.join(parts[1:-1])}\" {parts[-1]} 1.0\n" for parts in lines)
        result = self.run_here(["--calibrate", "--residuals", SITE, STARS,
                                self.write("timed.txt", timed)])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        rows = rows_of(result.stdout.decode())
        self.assertEqual(len(rows), len(wanted))
        for row, want in zip(rows, wanted):
            self.assertEqual(row["name"], want["name"])
            self.assertLess(abs(float(row["altitude"]) - float(want["geometric"])),
                            ALTITUDE_TOLERANCE)

    def test_what_the_fit_refuses_the_calibration_refuses(self):
        below = "JD star mag mcat\n2458930.868277 Sirius 5.0 -1.46\n"
        result = self.run_here(["--calibrate", SITE, STARS, self.write("below.txt", below)])
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"zenicorr: below.txt:2: star \"Sirius\" is below the horizon",
                      result.stderr)
        result = self.run_here(["--calibrate", STARS, "time_jd.txt"])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"--stars: the stars' places give altitudes only with --site",
                      result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
