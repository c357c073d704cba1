"""zenicorr.reduce against the same double operations in Python, exact rational arithmetic,
published figures and the dialogue's own output."""
import math
import random
import re
import sys
from fractions import Fraction

import numpy as np
import pytest

import arithmetic
import zenicorr

sys.path.insert(0, str(arithmetic.__file__).rsplit("/", 2)[0] + "/support")
import texts  # noqa: E402  the dialogue's texts, as its end-to-end tests expect them

FIELDS = ("sec1", "sec2", "bc", "m0", "m_bol")


def assert_same(got, want, what=""):
    for field, g, w in zip(FIELDS, got, want):
        assert arithmetic.same(float(g), float(w)), f"{what} {field}: {g!r} != {w!r}"


def random_night(seed, n):
    rng = random.Random(seed)
    return [(rng.uniform(0, 89.9), rng.uniform(0, 89.9), rng.uniform(-2, 16), rng.uniform(-2, 16))
            for _ in range(n)]


# (alpha1, alpha2, m1, m2): the dialogue's first example, the zenith, the horizon, beyond it,
# angles beyond the zenith, equal and opposite angles, huge and tiny numbers, infinities.
CASES = [
    (30, 60, 5, 5.3),
    (0, 60, 5, 5.3),
    (90, 60, 5, 5.3),
    (120, 30, 5, 5.3),
    (-30, 60, 5, 5.3),
    (30, 30, 5, 5.3),
    (-30, 30, 5, 5),
    (30, 30, 5, 5),
    (89.99, 45, -1e15, 1e15),
    (5e-324, 60, 5, 5.3),
    (1e300, 60, 5, 5.3),
    (30, 60, 1e308, -1e308),
    (math.inf, 60, 5, 5.3),
    (30, 60, math.inf, 5.3),
    (30, 60, 5, -math.inf),
    (math.nan, 60, 5, 5.3),
    (30, 60, math.nan, 5.3),
    (-0.0, 0.0, 0, 0),
]


@pytest.mark.parametrize("case", CASES + random_night(1, 200))
def test_figures_are_the_double_operations_bit_for_bit(case):
    assert_same(zenicorr.reduce(*case), arithmetic.reduce(*case), case)


def test_the_factor_is_the_double_nearest_the_sources_pi_over_180():
    # 3.14159/180 as a double: its bit pattern 0x3F91DF45A50DE270, and within half a unit of
    # the last place of the exact quotient of the double nearest 3.14159 by 180.
    k = zenicorr._core.RADIANS_PER_DEGREE
    assert k.hex() == "0x1.1df45a50de270p-6"
    exact = Fraction(3.14159) / 180
    assert abs(Fraction(k) - exact) <= Fraction(math.ulp(k)) / 2


@pytest.mark.parametrize("case", random_night(2, 200))
def test_the_line_is_the_exact_one_through_both_observations(case):
    # The well-conditioned nights: angles apart, so that each of the few roundings stays
    # within a few units of the last place of the exact line through the two points
    # (sec1, m1) and (sec2, m2) that the secants computed give.
    alpha1, alpha2, m1, m2 = case
    if abs(alpha1 - alpha2) < 5:
        return
    r = zenicorr.reduce(*case)
    bc, m0, mbol = arithmetic.exact_line(r.sec1, r.sec2, m1, m2)
    u = Fraction(2) ** -52
    assert abs(Fraction(r.bc) - bc) <= 4 * u * abs(bc)
    scale = abs((Fraction(r.sec1) - 1) * bc) + abs(Fraction(m1))
    assert abs(Fraction(r.m0) - m0) <= 8 * u * scale
    assert abs(Fraction(r.m_bol) - mbol) <= 8 * u * (scale + abs(bc))


def test_the_first_example_prints_the_dialogues_figures():
    assert texts.FIGURES in str(zenicorr.reduce(30, 60, 5, 5.3))


# Words the dialogue reads, and the numbers reduce() is given for them: 1e999 is an infinity.
DIALOGUE_CASES = [
    ("30 60 5 5.3", (30, 60, 5, 5.3)),
    ("0 60 5 5.3", (0, 60, 5, 5.3)),
    ("30 30 5 5.3", (30, 30, 5, 5.3)),
    ("-30 30 5 5", (-30, 30, 5, 5)),
    ("89.99 45 -1e15 1e15", (89.99, 45, -1e15, 1e15)),
    ("1e999 60 5 5.3", (math.inf, 60, 5, 5.3)),
    ("30 60 -1e999 5.3", (30, 60, -math.inf, 5.3)),
    ("12.5 55.25 6.301 6.412", (12.5, 55.25, 6.301, 6.412)),
]


@pytest.mark.parametrize("words, numbers", DIALOGUE_CASES)
def test_figures_print_as_the_dialogue_prints_them(run, words, numbers):
    out = run([], input=words + "\n0\n").stdout
    printed = re.search(r"B\.C\. = (\S+), m0 = (\S+), m_bol = (\S+)\.", out).groups()
    secants = re.findall(r"sec\(alpha[12]\)= (\S+) \.", out)
    r = zenicorr.reduce(*numbers)
    assert tuple("%f" % x for x in (r.bc, r.m0, r.m_bol)) == printed
    assert ["%f" % r.sec1, "%f" % r.sec2] == secants


def test_altitudes_are_ninety_less_the_zenith_angle():
    alt = np.array([59.42, 80, 0, 30, 90, -5])
    other = np.array([48.56, 40, 30, 60, 10, 20])
    got = zenicorr.reduce(alt, other, 5, 5.3, altitude=True)
    for i in range(alt.size):
        assert_same([x[i] for x in got], arithmetic.reduce(90 - alt[i], 90 - other[i], 5, 5.3))


# Shapes that broadcast together, each argument's shape in turn.
SHAPES = [
    [(), (), (), ()],
    [(3,), (), (), ()],
    [(), (3,), (3,), ()],
    [(2, 3), (3,), (), (1, 3)],
    [(2, 1), (1, 3), (2, 3), ()],
    [(4, 1, 2), (3, 1), (2,), (1,)],
    [(1,), (1,), (1,), (1,)],
]


@pytest.mark.parametrize("shapes", SHAPES)
def test_arguments_broadcast_as_numpy_broadcasts(shapes):
    rng = np.random.default_rng(3)
    bounds = [(0, 89), (0, 89), (-2, 16), (-2, 16)]
    args = [rng.uniform(lo, hi, size=shape) if shape else float(rng.uniform(lo, hi))
            for (lo, hi), shape in zip(bounds, shapes)]
    shape = np.broadcast_shapes(*shapes)
    got = zenicorr.reduce(*args)
    if shape == ():
        assert all(type(x) is float for x in got)
    else:
        assert all(isinstance(x, np.ndarray) and x.dtype == np.float64 and x.shape == shape
                   for x in got)
    wide = np.broadcast_arrays(*(np.asarray(a) for a in args))
    for at in np.ndindex(shape):
        want = arithmetic.reduce(*(float(w[at]) for w in wide))
        assert_same([np.asarray(x)[at] for x in got], want, at)


@pytest.mark.parametrize("shapes", [[(0,), (), (), ()], [(2, 0), (0,), (), (1, 1)],
                                    [(0,), (0,), (0,), (0,)]])
def test_empty_arrays_give_empty_figures(shapes):
    got = zenicorr.reduce(*(np.zeros(s) for s in shapes))
    shape = np.broadcast_shapes(*shapes)
    assert all(x.shape == shape and x.dtype == np.float64 for x in got)


def test_shapes_that_do_not_broadcast_are_a_value_error_naming_them():
    with pytest.raises(ValueError, match=r"alpha1 \(2,\).*alpha2 \(3,\)"):
        zenicorr.reduce(np.zeros(2), np.zeros(3), 5, 5.3)


# Arrays laid out otherwise than one contiguous run: every other element, reversed, a
# transposed and a Fortran-ordered matrix, a column of a matrix, a read-only array.
def _views():
    base = np.linspace(0, 80, 24)
    read_only = base.copy()
    read_only.flags.writeable = False
    return [
        base[::2],
        base[::-1],
        base.reshape(4, 6).T,
        np.asfortranarray(base.reshape(4, 6)),
        base.reshape(4, 6)[:, 2],
        read_only,
        np.broadcast_to(np.float64(40), (5, 3)),
    ]


@pytest.mark.parametrize("view", _views(), ids=lambda v: f"strides{v.strides}")
def test_any_layout_gives_the_figures_of_a_contiguous_copy(view):
    copy = np.ascontiguousarray(view)
    got = zenicorr.reduce(view, 60, 5, 5.3)
    want = zenicorr.reduce(copy, 60, 5, 5.3)
    for g, w in zip(got, want):
        assert g.shape == view.shape
        assert np.array_equal(g, w, equal_nan=True)
    assert_same([x.flat[1] for x in got], arithmetic.reduce(float(copy.flat[1]), 60, 5, 5.3))


def test_a_float64_contiguous_array_is_read_in_place_not_converted():
    a = np.linspace(0, 80, 10)
    shape, flat = zenicorr._arrays.broadcast("t", alpha1=a, alpha2=60.0)
    assert np.shares_memory(flat["alpha1"], a)


# Numbers of other types, converted to the nearest double as the program reads a decimal.
CONVERTED = [
    (np.int8(30), 30.0),
    (np.uint16(60), 60.0),
    (np.int32(-30), -30.0),
    (np.int64(2**53 + 1), float(2**53)),
    (np.float16(30.5), 30.5),
    (np.float32(0.1), float(np.float32(0.1))),
    (np.longdouble(30), 30.0),
    (30, 30.0),
    (10**400, math.inf),
    (-10**400, -math.inf),
    (2**63 + 1, float(2**63)),
]


@pytest.mark.parametrize("given, number", CONVERTED, ids=lambda x: repr(x)[:20])
def test_numbers_of_other_types_are_converted_to_the_nearest_double(given, number):
    assert_same(zenicorr.reduce(given, 60, 5, 5.3), arithmetic.reduce(number, 60, 5, 5.3))
    as_array = np.array([given, given]) if not isinstance(given, int) or abs(given) < 2**63 else None
    if as_array is not None and as_array.dtype != object:
        got = zenicorr.reduce(60, 45, as_array, 5.3)
        assert_same([x[1] for x in got], arithmetic.reduce(60, 45, number, 5.3))


# What is not a number: each refused with a TypeError that names the argument.
REFUSED = [
    ("alpha1", True),
    ("alpha2", np.array([True, False])),
    ("m1", "5.3"),
    ("m2", np.array(["5.3"])),
    ("alpha1", 1 + 2j),
    ("alpha2", np.array([1 + 2j])),
    ("m1", np.array([object()])),
    ("m2", np.array(["2027-01-02"], dtype="datetime64[D]")),
    ("alpha1", None),
    ("alpha2", [30, "x"]),
]


@pytest.mark.parametrize("name, value", REFUSED, ids=lambda x: repr(x)[:20])
def test_what_is_not_a_number_is_a_type_error_naming_the_argument(name, value):
    args = {"alpha1": 30, "alpha2": 60, "m1": 5, "m2": 5.3, name: value}
    with pytest.raises(TypeError, match=f"zenicorr.reduce: {name} must be numbers"):
        zenicorr.reduce(**args)


def test_options_are_keywords_only_and_a_wrong_one_is_a_type_error():
    with pytest.raises(TypeError):
        zenicorr.reduce(30, 60, 5, 5.3, True)
    with pytest.raises(TypeError, match="altitudes"):
        zenicorr.reduce(30, 60, 5, 5.3, altitudes=True)


def test_the_named_tuple_names_the_figures():
    r = zenicorr.reduce(30, 60, 5, 5.3)
    assert r._fields == FIELDS
    assert r == (r.sec1, r.sec2, r.bc, r.m0, r.m_bol)


# pandas' columns: plain ones read in place, nullable ones with a missing value as a NaN,
# others refused.
def test_pandas_columns_are_numbers_and_a_missing_value_a_nan():
    import pandas as pd
    plain = pd.Series([30.0, 45.0])
    r = zenicorr.reduce(plain, 60, 5, 5.3)
    assert_same([x[1] for x in r], arithmetic.reduce(45.0, 60, 5, 5.3))
    for dtype in ("Float64", "Int64"):
        nullable = pd.Series([30, None], dtype=dtype)
        r = zenicorr.reduce(nullable, 60, 5, 5.3)
        assert_same([x[0] for x in r], arithmetic.reduce(30.0, 60, 5, 5.3))
        assert_same([x[1] for x in r], arithmetic.reduce(math.nan, 60, 5, 5.3))
    for refused in (pd.Series(["30"], dtype="string"), pd.Series(pd.Categorical([30.0])),
                    pd.Series([True], dtype="boolean")):
        with pytest.raises(TypeError, match="alpha1 must be numbers"):
            zenicorr.reduce(refused, 60, 5, 5.3)
