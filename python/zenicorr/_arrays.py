"""Arguments as the C++ core takes them: float64, one-dimensional, contiguous, of one length.

Arrays already so are handed over in place; only what must be converted or broadcast is
copied, once.
"""
import math
import numbers

import numpy as np


def _refuse(where, name, what):
    raise TypeError(f"{where}: {name} must be numbers (an int or a float, or an array of them), "
                    f"not {what}")


def as_doubles(x, name, where):
    """`x` as a float64 ndarray, a view of it when it is one already.

    Integers and floats of any width are converted as a decimal of the same value would be
    read: to the nearest double (an integer past the largest double is infinite, with its
    sign). Booleans, text, complex numbers, dates and objects are refused with a TypeError.
    """
    if isinstance(x, (bool, np.bool_)):
        _refuse(where, name, "a bool")
    if isinstance(x, numbers.Integral) and not isinstance(x, np.integer):
        try:
            return np.asarray(float(x))
        except OverflowError:
            return np.asarray(math.inf if x > 0 else -math.inf)
    if isinstance(x, float):
        return np.asarray(x)
    dtype = getattr(x, "dtype", None)
    # pandas' nullable columns: a missing value is a NaN, as the program prints it.
    if dtype is not None and not isinstance(dtype, np.dtype) and hasattr(x, "to_numpy"):
        kind = getattr(dtype, "kind", "O")
        if kind in "iuf":
            return x.to_numpy(dtype=np.float64, na_value=np.nan)
        _refuse(where, name, f"a column of {dtype}")
    a = np.asarray(x)
    if a.dtype.kind in "iuf":
        return a if a.dtype == np.float64 else a.astype(np.float64)
    if a.dtype.kind == "b":
        _refuse(where, name, "booleans")
    if a.dtype.kind in "US":
        _refuse(where, name, f"text ({a.dtype}): convert it first, e.g. with astype(float)")
    _refuse(where, name, f"an array of {a.dtype}")


def broadcast(where, **named):
    """The arguments as float64 of one shape: (shape, {name: 1-D contiguous array})."""
    arrays = {name: as_doubles(x, name, where) for name, x in named.items()}
    try:
        shape = np.broadcast_shapes(*(a.shape for a in arrays.values()))
    except ValueError:
        shapes = ", ".join(f"{name} {a.shape}" for name, a in arrays.items())
        raise ValueError(f"{where}: shapes that do not broadcast together: {shapes}") from None
    flat = {}
    for name, a in arrays.items():
        if a.shape != shape:
            a = np.broadcast_to(a, shape)
        flat[name] = np.ascontiguousarray(a).reshape(-1)
    return shape, flat
