"""zenicorr.fit of a log of times held as data (a DataFrame or a dict of arrays): a Julian Date
a row, the star, its magnitude, and its place from ra and dec columns or from stars=. Each
against the program's --fit --site --stars on the same log as a file, field by field, and the
computed altitudes against astropy's (tests/files/time_expected.tsv); the rows the program
leaves out (below the horizon, a star without a place, a time that does not read) told at
their rows, and what cannot be a log of times refused."""
import re

import numpy as np
import pandas as pd
import pytest

import zenicorr
from conftest import TESTS, quiet
from test_fit import module_rows, program_rows

FILES = TESTS / "files"
# The site of tests/time_test.py's logs and of their astropy fixture.
SITE = "31.9583,-111.5967,2096"
MESSAGE = re.compile(r"^zenicorr: (.*?):(\d+): (.*)$")


def log_lines(path):
    """(line number, JD text, star, magnitude text) of each observation of a `JD star mag`
    log, read here by splitting, not by the module: a name may hold blanks."""
    out = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#") or line.startswith("JD "):
            continue
        fields = line.split()
        out.append((number, fields[0], " ".join(fields[1:-1]).strip('"'), fields[-1]))
    return out


def star_places(text):
    """{name: (RA text, Dec text)} of a stars file of `name RA Dec` lines."""
    out = {}
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            fields = line.split()
            out[" ".join(fields[:-2])] = (fields[-2], fields[-1])
    return out


def residuals_by_line(stars_and_residuals, lines=None):
    """The residuals' rows keyed by their line: the program's and the file's own have a line
    column; data's name its rows by label, which `lines` turns into the log's lines."""
    residuals = stars_and_residuals[1]
    if "row" in residuals.columns:
        residuals = residuals.assign(row=[lines[r] for r in residuals["row"]])
        residuals = residuals.rename(columns={"row": "line"})
    return module_rows(residuals)


# (the log, fit's keyword arguments as the program's options): each read by read() into a
# frame, then fit, against the program on the file.
READ_CASES = [
    ("time_jd.txt", {"stars": "time_stars.txt"}),
    ("time_jd.txt", {"stars": "time_stars.txt", "airmass": "young", "residuals": True}),
    ("time_jd.txt", {"stars": "time_stars.txt", "common": True}),
    ("time_mjd.txt", {}),
    ("time_mjd.txt", {"airmass": "kasten-young", "residuals": True}),
    ("time_mjd.txt", {"stars": "time_stars.txt", "clip": 2.0, "residuals": True}),
]


def program_args(options, logs):
    args = ["--fit", "--csv", "--site=" + SITE]
    for key, value in options.items():
        if key == "stars":
            args.append(f"--stars={logs / value}")
        elif key == "ra_unit":
            args.append(f"--ra-unit={value}")
        elif value is True:
            args.append("--" + key.replace("_", "-"))
        else:
            args.append(f"--{key}={value:g}" if isinstance(value, float) else f"--{key}={value}")
    return args


def with_paths(options, logs):
    return {k: (logs / v if k == "stars" else v) for k, v in options.items()}


@pytest.mark.parametrize("log, options", READ_CASES, ids=lambda v: str(v))
def test_a_frame_read_from_a_log_fits_as_the_program_fits_the_log(program, logs, log, options):
    path = logs / log
    want, result = program_rows(program, program_args(options, logs), path)
    assert result.returncode == 0, result.stderr
    assert len(want) > 2
    given = with_paths(options, logs)
    sky = {k: v for k, v in given.items() if k == "stars"}
    frame = zenicorr.read(path, site=SITE, **sky)
    got = quiet(zenicorr.fit, frame, site=SITE, **given)
    if options.get("residuals"):
        lines = frame["line"].to_numpy()
        assert residuals_by_line(got, lines) == want
        # The log's JDs, written with 6 decimals, are read back from the frame's doubles as
        # the same times: the altitudes are the file's to the bit, not only to the digit.
        of_file = quiet(zenicorr.fit, path, site=SITE, **given)[1]
        assert np.array_equal(got[1]["altitude"].to_numpy(), of_file["altitude"].to_numpy())
    else:
        assert module_rows(got) == want
    # A dict of the frame's arrays is the same data.
    arrays = {c: frame[c].to_numpy() for c in frame.columns}
    again = quiet(zenicorr.fit, arrays, site=SITE, **given)
    if options.get("residuals"):
        assert residuals_by_line(again, lines) == want
    else:
        assert module_rows(again) == want


@pytest.mark.parametrize("options", [{}, {"residuals": True, "airmass": "hardie"}])
def test_a_log_read_by_pandas_fits_as_the_program_fits_it(program, logs, options):
    # time_mjd.txt as pandas reads it: MJDs as float64, the places as the log's sexagesimal
    # texts, under the log's own header names.
    path = logs / "time_mjd.txt"
    frame = pd.read_csv(path, sep="\t")
    assert frame["MJD"].dtype == np.float64 and frame["RA"].dtype == object
    want, result = program_rows(program, program_args(options, logs), path)
    assert result.returncode == 0, result.stderr
    got = quiet(zenicorr.fit, frame, site=SITE, **options)
    if options.get("residuals"):
        assert residuals_by_line(got, [i + 2 for i in range(len(frame))]) == want
    else:
        assert module_rows(got) == want


@pytest.mark.parametrize("log", ["time_date.csv", "time_dateobs.txt"])
def test_a_frame_of_dates_read_as_jds_fits_within_the_doubles_step(program, logs, log):
    # A date and time of day read into one double JD is held to some 40 microseconds, not
    # to the decimals of its seconds: the altitudes move by at most that much sky, far
    # within the 0.005 degrees the altitudes are checked to against astropy.
    path = logs / log
    want, result = program_rows(program, ["--fit", "--csv", "--site=" + SITE, "--residuals"],
                                path)
    assert result.returncode == 0, result.stderr
    frame = zenicorr.read(path, site=SITE)
    got = quiet(zenicorr.fit, frame, site=SITE, residuals=True)[1]
    header = want[0]
    rows = {int(r[header.index("line")]): r for r in want[1:]}
    assert len(got) == len(rows)
    for row, line in zip(got.itertuples(index=False), frame["line"].to_numpy()[got["row"]]):
        expected = rows[int(line)]
        assert row.name == expected[0]
        for column, tolerance in [("altitude", 1e-6), ("alpha", 1e-6), ("airmass", 1e-6),
                                  ("fitted", 1e-6), ("residual", 1e-6)]:
            assert abs(getattr(row, column) - float(expected[header.index(column)])) \
                <= tolerance, (line, column)
    stars = quiet(zenicorr.fit, frame, site=SITE)
    want_stars, _ = program_rows(program, ["--fit", "--csv", "--site=" + SITE], path)
    assert [r[0] for r in module_rows(stars)] == [r[0] for r in want_stars]
    for got_row, want_row in zip(module_rows(stars)[1:], want_stars[1:]):
        assert np.allclose([float(x) for x in got_row[1:]], [float(x) for x in want_row[1:]],
                           rtol=0, atol=2e-6)


# The stars of time_jd.txt with their places in each form a column may hold them, and the
# program's option that reads the same places from a stars file: (stars file, --ra-unit,
# the frame's RA column and the type of its values, fit's ra_unit).
PLACES = {
    "sexagesimal": "Dubhe 11:03:43.7 +61:45:03\nalpha Boo B 14:15:39.7 +19:10:57\n"
                   "Procyon 07:39:18.1 +05:13:30\nSpica 13:25:11.6 -11:09:41\n"
                   "Arcturus 14:15:39.7 +19:10:57\nRegulus 10:08:22.3 +11:58:02\n"
                   "Betelgeuse 05:55:10.3 +07:24:25\nSirius 06:45:08.9 -16:42:58\n",
    "degrees": "Dubhe 165.932083 61.750833\nalpha Boo B 213.915417 19.1825\n"
               "Procyon 114.825417 5.225\nSpica 201.29825 -11.161389\n"
               "Arcturus 213.915417 19.1825\nRegulus 152.092917 11.967222\n"
               "Betelgeuse 88.792917 7.406944\nSirius 101.287083 -16.716111\n",
    "hours": "Dubhe 11.0621389 61.750833\nalpha Boo B 14.2610278 19.1825\n"
             "Procyon 7.6550278 5.225\nSpica 13.4198833 -11.161389\n"
             "Arcturus 14.2610278 19.1825\nRegulus 10.1395278 11.967222\n"
             "Betelgeuse 5.9195278 7.406944\nSirius 6.7524722 -16.716111\n",
}
PLACE_CASES = [
    # (places, --ra-unit, RA column, values as, fit's ra_unit)
    ("sexagesimal", None, "RA", str, None),
    ("sexagesimal", None, "raj2000", str, "deg"),  # a sexagesimal RA is hours whatever
    ("degrees", "deg", "ra", float, None),  # numbers are degrees unless told
    ("degrees", "deg", "RA_deg", float, "h"),  # the column's name wins, as a header's
    ("degrees", "deg", "ra", str, "deg"),
    ("hours", "h", "ra", float, "h"),
    ("hours", "h", "RA_h", float, None),
    ("hours", "h", "RA_h", str, "deg"),
]


def frame_of_places(log, places, ra_column, as_type):
    rows = log_lines(log)
    stars = star_places(PLACES[places])
    return pd.DataFrame({
        "JD": [float(jd) for _, jd, _, _ in rows],
        "star": [name for _, _, name, _ in rows],
        ra_column: [as_type(stars[name][0]) for _, _, name, _ in rows],
        "Dec": [as_type(stars[name][1]) for _, _, name, _ in rows],
        "mag": [float(m) for _, _, _, m in rows],
    }), [line for line, _, _, _ in rows]


@pytest.mark.parametrize("places, unit, ra_column, as_type, ra_unit", PLACE_CASES,
                         ids=lambda v: getattr(v, "__name__", str(v)))
def test_ra_and_dec_columns_give_the_places_stars_would(program, logs, places, unit, ra_column,
                                                        as_type, ra_unit):
    stars = logs / f"{places}.txt"
    stars.write_text(PLACES[places])
    args = ["--fit", "--csv", "--site=" + SITE, f"--stars={stars}", "--residuals"]
    if unit:
        args.append(f"--ra-unit={unit}")
    want, result = program_rows(program, args, logs / "time_jd.txt")
    assert result.returncode == 0, result.stderr
    frame, lines = frame_of_places(logs / "time_jd.txt", places, ra_column, as_type)
    got = quiet(zenicorr.fit, frame, site=SITE, ra_unit=ra_unit, residuals=True)
    assert residuals_by_line(got, lines) == want


def test_the_altitudes_of_a_frame_are_astropys(logs):
    # Against astropy's geometric altitudes of the same times and places, to the tolerance
    # tests/time_test.py holds the program to.
    expected = pd.read_csv(FILES / "time_expected.tsv", sep="\t", dtype={"jd": str})
    stars = star_places(PLACES["sexagesimal"])
    frame = pd.DataFrame({"jd": expected["jd"].astype(float).to_numpy(),
                          "name": expected["name"].to_numpy(),
                          "ra": [stars[n][0] for n in expected["name"]],
                          "dec": [stars[n][1] for n in expected["name"]],
                          "m": np.linspace(1, 2, len(expected))},
                         index=pd.RangeIndex(100, 100 + len(expected)))
    _, residuals = quiet(zenicorr.fit, frame, site=SITE, residuals=True)
    got = residuals.set_index("row").loc[frame.index]
    assert list(got["name"]) == list(expected["name"])
    assert np.abs(got["altitude"].to_numpy() - expected["geometric"].to_numpy()).max() < 0.005


def program_messages(result):
    """(line, why) of each of the program's messages about its file."""
    out = []
    for text in result.stderr.splitlines():
        m = MESSAGE.match(text)
        assert m, text
        out.append((int(m.group(2)), m.group(3)))
    return out


def below_horizon_night(logs):
    """time_jd.txt with time_below.txt's lines after it, as a file and as a frame labelled
    by the file's lines."""
    above, below = logs / "time_jd.txt", logs / "time_below.txt"
    path = logs / "mixed.txt"
    path.write_text(above.read_text() + "".join(
        line + "\n" for line in below.read_text().splitlines()[1:]))
    rows = log_lines(path)
    frame = pd.DataFrame({"jd": [float(jd) for _, jd, _, _ in rows],
                          "name": [n for _, _, n, _ in rows],
                          "m": [float(m) for _, _, _, m in rows]},
                         index=[line for line, _, _, _ in rows])
    return path, frame


@pytest.mark.parametrize("strict", [False, True])
def test_a_row_below_the_horizon_is_told_at_its_row_as_the_program_tells_its_line(
        program, logs, strict):
    path, frame = below_horizon_night(logs)
    stars = logs / "time_stars.txt"
    args = ["--fit", "--csv", "--site=" + SITE, f"--stars={stars}"] + (["--strict"] * strict)
    want, result = program_rows(program, args, path)
    told = program_messages(result)
    assert told and all("below the horizon" in why for _, why in told)
    if strict:
        with pytest.raises(zenicorr.InputError) as raised:
            quiet(zenicorr.fit, frame, site=SITE, stars=stars, strict=True)
        assert (raised.value.row, raised.value.why) == told[0]
        assert raised.value.line is None
        return
    with pytest.warns(zenicorr.InputWarning) as caught:
        got = quiet(zenicorr.fit, frame, site=SITE, stars=stars)
    assert [(w.message.row, w.message.why) for w in caught
            if isinstance(w.message, zenicorr.InputWarning)] == told
    assert module_rows(got) == want


@pytest.mark.parametrize("strict", [False, True])
def test_a_star_not_in_stars_is_told_at_its_row(program, logs, strict):
    path = logs / "vega.txt"
    path.write_text("JD star mag\n2458930.782728 Dubhe 1.894\n2458930.699617 Vega 3.252\n"
                    "2458930.672690 Dubhe 1.922\n2458930.894488 Vega 2.933\n")
    stars = logs / "time_stars.txt"
    want, result = program_rows(program, ["--fit", "--csv", "--site=" + SITE,
                                          f"--stars={stars}"], path)
    told = program_messages(result)
    assert [line for line, _ in told] == [3, 5]
    assert all("is not in --stars=" in why for _, why in told)
    frame = pd.DataFrame({"jd": [2458930.782728, 2458930.699617, 2458930.672690,
                                 2458930.894488],
                          "name": ["Dubhe", "Vega", "Dubhe", "Vega"],
                          "m": [1.894, 3.252, 1.922, 2.933]}, index=[2, 3, 4, 5])
    if strict:
        with pytest.raises(zenicorr.InputError) as raised:
            quiet(zenicorr.fit, frame, site=SITE, stars=stars, strict=True)
        assert (raised.value.row, raised.value.why) == told[0]
        return
    with pytest.warns(zenicorr.InputWarning) as caught:
        got = quiet(zenicorr.fit, frame, site=SITE, stars=stars)
    assert [(w.message.row, w.message.why) for w in caught] == told
    assert module_rows(got) == want


def jd_frame(jd):
    n = len(jd)
    return {"jd": jd, "name": np.array(["Dubhe"] * n, dtype=object),
            "ra": np.full(n, 165.932083), "dec": np.full(n, 61.750833),
            "m": np.array([1.894, 1.922, 1.901][:n])}


# (the jd column, what the TypeError says)
WRONG_JD = [
    (np.array([2458930.782728, 2458930.672690], dtype=np.float32), "float32"),
    (np.zeros(2, dtype=np.float16), "float16"),
    (np.array(["2458930.782728", "2458930.672690"]), "text"),
    (np.array(["2458930.782728", "2458930.672690"], dtype=object), "text"),
    (np.array(["2020-03-22T06:47", "2020-03-22T04:08"], dtype="datetime64[s]"), "datetime64"),
    (np.array([True, False]), "bool"),
]


@pytest.mark.parametrize("jd, says", WRONG_JD, ids=lambda v: str(getattr(v, "dtype", v)))
def test_a_jd_of_a_wrong_type_is_refused(jd, says):
    with pytest.raises(TypeError, match=says):
        zenicorr.fit(jd_frame(jd), site=SITE)


def test_a_jd_of_integers_is_a_whole_day():
    whole = quiet(zenicorr.fit, jd_frame(np.array([2458930, 2458931])), site=SITE,
                  residuals=True)[1]
    floats = quiet(zenicorr.fit, jd_frame(np.array([2458930.0, 2458931.0])), site=SITE,
                   residuals=True)[1]
    assert np.array_equal(whole["altitude"].to_numpy(), floats["altitude"].to_numpy())


# Three times of Dubhe, to fit with any one of them left out.
THREE = np.array([2458930.782728, 2458930.672690, 2458930.878558])
PLACE = ["11:03:43.7", "+61:45:03"]

# (a change to a good frame of three rows, the row told of, what its message says): each row
# is left out with an InputWarning, or with strict raised as an InputError, as a file's line.
BAD_ROWS = [
    ({"jd": np.array([np.nan, THREE[1], THREE[2]])}, 0, "jd (nan) is not a number"),
    ({"jd": np.array([THREE[0], 2340000.5, THREE[2]])}, 1,
     'jd: "2340000.5" is a Julian Date outside the years 1800 to 2199'),
    ({"m": np.array([1.894, 1.922, np.inf])}, 2, "m (inf) is not a number"),
    ({"merr": np.array([0.01, 0.0, 0.01])}, 1, "merr (0.0) is no magnitude error"),
    ({"ra": np.array(["25:00:00", PLACE[0], PLACE[0]], dtype=object),
      "dec": np.array([PLACE[1]] * 3, dtype=object)}, 0, "has no hour 25"),
    ({"ra": np.array(["165.932083", PLACE[0], PLACE[0]], dtype=object),
      "dec": np.array(["61.750833", PLACE[1], PLACE[1]], dtype=object)}, 0,
     'ra: the right ascension "165.932083" is a decimal number, in hours or degrees'),
    ({"dec": np.array([61.750833, 95.0, 61.750833])}, 1, "dec: "),
    ({"ra": np.array([165.932083, np.nan, 165.932083])}, 1, "ra: none given, where the dec is"),
]


@pytest.mark.parametrize("change, row, says", BAD_ROWS)
@pytest.mark.parametrize("strict", [False, True])
def test_a_row_that_does_not_read_is_told_at_its_row(change, row, says, strict):
    frame = pd.DataFrame(dict(jd_frame(THREE), **change), index=[10, 11, 12])
    if strict:
        with pytest.raises(zenicorr.InputError) as raised:
            quiet(zenicorr.fit, frame, site=SITE, strict=True)
        assert raised.value.row == 10 + row and says in raised.value.why
        return
    with pytest.warns(zenicorr.InputWarning) as caught:
        got = quiet(zenicorr.fit, frame, site=SITE, residuals=True)[1]
    assert [w.message.row for w in caught] == [10 + row]
    assert says in caught[0].message.why
    assert list(got["row"]) == [10 + r for r in range(3) if r != row]


@pytest.mark.parametrize("missing", [None, "", pd.NA])
def test_a_missing_text_of_a_place_is_no_place(logs, missing):
    frame = pd.DataFrame(jd_frame(THREE))
    frame["ra"] = pd.array([missing, PLACE[0], PLACE[0]], dtype="string" if missing is pd.NA
                           else object)
    frame["dec"] = pd.array([missing, PLACE[1], PLACE[1]], dtype="string" if missing is pd.NA
                            else object)
    _, residuals = quiet(zenicorr.fit, frame, site=SITE, stars=logs / "time_stars.txt",
                         residuals=True)
    assert list(residuals["row"]) == [0, 1, 2]
    with pytest.raises(ValueError, match="the stars' J2000 places are given by stars="):
        zenicorr.fit(frame.drop(columns=["ra", "dec"]), site=SITE)


def test_a_place_missing_from_a_row_is_taken_from_stars(logs):
    # As a file's line that names its star only: the star's place is stars=' (the first
    # row's here; a star placed once keeps its place for the rows after, as in a file).
    frame = pd.DataFrame(jd_frame(THREE))
    frame.loc[0, ["ra", "dec"]] = np.nan
    _, residuals = quiet(zenicorr.fit, frame, site=SITE, stars=logs / "time_stars.txt",
                         residuals=True)
    assert list(residuals["row"]) == [0, 1, 2]
    others = logs / "others.txt"
    others.write_text("Vega 18:36:56.3 +38:47:01\n")
    with pytest.warns(zenicorr.InputWarning, match="is not in --stars=") as caught:
        _, residuals = quiet(zenicorr.fit, frame, site=SITE, residuals=True, stars=others)
    assert [w.message.row for w in caught] == [0]
    assert list(residuals["row"]) == [1, 2]


# (fit's keyword arguments, a change to the frame, what the ValueError says)
REFUSED = [
    ({}, {}, "the altitudes need the site"),
    ({"site": SITE}, {"ra": None, "dec": None}, "the stars' J2000 places are given by stars="),
    ({"site": SITE}, {"dec": None}, "gives ra (ra) but no dec"),
    ({"site": SITE}, {"jd": None, "date_obs": ["2020-03-22T06:47:07"] * 3}, "as dateobs"),
]


@pytest.mark.parametrize("options, change, says", REFUSED)
def test_what_cannot_be_a_log_of_times_is_refused(options, change, says):
    frame = jd_frame(THREE)
    for key, value in change.items():
        if value is None:
            del frame[key]
        else:
            frame[key] = value
    with pytest.raises(ValueError, match=re.escape(says)):
        zenicorr.fit(frame, **options)


def test_angles_with_the_sky_options_are_refused():
    frame = {"name": ["a", "a"], "alpha": [30.0, 60.0], "m": [5.0, 5.3]}
    with pytest.raises(ValueError, match=r"site= give altitudes from times.*\(alpha\)"):
        zenicorr.fit(frame, site=SITE)
