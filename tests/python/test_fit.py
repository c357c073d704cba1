"""zenicorr.fit, read and table of a file against the program on the same files, against exact
rational least squares on random nights, and through Dask; its messages with file and line."""
import csv
import io
import math
import pathlib
import random
import re
import subprocess
import warnings
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import zenicorr
from conftest import TABLE_FIXTURES, TESTS

FILES = TESTS / "files"
FUZZ = TESTS.parent / "fuzz"

# Every fixture of the table tests and the observers' files.
FIXTURES = sorted(TABLE_FIXTURES.glob("*.in")) + sorted(
    p for p in FILES.iterdir() if p.suffix in (".txt", ".tsv", ".csv", ".plain"))

MESSAGE = re.compile(r"^zenicorr: (.*?)(?::(\d+))?: (.*)$")


def args_of(path):
    extra = path.with_suffix(".args")
    return extra.read_text().split() if extra.exists() else []


def module_options(args):
    return {"altitude": "--altitude" in args}


# The columns the program leaves empty where a figure is not to be had; elsewhere NaN is "nan".
EMPTY_FOR_NONE = {"B.C._error", "m0_error", "m_bol_error", "alpha"}


def fixed(x, column=""):
    """A figure as the program writes it: printf's "%f", empty for none."""
    if isinstance(x, float) and math.isnan(x):
        return "" if column in EMPTY_FOR_NONE else "nan"
    if isinstance(x, (int, np.integer)):
        return str(int(x))
    return "%f" % x


def program_rows(program, args, path):
    """The program's rows, read as CSV as it wrote them (a name may hold a CR), and its
    run."""
    result = subprocess.run([program, *args, str(path)], capture_output=True, timeout=60)
    result.stdout = result.stdout.decode("utf-8", "surrogateescape")
    result.stderr = result.stderr.decode("utf-8", "surrogateescape")
    rows = list(csv.reader(io.StringIO(result.stdout, newline="")))
    return rows, result


def module_rows(frame):
    header = list(frame.columns)
    out = [header]
    table = "sec1" in header
    for values in frame.itertuples(index=False):
        out.append([v if isinstance(v, str) else fixed(v, "" if table else c)
                    for c, v in zip(header, values)])
    return out


def told(caught):
    """(line, why) of each message, the module's warnings named as the program names them."""
    out = []
    for w in caught:
        m = w.message
        why = m.why
        if isinstance(m, zenicorr.SkyWarning):
            why = "warning: " + why
        out.append((m.line or 0, why))
    return out


def program_told(stderr):
    out = []
    for line in stderr.splitlines():
        m = MESSAGE.match(line)
        assert m, line
        out.append((int(m.group(2) or 0), m.group(3)))
    return out


@pytest.mark.parametrize("path", FIXTURES, ids=lambda p: p.name)
@pytest.mark.parametrize("via", ["path", "read", "text"])
def test_fit_of_every_fixture_is_the_programs(program, path, via):
    args = args_of(path)
    want, result = program_rows(program, ["--fit", "--csv"] + args, path)
    if result.returncode == 2:
        pytest.skip("a usage error of the program")
    options = module_options(args)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if via == "path":
            got = zenicorr.fit(str(path), **options)
        elif via == "text":
            got = zenicorr.fit(path.read_bytes(), **options)
        else:
            got = zenicorr.fit(zenicorr.read(str(path), **options))
    assert module_rows(got) == want if want else len(got) == 0
    if via == "path":
        assert sorted(told(caught)) == sorted(program_told(result.stderr))
        for w in caught:
            if w.message.line:
                assert w.message.file == str(path)


@pytest.mark.parametrize("path", sorted(TABLE_FIXTURES.glob("*.in")), ids=lambda p: p.name)
def test_table_of_every_fixture_is_the_programs(program, path):
    args = args_of(path)
    want, result = program_rows(program, ["--csv"] + args, path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = zenicorr.table(str(path), **module_options(args))
    assert module_rows(got) == want
    assert sorted(told(caught)) == sorted(program_told(result.stderr))


@pytest.mark.parametrize("path", sorted(FILES.glob("*.plain")), ids=lambda p: p.name)
def test_each_layout_reads_as_its_plain_lines(path):
    layout = next(p for p in FILES.iterdir() if p.stem == path.stem and p != path)
    plain, laid_out = zenicorr.read(str(path)), zenicorr.read(str(layout))
    for column in ("m",):
        assert np.array_equal(plain[column].to_numpy(), laid_out[column].to_numpy())


# Random nights against exact rational least squares: the air masses given as such, so that
# the air mass of each observation is the double given, and the figures are those of the
# exact arithmetic on those doubles, rounded to six decimals.
def exact_fit(x, y, w):
    x, y, w = ([Fraction(float(v)) for v in a] for a in (x, y, w))
    W = sum(w)
    mx = sum(a * b for a, b in zip(w, x)) / W
    my = sum(a * b for a, b in zip(w, y)) / W
    sxx = sum(a * (b - mx) ** 2 for a, b in zip(w, x))
    sxy = sum(a * (b - mx) * (c - my) for a, b, c in zip(w, x, y))
    slope = sxy / sxx
    mbol = my - slope * mx
    chi2 = sum(a * (c - mbol - slope * b) ** 2 for a, b, c in zip(w, x, y))
    dof = len(x) - 2
    s2 = chi2 / dof
    return {"B.C.": -slope, "m_bol": mbol, "m0": mbol + slope, "chi2": chi2,
            "B.C._error": s2 / sxx, "m_bol_error": s2 * (1 / W + mx ** 2 / sxx),
            "m0_error": s2 * (1 / W + (1 - mx) ** 2 / sxx), "rms": chi2 / W, "dof": dof}


def rounded(q):
    """A Fraction to six decimals, as printf's "%f" rounds the double nearest it."""
    return "%f" % float(q)


def within(printed, square):
    """Whether the square root of the exact `square` prints as `printed` (six decimals)."""
    e = Fraction(printed)
    half = Fraction(1, 2_000_000)
    return max(e - half, 0) ** 2 <= square <= (e + half) ** 2


@pytest.mark.parametrize("seed", range(8))
@pytest.mark.parametrize("weighted", [False, True])
def test_random_nights_against_exact_arithmetic(seed, weighted):
    rng = random.Random(seed)
    rows = []
    for star in range(rng.randint(1, 5)):
        zero = rng.uniform(3, 15)
        for _ in range(rng.randint(3, 12)):
            x = round(rng.uniform(1, 3), 4)
            rows.append({"name": f"S{star}", "airmass": x,
                         "m": round(zero + 0.25 * x + rng.gauss(0, 0.02), 4),
                         "merr": round(rng.uniform(0.005, 0.05), 4)})
    frame = pd.DataFrame(rows)
    if not weighted:
        frame = frame.drop(columns="merr")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zenicorr.SkyWarning)
        got = zenicorr.fit(frame)
    for _, row in got.iterrows():
        own = frame[frame["name"] == row["name"]]
        w = own["merr"] ** -2 if weighted else np.ones(len(own))
        exact = exact_fit(own["airmass"], own["m"], w)
        for column in ("B.C.", "m0", "m_bol"):
            assert "%f" % row[column] == rounded(exact[column]), column
        assert row["dof"] == exact["dof"]
        if weighted:
            assert "%f" % row["chi2"] == rounded(exact["chi2"])
        if exact["dof"] > 0:
            for column in ("B.C._error", "m0_error", "m_bol_error"):
                assert within("%f" % row[column], exact[column]), column
        assert within("%f" % row["rms"], exact["rms"])


def night(stars=40, per_star=25, seed=3):
    rng = np.random.default_rng(seed)
    star = rng.integers(0, stars, stars * per_star)
    alpha = np.round(rng.uniform(5, 70, star.size), 3)
    zero = rng.uniform(3, 15, stars)
    m = np.round(zero[star] + 0.2 / np.cos(np.radians(alpha)) + rng.normal(0, 0.01, star.size),
                 3)
    return pd.DataFrame({"name": [f"HD{100 + s}" for s in star], "alpha": alpha, "m": m})


@pytest.mark.parametrize("options", [{}, {"common": True}, {"clip": 2.0},
                                     {"airmass": "hardie"}, {"residuals": True}])
def test_arrays_give_the_figures_of_the_same_night_as_a_file(tmp_path, program, options):
    frame = night()
    path = tmp_path / "night.csv"
    frame.to_csv(path, index=False, float_format="%.3f")
    got = zenicorr.fit(frame, **options)
    args = ["--fit", "--csv"] + [f"--{k}" if v is True else f"--{k}={v}"
                                 for k, v in options.items()]
    want, result = program_rows(program, args, path)
    if options.get("residuals"):
        stars, residuals = got
        got = residuals.rename(columns={"row": "line"})
        got["line"] = got["line"] + 2  # the header is line 1, the first row line 2
    assert module_rows(got) == want


def test_categorical_and_coded_names_give_the_same_rows():
    frame = night()
    plain = zenicorr.fit(frame)
    categorical = zenicorr.fit(frame.assign(name=frame["name"].astype("category")))
    assert module_rows(plain) == module_rows(categorical)
    for column in plain.columns[1:]:
        assert np.array_equal(plain[column].to_numpy(), categorical[column].to_numpy())


def big_night(n, stars, filters=0, errors=False, seed=5):
    """A night of `n` random rows: each star's first row anywhere, its rows spread over the
    whole night (and so over the core's blocks of rows, some 10^6 each)."""
    rng = np.random.default_rng(seed)
    star = rng.integers(0, stars, n)
    alpha = np.round(rng.uniform(0, 70, n), 3)
    m = 8 + 0.2 / np.cos(np.radians(alpha)) + rng.normal(0, 0.01, n)
    columns = {"name": star, "alpha": alpha, "m": m}
    if filters:
        columns["filter"] = np.array(list("BVRIU"[:filters]))[rng.integers(0, filters, n)]
    if errors:
        columns["merr"] = rng.uniform(0.005, 0.05, n)
    return pd.DataFrame(columns)


# name: how the names are given, and so the width of the codes the core reads in place.
THREADED_NIGHTS = [
    pytest.param(2_300_000, 1000, 0, False, "int", id="3 blocks, factorized (int64 codes)"),
    pytest.param(1_200_000, 100, 3, True, "category", id="filters, errors, int8 codes"),
    pytest.param(400_000, 20_000, 0, True, "category", id="int16 codes, 20 rows a star"),
    pytest.param(600_000, 20_000, 2, False, "str", id="str names, filters"),
]


@pytest.mark.parametrize("n, stars, filters, errors, names", THREADED_NIGHTS)
def test_stars_summed_in_threads_are_the_fitters_one_row_at_a_time(n, stars, filters, errors,
                                                                   names):
    # The stars' rows of a fit with residuals are drawn by the fitter itself, one observation
    # after the other: those without are summed in threads, and must be the same to the bit.
    frame = big_night(n, stars, filters, errors)
    if names == "category":
        frame["name"] = frame["name"].astype("category")
    elif names == "str":
        frame["name"] = "HD" + frame["name"].astype(str)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zenicorr.SkyWarning)
        warnings.simplefilter("ignore", zenicorr.InputWarning)  # a star seen once, if any
        threaded = zenicorr.fit(frame)
        one_by_one, _ = zenicorr.fit(frame, residuals=True)
    assert list(threaded.columns) == list(one_by_one.columns)
    assert len(threaded) > 0.99 * stars * max(filters, 1)
    for column in threaded.columns:
        assert np.array_equal(threaded[column].to_numpy(), one_by_one[column].to_numpy()), column


def test_a_row_no_file_could_hold_is_told_of_and_left_out():
    frame = big_night(1_100_000, 500)
    frame.loc[1_099_999, "m"] = np.nan
    frame.loc[7, "alpha"] = np.inf
    with pytest.warns(zenicorr.InputWarning) as caught:
        got = zenicorr.fit(frame)
    said = sorted((w.message.row, str(w.message)) for w in caught
                  if isinstance(w.message, zenicorr.InputWarning))
    assert [row for row, _ in said] == [7, 1_099_999]
    want = zenicorr.fit(frame.drop(index=[7, 1_099_999]))
    for column in want.columns:
        assert np.array_equal(got[column].to_numpy(), want[column].to_numpy()), column


def test_a_missing_name_is_an_empty_one_as_in_a_file():
    frame = big_night(600_000, 50)
    frame["name"] = frame["name"].astype(str).astype("category")
    frame.loc[frame.index[::1000], "name"] = None  # a categorical's code -1
    got = zenicorr.fit(frame)
    want = zenicorr.fit(frame.assign(name=frame["name"].astype(object).fillna("")))
    assert "" in set(got["name"])
    for column in want.columns:
        assert np.array_equal(got[column].to_numpy(), want[column].to_numpy()), column


def test_a_bad_line_is_warned_of_with_file_and_line(tmp_path):
    path = tmp_path / "night.txt"
    path.write_text("Vega 30 5\nVega 60 5.3\nVega sixty 5.4\nVega 45 5.2\n")
    with pytest.warns(zenicorr.InputWarning) as caught:
        rows = zenicorr.fit(str(path))
    assert len(rows) == 1
    (w,) = [c.message for c in caught]
    assert (w.file, w.line) == (str(path), 3)
    assert str(w).startswith(f"{path}:3: ")
    with pytest.raises(zenicorr.InputError) as raised:
        zenicorr.fit(str(path), strict=True)
    assert (raised.value.file, raised.value.line) == (str(path), 3)
    assert isinstance(raised.value, ValueError)


def test_a_text_is_read_as_a_file_whose_messages_name_no_file():
    with pytest.warns(zenicorr.InputWarning) as caught:
        zenicorr.read("Vega 30 5\nVega sixty 5.4\n")
    assert (caught[0].message.file, caught[0].message.line) == (None, 2)


def test_what_cannot_be_right_is_a_sky_warning():
    text = "name airmass m\nS 1.00 5\nS 1.01 5.001\nS 1.02 5.003\n"
    with pytest.warns(zenicorr.SkyWarning, match="span"):
        zenicorr.fit(text)
    with pytest.raises(zenicorr.InputError, match="span"):
        zenicorr.fit(text, strict=True)


def test_rows_of_data_are_named_by_their_labels():
    frame = pd.DataFrame({"name": ["a", "a", "a"], "alpha": [30, 95, 60], "m": [5, 5, 5.3]},
                         index=[10, 20, 30])
    with pytest.warns(zenicorr.SkyWarning) as caught:
        zenicorr.fit(frame)
    assert caught[0].message.row == 20


@pytest.mark.parametrize("bad, error", [
    ({"airmass": "sec"}, ValueError), ({"clip": 0}, ValueError), ({"clip": -1}, ValueError),
    ({"columns": {"magnitude": "m"}}, ValueError), ({"colour": True}, TypeError)])
def test_wrong_options_name_the_choices(bad, error):
    with pytest.raises(error):
        zenicorr.fit(night(), **bad)


def test_columns_name_the_roles():
    frame = night().rename(columns={"alpha": "z_deg", "m": "V"})
    got = zenicorr.fit(frame, columns={"alpha": "z_deg", "m": "V"})
    assert module_rows(got) == module_rows(zenicorr.fit(night()))


@pytest.mark.parametrize("path", sorted((FUZZ / "table_corpus").iterdir()) +
                         sorted((FUZZ / "fit_corpus").iterdir()), ids=lambda p: p.name)
def test_the_fuzz_corpus_is_read_without_a_crash(path):
    data = path.read_bytes()
    for take in (len(data), len(data) // 2, 7):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            zenicorr.read(data[:take] + b"\n")
            zenicorr.fit(data[:take] + b"\n")
            zenicorr.table(data[:take] + b"\n")


def test_dask_partitions_by_star_give_the_rows_of_one_fit():
    dd = pytest.importorskip("dask.dataframe")
    frame = night(stars=60, per_star=30)
    whole = zenicorr.fit(frame)
    parts = dd.from_pandas(frame, npartitions=4).shuffle("name", npartitions=4)
    assert parts.npartitions == 4
    meta = whole.iloc[:0]
    by_parts = parts.map_partitions(zenicorr.fit, meta=meta).compute(scheduler="threads")
    by_parts = by_parts.set_index("name").loc[whole["name"]].reset_index()
    for column in whole.columns:
        assert np.array_equal(by_parts[column].to_numpy(), whole[column].to_numpy()), column


# The core's own check of the codes it reads in place (each indexes a star's sums): (the
# names' codes, how many names, the filters' codes, how many filters, what is wrong).
BAD_CODES = [
    (np.array([0, 1, 2, 3, 4], np.int16), 5, None, 0, None),
    (np.array([0, 1, 2, 3, 5], np.int16), 5, None, 0, "a name's code"),
    (np.array([0, 1, -1, 2, 3], np.int8), 4, None, 0, "a name's code"),
    (np.array([0, 1, 2, 3, 2 ** 40], np.int64), 4, None, 0, "a name's code"),
    # Past what int8 can hold, as many names as pandas gives int8 codes and a missing name.
    (np.array([0, 127, 1, 126, 2], np.int8), 300, None, 0, None),
    (np.array([0, 0, 1, 1, 2], np.int32), 3, np.array([0, 1, 0, 1, 2], np.int32), 2,
     "a filter's code"),
    (np.array([0, 0, 1, 1, 2], np.int32), 3, np.array([0, 1, 0, -1, 1], np.int32), 2,
     "a filter's code"),
]


@pytest.mark.parametrize("codes, names, filters, filter_count, wrong", BAD_CODES)
@pytest.mark.parametrize("residuals", [False, True])  # in threads, and one by one
def test_a_code_past_the_names_is_refused_by_the_core(codes, names, filters, filter_count,
                                                      wrong, residuals):
    from zenicorr import _core
    n = 2000  # every star may be seen, for the sums in threads
    codes = np.resize(codes, n)
    filters = None if filters is None else np.resize(filters, n)
    alpha = np.linspace(10, 60, n)
    m = 5 + 0.2 / np.cos(np.radians(alpha))
    options = {"residuals": residuals}
    call = (codes, [f"S{i}" for i in range(names)], filters,
            [f"F{i}" for i in range(filter_count)], alpha, "alpha", m, None, options)
    if wrong is None:
        rows, messages, ok, _ = _core.fit_arrays(*call, True)
        assert len(rows["star"]) > 0
        return
    with pytest.raises(ValueError, match=wrong):
        _core.fit_arrays(*call, True)
