"""zenicorr in Python: the program's own C++ core on numbers, numpy arrays and pandas frames.

Two observations of one star's visual magnitude, m1 at the zenith angle alpha1 and m2 at
alpha2 (degrees), fix a straight line of magnitude against the secant of the zenith angle
(the air mass). zenicorr gives its slope with the sign reversed, B.C., its value at secant 1,
m0 (the star at the zenith), and at secant 0, m_bol (above the atmosphere). Degrees become
radians with the factor 3.14159/180 of the method's source, as in the program, and every
figure is the program's to the last bit: the arithmetic is its own compiled code.

    >>> import zenicorr
    >>> print(zenicorr.reduce(30, 60, 5, 5.3))
    sec1 = 1.154700, sec2 = 1.999997, B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191.

Functions (the program's option names as keyword arguments):

    reduce(alpha1, alpha2, m1, m2, *, altitude=False)
        numbers or numpy arrays, broadcast together; a named tuple (sec1, sec2, bc, m0,
        m_bol) of floats or float64 arrays.
    table(data, *, altitude=False, strict=False)
        a pandas DataFrame or a dict of arrays with the columns alpha1 alpha2 m1 m2 (and
        name, if any); the columns of `zenicorr --table` as a DataFrame (a dict of numpy
        arrays where pandas is not installed). What the program warns of comes as
        zenicorr.SkyWarning, an observation it would not read as zenicorr.InputWarning.
    airmass(z, model="secant")
        the air mass of zenith angles in degrees: secant, hardie, young or kasten-young.
    table(path)
        a file, read as --table reads it.
    fit(data, *, common=False, airmass="secant", altitude=False, clip=None,
        absolute_errors=False, residuals=False, columns=None, strict=False,
        standard_names=False, unweighted=False, site=None, stars=None, ra_unit=None)
        the rows of `zenicorr --fit` as a DataFrame (and the residuals' with residuals=True),
        of a DataFrame or dict of arrays whose columns a header would name (name, filter,
        alpha | altitude | airmass | jd | mjd, m, merr; or columns={"m": "V"}), a path, or a file's
        text; the same reader and fit as the program's. unweighted=True passes over the
        errors (--unweighted); standard_names=True gives k (= -B.C.), m_zenith and
        m_outside (--standard-names).
    read(path_or_text, *, altitude=False, strict=False, columns=None, separator=None,
         site=None, stars=None, ra_unit=None)
        the observations of a file as --fit reads it (AAVSO Extended, AstroImageJ, headers
        of named columns, plain lines): name, filter, line, alpha | altitude | airmass, m,
        merr; of a log of times (with site=), jd and, where the lines give places, ra, dec.

A log of times (JD, MJD, a date and time, DATE-OBS) gives the altitudes from the site and the
stars' places, as --site=, --stars= and --ra-unit= do:

    zenicorr.fit("night.txt", site=(31.9583, -111.5967, 2096), stars="stars.txt")
    # site="LAT,LON[,HEIGHT]" too; stars: lines of name RA Dec; ra_unit="h" or "deg"

and so does a frame or dict of arrays with a time column (jd, float64 Julian Dates in UTC, or
mjd) instead of an angle, name and m, and ra and dec columns (degrees, or hours as RA_h or
ra_unit="h" says; or sexagesimal texts) or stars=: its figures are those of its file.

    log = pandas.read_csv("night.csv")          # jd, name, ra, dec, m
    stars = zenicorr.fit(log, site=(31.9583, -111.5967, 2096))
    zenicorr.fit(zenicorr.read("night.txt", site=...), site=...)   # = fit("night.txt", ...)

A night in a notebook:

    night = zenicorr.read("aij.tsv")            # an AstroImageJ table, or an AAVSO report
    stars, residuals = zenicorr.fit(night, residuals=True)
    import matplotlib.pyplot as plt             # if present
    for name, own in residuals.groupby("name", sort=False):
        plt.plot(own["airmass"], own["m"], "o", own["airmass"], own["fitted"], "-")

A night too large for memory, with Dask: partitioned by star, the partitions' fits give the
rows of one fit of the whole:

    by_star = dask.dataframe.read_csv("night-*.csv").shuffle("name", npartitions=64)
    rows = by_star.map_partitions(zenicorr.fit, meta=...).compute()

altitude=True takes the angles as altitudes above the horizon, as --altitude does;
strict=True raises what would be warned of, as --strict makes it an error.

Errors and warnings: a line that cannot be read is a zenicorr.InputError (a ValueError, with
.file and .line); a line passed over is a zenicorr.InputWarning; figures that cannot describe
a star in the sky are a zenicorr.SkyWarning, in the program's words. A wrong model name is a
ValueError naming the choices, numbers of a wrong type a TypeError; so is a site that does
not read, or an ra_unit other than h or deg; a line of the stars= file that does not read is
an InputError, with .file and .line.

NaN and infinite numbers go through reduce() and airmass() as through the dialogue's
arithmetic (which reads 1e999 as infinity): they are not refused. table() leaves them out
with an InputWarning, as the table mode reads no "nan" or "inf" in a file.
"""
import collections
import os
import warnings

import numpy as np

from . import _core
from ._arrays import as_doubles, broadcast
from ._errors import InputError, InputWarning, SkyWarning
from ._night import fit, read, table_of_file

__all__ = ["reduce", "table", "airmass", "fit", "read", "Reduction", "InputError",
           "InputWarning", "SkyWarning", "AIRMASS_MODELS", "TABLE_COLUMNS"]

#: The air-mass models, by the names the program's --airmass takes.
AIRMASS_MODELS = _core.AIRMASS_MODELS

#: The columns of `zenicorr --table`, in its order.
TABLE_COLUMNS = ("name", "alpha1", "alpha2", "m1", "m2", "sec1", "sec2", "B.C.", "m0", "m_bol")


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


class Reduction(collections.namedtuple("Reduction", "sec1 sec2 bc m0 m_bol")):
    """The figures of reduce(): the two secants, B.C., m0 and m_bol.

    str() of a single reduction prints them as the dialogue does, with six decimals.
    """

    __slots__ = ()

    def __str__(self):
        if all(isinstance(x, float) for x in self):
            return ("sec1 = %f, sec2 = %f, B.C. = %f, m0 = %f, m_bol = %f." % tuple(self))
        return repr(self)


def reduce(alpha1, alpha2, m1, m2, *, altitude=False):
    """Reduces two observations of a star, or arrays of them, as the program does.

    alpha1, alpha2: the zenith angles in degrees (altitudes above the horizon with
    altitude=True); m1, m2: the visual magnitudes observed at them. Numbers or arrays of
    any shapes that broadcast together; integers and floats of any width are converted to
    float64, other types refused with a TypeError.

    Returns a Reduction(sec1, sec2, bc, m0, m_bol): floats when every argument is a single
    number, else float64 arrays of the broadcast shape. Equal secants divide by zero, as
    in the program: B.C., m0 and m_bol are then inf or nan. Nothing is warned of.
    """
    shape, a = broadcast("zenicorr.reduce", alpha1=alpha1, alpha2=alpha2, m1=m1, m2=m2)
    _, _, sec1, sec2, bc, m0, mbol, _ = _core.reduce_all(
        a["alpha1"], a["alpha2"], a["m1"], a["m2"], bool(altitude), False)
    figures = (sec1, sec2, bc, m0, mbol)
    if shape == ():
        return Reduction(*(float(x[0]) for x in figures))
    return Reduction(*(x.reshape(shape) for x in figures))


def airmass(z, model="secant"):
    """The air mass at zenith angles z in degrees (a number or an array), by one of the
    program's models: "secant" (the reduction's own, with its degree of 3.14159/180),
    "hardie" (Hardie 1962), "young" (Young 1994) or "kasten-young" (Kasten and Young
    1989). A float for a number, else a float64 array of z's shape.
    """
    if not isinstance(model, str) or model not in AIRMASS_MODELS:
        raise ValueError(f"zenicorr.airmass: no such model {model!r}: the models are "
                         + ", ".join(AIRMASS_MODELS))
    shape, a = broadcast("zenicorr.airmass", z=z)
    x = _core.airmass_all(a["z"], model)
    return float(x[0]) if shape == () else x.reshape(shape)


def _columns_of(data, where):
    """The columns of a DataFrame or a mapping, and the labels of its rows."""
    if not hasattr(data, "keys") or not hasattr(data, "__getitem__"):
        raise TypeError(f"{where}: data must be a pandas DataFrame or a dict of arrays, "
                        f"not {type(data).__name__}")
    missing = [c for c in ("alpha1", "alpha2", "m1", "m2") if c not in data.keys()]
    if missing:
        raise ValueError(f"{where}: no column {', '.join(missing)}: the table needs alpha1, "
                         "alpha2, m1 and m2, and takes name")
    index = getattr(data, "index", None)
    return data, index


def _names(column, n):
    """The name of each row as text: a missing one (None, NaN) is empty, as in the program."""
    if column is None:
        return np.full(n, "", dtype=object)
    values = list(column)
    if len(values) != n:
        raise ValueError(f"zenicorr.table: name has {len(values)} rows, alpha1 {n}")

    def text(v):
        if v is None or (isinstance(v, float) and v != v):
            return ""
        return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)

    names = np.empty(n, dtype=object)
    names[:] = [v if type(v) is str else text(v) for v in values]
    return names


def _not_numbers(a, labels, strict):
    """The rows the program would not read, a NaN or an infinity among their numbers: told
    of as InputWarning (InputError with strict), in the order of the rows. Returns a mask of
    the rows kept, or None when all are."""
    finite = np.ones(a["alpha1"].size, dtype=bool)
    for x in a.values():
        finite &= np.isfinite(x)
    if finite.all():
        return None
    for i in np.flatnonzero(~finite):
        for column, x in a.items():
            if not np.isfinite(x[i]):
                why = f"{column} ({x[i]}) is not a number"
                if strict:
                    raise InputError(why, row=labels[int(i)])
                warnings.warn(InputWarning(why, row=labels[int(i)]), stacklevel=3)
                break
    return finite


def table(data, *, altitude=False, strict=False, columns=None, separator=None):
    """The table of `zenicorr --table` for a night's observations.

    data: a pandas DataFrame or a dict of arrays with the columns alpha1, alpha2, m1, m2
    (as reduce() takes them) and, if it has one, name. With altitude=True the angles are
    altitudes, and the table's alpha1 and alpha2 the zenith angles, as --altitude prints.

    Returns a DataFrame with the columns name, alpha1, alpha2, m1, m2, sec1, sec2, B.C., m0
    and m_bol, a row for each observation of `data` under its label (a dict of numpy arrays
    where pandas is not installed).

    As the program reads no "nan" or "inf" in a file, an observation with a NaN or an
    infinity is left out and told of as a zenicorr.InputWarning. Each observation whose
    figures cannot describe a star in the sky is warned of as a zenicorr.SkyWarning, in the
    program's words, for as many rows as the program shows of a file, and the number of the
    rest in one more warning. With strict=True, as with --strict, either is raised as a
    zenicorr.InputError instead, at the first such row.
    """
    where = "zenicorr.table"
    if isinstance(data, (str, bytes, os.PathLike)):
        out = table_of_file(data, altitude, strict, columns, separator, _core.reduce_all)
        pandas = _pandas()
        if pandas is None:
            return {c: out[c] for c in TABLE_COLUMNS}
        return pandas.DataFrame(out, columns=list(TABLE_COLUMNS))
    data, index = _columns_of(data, where)
    columns = {c: data[c] for c in ("alpha1", "alpha2", "m1", "m2")}
    shape, a = broadcast(where, **columns)
    if len(shape) > 1:
        raise ValueError(f"{where}: the columns are of shape {shape}, not one row each")
    n = a["alpha1"].size
    names = _names(data["name"] if "name" in data.keys() else None, n)
    if index is None or len(index) != n:
        index = None
    labels = index if index is not None else range(n)
    kept = _not_numbers(a, labels, strict)
    if kept is not None:
        a = {c: x[kept] for c, x in a.items()}
        names = names[kept]
        labels = index = index[kept] if index is not None else np.flatnonzero(kept)
    z1, z2, sec1, sec2, bc, m0, mbol, doubtful = _core.reduce_all(
        a["alpha1"], a["alpha2"], a["m1"], a["m2"], bool(altitude), True)
    shown = doubtful[:1] if strict else doubtful[:_core.WARNINGS_SHOWN]
    for i in shown:
        i = int(i)
        for why in _core.sky_warnings(a["alpha1"][i], a["alpha2"][i], a["m1"][i], a["m2"][i],
                                    bool(altitude)):
            if strict:
                raise InputError(why, row=labels[i])
            warnings.warn(SkyWarning(why, row=labels[i]), stacklevel=2)
    if len(doubtful) > _core.WARNINGS_SHOWN:
        more = len(doubtful) - _core.WARNINGS_SHOWN
        warnings.warn(SkyWarning(f"{more} more rows whose figures cannot describe the sky "
                                 "(strict=True names the first)"), stacklevel=2)
    out = {"name": names, "alpha1": z1, "alpha2": z2, "m1": a["m1"].copy(),
           "m2": a["m2"].copy(), "sec1": sec1, "sec2": sec2, "B.C.": bc, "m0": m0,
           "m_bol": mbol}
    pandas = _pandas()
    if pandas is None:
        return out
    return pandas.DataFrame(out, index=index, columns=list(TABLE_COLUMNS))
