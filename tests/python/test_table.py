"""zenicorr.table against the program's --table on the same observations: the fixtures of the
table tests, random nights and the warnings, with the figures of the double operations."""
import csv
import io
import math
import random
import shlex
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pandas as pd
import pytest

import arithmetic
import zenicorr
from conftest import TABLE_FIXTURES


def observations(path):
    """The observations of a fixture of plain lines (NAME... ALPHA1 ALPHA2 M1 M2, comments,
    blank lines and a header), read here without the module: names, and the four numbers."""
    names, rows = [], []
    for line in path.read_text().splitlines():
        fields = shlex.split(line, comments=True)
        if not fields:
            continue
        try:
            numbers = [float(f) for f in fields[-4:]]
        except ValueError:
            continue  # the header
        names.append(" ".join(fields[:-4]))
        rows.append(numbers)
    columns = np.array(rows).T
    return {"name": names, "alpha1": columns[0], "alpha2": columns[1], "m1": columns[2],
            "m2": columns[3]}


def printed(table):
    """The table as --table prints its rows: figures with six decimals, tab-separated."""
    lines = []
    for row in table.itertuples(index=False):
        lines.append("\t".join([row[0]] + ["%f" % x for x in row[1:]]))
    return lines


def program_table(run, path, args=()):
    done = run(["--table", *args, path.name], cwd=path.parent)
    out = done.stdout.splitlines()
    assert out[0].split("\t") == list(zenicorr.TABLE_COLUMNS)
    warned = [line.split(": warning: ", 1)[1] for line in done.stderr.splitlines()
              if ": warning: " in line]
    return out[1:], warned


def sky_warnings(caught):
    return [w.message for w in caught if issubclass(w.category, zenicorr.SkyWarning)]


# The fixtures whose lines are plain enough to read here, and the options they are run with.
FIXTURES = [("named.in", ()), ("altitude.in", ("--altitude",)), ("edges.in", ())]


@pytest.mark.parametrize("name, args", FIXTURES)
def test_a_fixture_gives_the_programs_rows_and_warnings(run, name, args):
    path = TABLE_FIXTURES / name
    want_rows, want_warnings = program_table(run, path, args)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = zenicorr.table(observations(path), altitude="--altitude" in args)
    assert printed(got) == want_rows
    assert [w.message.why for w in caught] == want_warnings
    assert all(w.category is zenicorr.SkyWarning for w in caught)


# Every fixture of the table tests but those of altitudes: whatever its layout, the
# observations the program reads from it, as it prints them back, give through the module
# the rows it prints. The printed inputs read back as the doubles the program read where
# they have at most six decimals, as in all but these:
MORE_DECIMALS = {"fields.in": "18446744.073709551617"}
ALL_FIXTURES = sorted(p.name for p in TABLE_FIXTURES.glob("*.in")
                      if not p.with_suffix(".args").exists() and p.name not in MORE_DECIMALS)


@pytest.mark.parametrize("name", ALL_FIXTURES)
def test_every_fixture_read_by_the_program_gives_its_rows_through_the_module(program, name):
    path = TABLE_FIXTURES / name
    # Names as the program writes them, bytes that are not UTF-8 included.
    done = subprocess.run([program, "--table", path.name], cwd=path.parent, capture_output=True,
                          encoding="utf-8", errors="surrogateescape", timeout=60)
    # A name that would not read back as itself is quoted, line ends and all.
    fields = list(csv.reader(io.StringIO(done.stdout, newline=""), delimiter="\t"))[1:]
    want_rows = ["\t".join(f) for f in fields]
    want_warnings = [line.split(": warning: ", 1)[1] for line in done.stderr.splitlines()
                     if ": warning: " in line]
    data = {"name": [f[0] for f in fields]}
    for i, column in enumerate(("alpha1", "alpha2", "m1", "m2"), start=1):
        data[column] = np.array([float(f[i]) for f in fields])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = zenicorr.table(data)
    assert printed(got) == want_rows
    assert [w.message.why for w in caught] == want_warnings


def random_night(seed, n, altitudes=False):
    rng = random.Random(seed)
    data = {"name": [f"HD{100000 + rng.randrange(1000)}" for _ in range(n)],
            "alpha1": [rng.uniform(-5, 95) for _ in range(n)],
            "alpha2": [rng.uniform(-5, 95) for _ in range(n)],
            "m1": [rng.uniform(-2, 16) for _ in range(n)],
            "m2": [rng.uniform(-2, 16) for _ in range(n)]}
    return {k: np.array(v) if k != "name" else v for k, v in data.items()}


@pytest.mark.parametrize("seed, altitudes", [(1, False), (2, True), (3, False)])
def test_a_random_night_gives_the_programs_table_and_the_double_operations(
        run, tmp_path, seed, altitudes):
    data = random_night(seed, 300)
    path = tmp_path / "night.in"
    # repr() gives the digits that read back as the same double.
    path.write_text("".join(
        f"{data['name'][i]} {data['alpha1'][i]!r} {data['alpha2'][i]!r} {data['m1'][i]!r} "
        f"{data['m2'][i]!r}\n" for i in range(300)))
    want_rows, want_warnings = program_table(run, path, ("--altitude",) if altitudes else ())
    with pytest.warns(zenicorr.SkyWarning) as caught:
        got = zenicorr.table(data, altitude=altitudes)
    assert printed(got) == want_rows
    told = sky_warnings(caught)
    # The program's last warning counts the lines it did not name; so does the module's.
    assert [w.why for w in told[:-1]] == want_warnings[:-1]
    more = _doubtful(data, altitudes) - (len(told) - 1)
    assert want_warnings[-1].startswith(f"{more} more lines whose figures cannot describe")
    assert told[-1].why.startswith(f"{more} more rows whose figures cannot describe")
    for i in range(300):
        z1, z2 = ((90 - data["alpha1"][i], 90 - data["alpha2"][i]) if altitudes
                  else (data["alpha1"][i], data["alpha2"][i]))
        want = arithmetic.reduce(z1, z2, data["m1"][i], data["m2"][i])
        row = got.iloc[i]
        for column, w in zip(("sec1", "sec2", "B.C.", "m0", "m_bol"), want):
            assert arithmetic.same(row[column], w), (i, column)


def _doubtful(data, altitudes):
    """The rows of figures that cannot describe the sky, counted here from the rule."""
    count = 0
    for i in range(len(data["m1"])):
        z1, z2 = data["alpha1"][i], data["alpha2"][i]
        if altitudes:
            z1, z2 = 90 - z1, 90 - z2
        sec1, sec2, bc, _, _ = arithmetic.reduce(z1, z2, data["m1"][i], data["m2"][i])
        sky = 0 <= z1 < 90 and 0 <= z2 < 90 and sec1 != sec2 and not bc > 0
        count += not sky
    return count


def test_the_warnings_shown_are_those_the_program_shows_of_a_file(run, tmp_path):
    # 25 observations below the horizon: the program names 20 and counts the rest.
    path = tmp_path / "low.in"
    path.write_text("100 60 5 5.3\n" * 25)
    done = run(["--table", path.name], cwd=tmp_path)
    shown = [line for line in done.stderr.splitlines() if "below the horizon" in line]
    with pytest.warns(zenicorr.SkyWarning) as caught:
        zenicorr.table({"alpha1": [100.0] * 25, "alpha2": 60, "m1": 5, "m2": 5.3})
    told = sky_warnings(caught)
    assert len(told) == len(shown) + 1
    assert [w.row for w in told[:-1]] == list(range(len(shown)))
    assert told[-1].why.startswith(f"{25 - len(shown)} more rows")
    # Each warning points at the line that called table(), as Python's own warnings do.
    assert {w.filename for w in caught} == {__file__}


def test_strict_raises_the_first_doubt_as_an_input_error():
    data = {"alpha1": [30.0, 30.0, -30.0], "alpha2": 60.0, "m1": [5.0, 5.3, 5.0], "m2": 5.3}
    with pytest.raises(zenicorr.InputError) as raised:
        zenicorr.table(data, strict=True)
    assert raised.value.row == 2 and "beyond the zenith" in raised.value.why
    assert str(raised.value).startswith("row 2: alpha1 = -30.000000 degrees")


# A NaN or an infinity, which the table mode does not read from a file: the row is left out.
NOT_NUMBERS = [("alpha1", math.nan), ("alpha2", math.inf), ("m1", -math.inf), ("m2", math.nan)]


@pytest.mark.parametrize("column, value", NOT_NUMBERS)
def test_a_row_with_what_a_file_cannot_hold_is_left_out_with_a_warning(run, tmp_path, column,
                                                                       value):
    frame = pd.DataFrame({"name": ["a", "b", "c"], "alpha1": [30.0, 12.5, 45.0],
                          "alpha2": [60.0, 55.25, 62.5], "m1": [5.0, 6.301, 8.02],
                          "m2": [5.3, 6.412, 8.145]}, index=[10, 20, 30])
    frame.loc[20, column] = value
    # The program, given the same row as text, reads the others and passes it over.
    path = tmp_path / "n.in"
    path.write_text("".join(" ".join(str(x) for x in row) + "\n"
                            for row in frame.itertuples(index=False)))
    done = run(["--table", path.name], cwd=tmp_path)
    assert done.returncode == 1 and "is not a number" in done.stderr
    with pytest.warns(zenicorr.InputWarning) as caught:
        got = zenicorr.table(frame)
    assert printed(got) == done.stdout.splitlines()[1:]
    assert list(got.index) == [10, 30]
    assert [(w.message.row, w.message.why) for w in caught] == [
        (20, f"{column} ({value}) is not a number")]
    with pytest.raises(zenicorr.InputError, match="row 20"):
        zenicorr.table(frame, strict=True)


def test_a_frames_index_and_names_are_kept_and_a_missing_name_is_empty():
    frame = pd.DataFrame({"name": ["Vega", None, np.nan, 7], "alpha1": [30, 40, 50, 20],
                          "alpha2": [60, 65, 70, 75], "m1": [5, 5, 5, 5],
                          "m2": [5.3, 5.4, 5.5, 5.6]}, index=["x", "y", "z", "w"])
    got = zenicorr.table(frame)
    assert list(got.columns) == list(zenicorr.TABLE_COLUMNS)
    assert list(got.index) == ["x", "y", "z", "w"]
    assert list(got["name"]) == ["Vega", "", "", "7"]
    assert got["m1"].dtype == np.float64 and list(got["alpha1"]) == [30, 40, 50, 20]


def test_a_table_without_names_has_an_empty_name_column_and_an_empty_one_no_rows():
    got = zenicorr.table({"alpha1": np.array([30.0]), "alpha2": np.array([60.0]),
                          "m1": np.array([5.0]), "m2": np.array([5.3])})
    assert list(got["name"]) == [""]
    empty = zenicorr.table(pd.DataFrame({c: [] for c in ("alpha1", "alpha2", "m1", "m2")},
                                        dtype=float))
    assert len(empty) == 0 and list(empty.columns) == list(zenicorr.TABLE_COLUMNS)


# What is not a table of observations, and the error it is.
NOT_TABLES = [
    ({"alpha1": [30], "alpha2": [60], "m1": [5]}, ValueError, "no column m2"),
    ({"alpha1": [[30, 40]], "alpha2": 60, "m1": 5, "m2": 5.3}, ValueError, "not one row each"),
    ({"alpha1": ["30"], "alpha2": [60], "m1": [5], "m2": [5.3]}, TypeError, "alpha1 must be"),
    ([30, 60, 5, 5.3], TypeError, "DataFrame or a dict"),
    ("no-such-night.txt", FileNotFoundError, "no-such-night.txt"),
]


@pytest.mark.parametrize("data, error, words", NOT_TABLES)
def test_what_is_not_a_table_is_refused_saying_why(data, error, words):
    with pytest.raises(error, match=words):
        zenicorr.table(data)


def test_without_pandas_a_table_is_a_dict_of_numpy_arrays():
    script = textwrap.dedent("""
        import sys
        sys.modules["pandas"] = None  # as if it were not installed
        import zenicorr
        t = zenicorr.table({"name": ["a"], "alpha1": [30.0], "alpha2": [60.0], "m1": [5.0],
                            "m2": [5.3]})
        print(type(t).__name__, list(t), type(t["B.C."]).__name__, "%f" % t["B.C."][0])
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True).stdout
    assert out.split(" ", 1)[0] == "dict"
    assert out.rstrip().endswith(
        "'sec2', 'B.C.', 'm0', 'm_bol'] ndarray -0.354905")
