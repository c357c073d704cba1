"""fit() and read() under the options of --fit that change what is read or how it is written:
--standard-names, --unweighted, and the sky's --site, --stars and --ra-unit for logs of times;
each against the program with the same option on the same file, and each wrong value refused
as the module refuses one."""

import numpy as np
import pandas as pd
import pytest

import zenicorr
from conftest import TESTS, quiet
from test_fit import module_rows, night, program_rows

FILES = TESTS / "files"
# The site of tests/time_test.py's logs (and of its astropy fixture).
SITE = "31.9583,-111.5967,2096"
SITE_TUPLE = (31.9583, -111.5967, 2096)
# A night whose magnitudes have errors, read by the fit as weights.
WEIGHTED = FILES / "aavso.txt"


# (keyword arguments of fit, the program's options, the file: under FILES, or of `logs`)
CASES = [
    ({"standard_names": True}, ["--standard-names"], WEIGHTED),
    ({"standard_names": True, "common": True}, ["--standard-names", "--common"], WEIGHTED),
    ({"unweighted": True}, ["--unweighted"], WEIGHTED),
    ({"unweighted": True, "residuals": True}, ["--unweighted", "--residuals"], WEIGHTED),
    ({"unweighted": True, "absolute_errors": True}, ["--unweighted", "--absolute-errors"],
     WEIGHTED),
    ({"site": SITE, "stars": "time_stars.txt"}, ["--site=" + SITE, "--stars=time_stars.txt"],
     "time_jd.txt"),
    ({"site": SITE_TUPLE, "stars": "time_stars.txt", "residuals": True, "airmass": "young"},
     ["--site=" + SITE, "--stars=time_stars.txt", "--residuals", "--airmass=young"],
     "time_jd.txt"),
    ({"site": SITE, "standard_names": True}, ["--site=" + SITE, "--standard-names"],
     "time_mjd.txt"),
    ({"site": SITE, "residuals": True}, ["--site=" + SITE, "--residuals"], "time_date.csv"),
    ({"site": SITE, "clip": 2.0, "residuals": True},
     ["--site=" + SITE, "--clip=2", "--residuals"], "time_dateobs.txt"),
    ({"site": SITE, "stars": "hours.txt", "ra_unit": "h"},
     ["--site=" + SITE, "--stars=hours.txt", "--ra-unit=h"], "time_jd.txt"),
    ({"site": SITE, "stars": "degrees.txt", "ra_unit": "deg", "residuals": True},
     ["--site=" + SITE, "--stars=degrees.txt", "--ra-unit=deg", "--residuals"], "time_jd.txt"),
]

# The stars of time_jd.txt with their right ascensions as decimals, in hours and in degrees:
# the unit is the option's to say.
DECIMAL_STARS = {
    "hours.txt": "Dubhe\t11.0621389\t61:45:03\nalpha Boo B\t14.2610278\t+19:10:57\n"
                 "Procyon\t7.6550278\t5.225\nSpica\t13.4198833\t-11:09:41\n",
    "degrees.txt": "Dubhe 165.932083 61.750833\nalpha Boo B 213.915417 19.1825\n"
                   "Procyon 114.825417 5.225\nSpica 201.29825 -11.161389\n",
}


@pytest.mark.parametrize("options, args, file", CASES,
                         ids=lambda v: " ".join(v) if isinstance(v, list) else None)
def test_each_option_gives_the_programs_rows(program, logs, options, args, file):
    for name, text in DECIMAL_STARS.items():
        (logs / name).write_text(text)
    path = FILES / file if isinstance(file, type(FILES)) else logs / file
    # The program reads --stars= from the folder of the logs, as the module is given it.
    args = [a.replace("--stars=", f"--stars={logs}/") for a in args]
    if "stars" in options:
        options = dict(options, stars=logs / options["stars"])
    want, result = program_rows(program, ["--fit", "--csv", *args], path)
    assert result.returncode in (0, 1), result.stderr
    assert len(want) > 1
    got = quiet(zenicorr.fit, str(path), **options)
    if options.get("residuals"):
        got = got[1]
    assert module_rows(got) == want


def test_the_residuals_of_a_log_of_times_give_each_altitude(logs):
    # Against astropy's altitudes of the same lines (tests/files/time_expected.tsv, as
    # tests/time_test.py checks the program's), to its tolerance of 0.005 degrees.
    stars, residuals = quiet(zenicorr.fit, logs / "time_jd.txt", site=SITE,
                             stars=logs / "time_stars.txt", residuals=True)
    assert list(residuals.columns[:4]) == ["name", "line", "altitude", "alpha"]
    expected = pd.read_csv(FILES / "time_expected.tsv", sep="\t")
    got = residuals.sort_values("line")
    assert list(got["name"]) == list(expected["name"])
    assert np.abs(got["altitude"].to_numpy() - expected["geometric"].to_numpy()).max() < 0.005
    plain = quiet(zenicorr.fit, FILES / "aavso.txt", residuals=True)[1]
    assert "altitude" not in plain.columns


@pytest.mark.parametrize("data", ["frame", "dict"])
def test_standard_names_and_unweighted_on_arrays_are_the_programs(program, tmp_path, data):
    frame = night()
    frame["merr"] = np.round(np.random.default_rng(2).uniform(0.005, 0.05, len(frame)), 3)
    path = tmp_path / "night.csv"
    frame.to_csv(path, index=False, float_format="%.3f")
    given = frame if data == "frame" else {c: frame[c].to_numpy() for c in frame.columns}
    for options, args in [({"standard_names": True}, ["--standard-names"]),
                          ({"unweighted": True}, ["--unweighted"]),
                          ({"unweighted": True, "standard_names": True, "clip": 2.5},
                           ["--unweighted", "--standard-names", "--clip=2.5"])]:
        want, _ = program_rows(program, ["--fit", "--csv", *args], path)
        assert module_rows(quiet(zenicorr.fit, given, **options)) == want, args


def test_k_is_the_slope_itself():
    frame = night()
    plain = quiet(zenicorr.fit, frame)
    standard = quiet(zenicorr.fit, frame, standard_names=True)
    assert list(standard.columns[3:9]) == ["airmass_max", "k", "k_error", "m_zenith",
                                           "m_zenith_error", "m_outside"]
    assert np.array_equal(standard["k"].to_numpy(), -plain["B.C."].to_numpy())
    assert np.array_equal(standard["m_outside"].to_numpy(), plain["m_bol"].to_numpy())


def test_unweighted_still_leaves_out_an_error_no_file_could_hold():
    # As the reader leaves out a line whose error is not above 0, --unweighted or not.
    frame = night()
    frame["merr"] = 0.01
    frame.loc[3, "merr"] = -1.0
    with pytest.warns(zenicorr.InputWarning, match="merr"):
        got = quiet(zenicorr.fit, frame, unweighted=True)
    want = quiet(zenicorr.fit, frame.drop(index=3).drop(columns="merr"))
    assert module_rows(got) == module_rows(want)


def test_read_gives_a_logs_times_and_places(logs):
    # The Julian Dates as the log writes them; a place where the lines give one, in degrees.
    jd = zenicorr.read(logs / "time_jd.txt", site=SITE, stars=logs / "time_stars.txt")
    assert list(jd.columns) == ["name", "line", "jd", "m"]
    text = [line.split()[0] for line in (logs / "time_jd.txt").read_text().splitlines()
            if line and not line.startswith("#")]
    assert np.allclose(jd["jd"], [float(t) for t in text], rtol=0, atol=1e-9)
    places = zenicorr.read(logs / "time_mjd.txt", site=SITE_TUPLE)
    assert list(places.columns) == ["name", "line", "jd", "ra", "dec", "m"]
    first = places.iloc[0]
    assert first["name"] == "Dubhe"
    assert first["jd"] == pytest.approx(58930.282728 + 2400000.5, abs=1e-9)
    assert first["ra"] == pytest.approx(15 * (11 + 3 / 60 + 43.7 / 3600), abs=1e-9)
    assert first["dec"] == pytest.approx(61 + 45 / 60 + 3 / 3600, abs=1e-9)


def test_without_a_site_a_log_of_times_does_not_read(logs):
    with pytest.warns(zenicorr.InputWarning, match="the site"):
        rows = zenicorr.read(logs / "time_jd.txt")
    assert len(rows) == 0


# (keyword arguments, the error, what its message says)
WRONG = [
    ({"site": "95,10"}, ValueError, "the latitude 95 is not -90 to +90 degrees"),
    ({"site": "10"}, ValueError, '"10" is not LAT,LON or LAT,LON,HEIGHT'),
    ({"site": ""}, ValueError, "no site"),
    ({"site": (1, "2")}, TypeError, "LAT,LON"),
    ({"site": (1, 2, 3, 4)}, TypeError, "LAT,LON"),
    ({"site": 31.9}, TypeError, "LAT,LON"),
    ({"site": SITE, "ra_unit": "rad"}, ValueError, '"h" (hours) or "deg" (degrees)'),
    ({"stars": "time_stars.txt"}, ValueError, "only with site="),
    ({"site": SITE, "stars": "none.txt"}, FileNotFoundError, "none.txt"),
    ({"site": SITE, "stars": 3}, TypeError, "the path of a file"),
]


@pytest.mark.parametrize("options, error, says", WRONG)
@pytest.mark.parametrize("call", ["fit", "read"])
def test_a_wrong_value_is_refused_naming_what_it_takes(logs, options, error, says, call):
    if isinstance(options.get("stars"), str):
        options = dict(options, stars=logs / options["stars"])
    with pytest.raises(error) as raised:
        getattr(zenicorr, call)(logs / "time_jd.txt", **options)
    assert says in str(raised.value)


# A file of stars with a line that does not read, and the line; as tests/time_test.py has
# the program refuse them.
STAR_FILES = [
    ("Dubhe 11:03:43.7 +61:45:03\nDubhe 165.932 61.75\n", 2,
     'the right ascension "165.932" is a decimal number'),
    ("Dubhe 11:03:43.7 +61:45:03\nDubhe 11:03:43.7 +62:45:03\n", 2,
     'the star "Dubhe" is given again, at another place'),
    ("Dubhe 11:03:43.7\n", 1, "2 fields, where a star is given as: name RA Dec"),
]


@pytest.mark.parametrize("text, line, says", STAR_FILES)
@pytest.mark.parametrize("strict", [False, True])
def test_a_stars_file_line_that_does_not_read_is_an_input_error(logs, text, line, says,
                                                                strict):
    stars = logs / "stars.txt"
    stars.write_text(text)
    with pytest.raises(zenicorr.InputError) as raised:
        quiet(zenicorr.fit, logs / "time_jd.txt", site=SITE, stars=stars, strict=strict)
    assert (raised.value.file, raised.value.line) == (str(stars), line)
    assert says in raised.value.why


def test_the_sky_options_act_on_times_not_on_angles(logs):
    # A frame of times fits with the site (tests/python/test_fit_times.py), and without it
    # says that it needs one, as the program does of a file.
    with pytest.raises(ValueError, match=r"times \(jd\).*the altitudes need the site, site="):
        zenicorr.fit(zenicorr.read(logs / "time_jd.txt", site=SITE,
                                   stars=logs / "time_stars.txt"))
    frame = night()
    with pytest.raises(ValueError, match="site="):
        zenicorr.fit(frame, site=SITE)
    with pytest.raises(ValueError, match="ra_unit="):
        zenicorr.fit({c: frame[c].to_numpy() for c in frame.columns}, ra_unit="h")


def test_a_text_of_times_reads_as_its_file(logs):
    path = logs / "time_mjd.txt"
    want = quiet(zenicorr.fit, path, site=SITE)
    got = quiet(zenicorr.fit, path.read_bytes(), site=SITE)
    assert module_rows(got) == module_rows(want)
    assert isinstance(got, pd.DataFrame)
