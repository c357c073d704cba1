"""zenicorr.airmass against the published formulas computed again in Python, and their exact
values where the cosine is exact."""
import math
from fractions import Fraction

import numpy as np
import pytest

import arithmetic
import zenicorr

DEGREE = math.pi / 180


def hardie(z):
    # R. H. Hardie (1962), in Hiltner (ed.), Astronomical Techniques, pp. 178-208.
    secant = arithmetic.divide(1, arithmetic.cos(DEGREE * z))
    s = secant - 1
    return secant - 0.0018167 * s - 0.002875 * s * s - 0.0008083 * s * s * s


def young(z):
    # A. T. Young, Applied Optics 33 (1994) 1108-1110.
    c = arithmetic.cos(DEGREE * z)
    return arithmetic.divide(1.002432 * c * c + 0.148386 * c + 0.0096467,
                             c * c * c + 0.149864 * c * c + 0.0102963 * c + 0.000303978)


def kasten_young(z):
    # F. Kasten and A. T. Young, Applied Optics 28 (1989) 4735-4738.
    try:
        power = math.pow(96.07995 - z, -1.6364)
    except (ValueError, OverflowError):
        power = math.nan if 96.07995 - z < 0 or math.isnan(z) else math.inf
    return arithmetic.divide(1, arithmetic.cos(DEGREE * z) + 0.50572 * power)


MODELS = {"secant": arithmetic.secant, "hardie": hardie, "young": young,
          "kasten-young": kasten_young}
ANGLES = [0, 10, 30, 45, 60, 75, 80, 85, 89, 89.99, 90, 95, 96.07995, -10, 1e300, math.inf,
          -math.inf, math.nan]


def test_the_models_are_the_programs_four():
    assert zenicorr.AIRMASS_MODELS == tuple(MODELS)


@pytest.mark.parametrize("model", MODELS)
@pytest.mark.parametrize("z", ANGLES)
def test_each_model_is_its_formula_in_double_operations_bit_for_bit(model, z):
    assert arithmetic.same(zenicorr.airmass(z, model), MODELS[model](z))


# At the zenith the cosine is exactly 1, and each formula an exact rational number: the
# double computed lies within a few units of its last place.
ZENITH = {
    "secant": Fraction(1),
    "hardie": Fraction(1),
    "young": (Fraction("1.002432") + Fraction("0.148386") + Fraction("0.0096467"))
    / (1 + Fraction("0.149864") + Fraction("0.0102963") + Fraction("0.000303978")),
}


@pytest.mark.parametrize("model", ZENITH)
def test_at_the_zenith_each_model_is_its_exact_value(model):
    x = zenicorr.airmass(0, model)
    assert abs(Fraction(x) - ZENITH[model]) <= 8 * Fraction(math.ulp(1.0))


def test_the_secant_is_the_reductions_own():
    z = np.linspace(0, 89, 50)
    r = zenicorr.reduce(z, 60, 5, 5.3)
    assert np.array_equal(zenicorr.airmass(z), r.sec1)


@pytest.mark.parametrize("shape", [(), (0,), (3,), (2, 3), (2, 0, 4)])
def test_arrays_of_any_shape(shape):
    z = np.random.default_rng(5).uniform(0, 89, size=shape)
    got = zenicorr.airmass(z if shape else float(z), "young")
    if shape == ():
        assert type(got) is float
    else:
        assert got.shape == shape and got.dtype == np.float64
        for at in np.ndindex(shape):
            assert arithmetic.same(got[at], young(float(z[at])))


def test_a_transposed_array_gives_the_figures_of_its_copy():
    z = np.linspace(0, 80, 12).reshape(3, 4).T
    assert np.array_equal(zenicorr.airmass(z, "hardie"),
                          zenicorr.airmass(np.ascontiguousarray(z), "hardie"))


@pytest.mark.parametrize("model", ["Secant", "kasten_young", "", None, 1])
def test_a_wrong_model_is_a_value_error_naming_the_choices(model):
    with pytest.raises(ValueError, match="secant, hardie, young, kasten-young"):
        zenicorr.airmass(30, model)


@pytest.mark.parametrize("z", ["30", True, 1j, [30, None]])
def test_what_is_not_an_angle_is_a_type_error(z):
    with pytest.raises(TypeError, match="zenicorr.airmass: z must be numbers"):
        zenicorr.airmass(z)
