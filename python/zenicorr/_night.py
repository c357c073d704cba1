"""fit(), read() and table() of a file: a night's observations through the program's own
reader and fit, with its messages as exceptions and warnings."""
import contextlib
import numbers
import os
import tempfile
import warnings

import numpy as np

from . import _core
from ._arrays import as_doubles
from ._errors import InputError, InputWarning, SkyWarning

# What a record's angles hold, by the reader's code for each.
_KINDS = ("alpha", "altitude", "airmass")


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


def _is_file(data):
    return isinstance(data, (str, bytes, os.PathLike))


@contextlib.contextmanager
def _as_path(data):
    """(path, name in messages) of a path, or of text (str with a line end, or bytes) written
    to a file of its own for the reader; a text's messages name no file."""
    if isinstance(data, os.PathLike) or (isinstance(data, str) and "\n" not in data
                                         and "\r" not in data):
        path = os.fspath(data)
        if not os.path.exists(path):
            raise FileNotFoundError(2, "No such file or directory", path)
        yield path, None
        return
    text = data.encode("utf-8") if isinstance(data, str) else bytes(data)
    handle, path = tempfile.mkstemp(prefix="zenicorr-", suffix=".txt")
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(text)
        yield path, path
    finally:
        os.unlink(path)


def _columns_option(columns, where):
    """columns={"m": "Source_AMag_T1", "name": 2}: as --columns names them, (role, header,
    number) for the reader."""
    if columns is None:
        return []
    if not hasattr(columns, "items"):
        raise TypeError(f"{where}: columns must be a dict of role to column, as --columns names "
                        f"them (roles: {_core.role_names()})")
    out = []
    for role, column in columns.items():
        if isinstance(column, numbers.Integral) and not isinstance(column, bool):
            if column < 1:
                raise ValueError(f"{where}: column {column}: columns are numbered from 1")
            out.append((str(role), "", int(column)))
        else:
            out.append((str(role), str(column), 0))
    return out


def _tell(messages, strict, temp, labels=None):
    """The program's messages, as Python tells them: "warning: ..." a SkyWarning (as a star's
    figures that cannot be right), any other an InputWarning, or with strict the first an
    InputError."""
    for file, line, why in messages:
        if file == temp or file == "":
            file = None
        row = None
        if labels is not None and line:
            row = labels[line - 1]
            line = None
        line = line or None
        if why.startswith("warning: "):
            warnings.warn(SkyWarning(why[len("warning: "):], row=row, file=file, line=line),
                          stacklevel=3)
        elif strict:
            raise InputError(why, file=file, line=line, row=row)
        else:
            warnings.warn(InputWarning(why, file=file, line=line, row=row), stacklevel=3)


def _frame(columns, order, index=None):
    pandas = _pandas()
    if pandas is None:
        return {c: columns[c] for c in order}
    # The arrays are the frame's own, fresh from the core: they are not copied again.
    return pandas.DataFrame({c: columns[c] for c in order}, index=index, copy=False)


# The columns of --standard-names for B.C., m0 and m_bol, and their errors: k is -B.C.
_STANDARD_NAMES = {"B.C.": "k", "B.C._error": "k_error", "m0": "m_zenith",
                   "m0_error": "m_zenith_error", "m_bol": "m_outside",
                   "m_bol_error": "m_outside_error"}


def _fit_frames(rows, residuals, clip, labels=None, standard_names=False):
    """The stars' rows, with the program's --fit columns in its order, or the residuals'."""
    names = np.array(rows["names"] + [""], dtype=object)[:-1]
    filters = np.array(rows["filters"] + [""], dtype=object)[:-1]
    figures = rows["residuals"] if residuals else rows
    star = figures["star"]
    out = {"name": names[star], "filter": filters[star]}
    out.update({k: v for k, v in figures.items() if isinstance(v, np.ndarray) and k != "star"})
    order = ["name"] + (["filter"] if rows["has_filters"] else [])
    if residuals:
        if labels is None:
            order.append("line")
        else:
            out["row"] = np.asarray(labels)[figures["line"] - 1]
            order.append("row")
        if rows["timed"]:
            order.append("altitude")
        order += ["alpha", "airmass", "m", "fitted", "residual"]
        if clip:
            order.append("used")
        return _frame(out, order)
    order.append("n")
    if clip:
        order.append("clipped")
    order += ["airmass_min", "airmass_max", "B.C.", "B.C._error", "m0", "m0_error", "m_bol",
              "m_bol_error", "rms"]
    if rows["weighted"]:
        order.append("chi2")
    order.append("dof")
    if standard_names:
        out["B.C."] = -out["B.C."]
        out = {_STANDARD_NAMES.get(c, c): x for c, x in out.items()}
        order = [_STANDARD_NAMES.get(c, c) for c in order]
    return _frame(out, order)


# The names of --ra-unit's units.
_RA_UNITS = ("h", "hours", "deg", "degrees")


def _sky_options(where, site, stars, ra_unit):
    """site=, stars= and ra_unit= as --site=, --stars= and --ra-unit= read them."""
    out = {}
    if site is not None:
        if isinstance(site, str):
            out["site"] = site
        elif isinstance(site, (tuple, list)) and len(site) in (2, 3) and all(
                isinstance(v, numbers.Real) and not isinstance(v, bool) for v in site):
            out["site"] = ",".join(repr(float(v)) for v in site)
        else:
            raise TypeError(f"{where}: site={site!r}: the site is \"LAT,LON[,HEIGHT]\" or a "
                            "tuple (latitude, longitude[, height]): degrees, east positive, and "
                            "metres")
        if not out["site"]:
            raise ValueError(f"{where}: site=\"\": no site given")
    if stars is not None:
        if not isinstance(stars, (str, os.PathLike)):
            raise TypeError(f"{where}: stars={stars!r}: the path of a file of the stars' "
                            "places (name RA Dec)")
        path = os.fspath(stars)
        if not os.path.exists(path):
            raise FileNotFoundError(2, "No such file or directory", path)
        if "site" not in out:
            raise ValueError(f"{where}: stars={path}: the stars' places give altitudes only "
                             "with site=")
        out["stars"] = path
    if ra_unit is not None:
        if ra_unit not in _RA_UNITS:
            raise ValueError(f"{where}: ra_unit={ra_unit!r}: a decimal right ascension is in "
                             "\"h\" (hours) or \"deg\" (degrees)")
        out["ra_unit"] = ra_unit
    return out


def _check_fit_options(airmass, clip):
    where = "zenicorr.fit"
    if not isinstance(airmass, str) or airmass not in _core.AIRMASS_MODELS:
        raise ValueError(f"{where}: no such air mass {airmass!r}: the models are "
                         + ", ".join(_core.AIRMASS_MODELS))
    if clip is None:
        return 0.0
    if isinstance(clip, bool) or not isinstance(clip, numbers.Real) or not clip > 0 \
            or not np.isfinite(clip):
        raise ValueError(f"{where}: clip={clip!r}: K is a number above 0, the scatters beyond "
                         "which to clip")
    return float(clip)


def _codes(column, n, where, role):
    """A column of names as (codes, names): pandas' categorical codes read in place (a
    missing name's code is negative, see _with_missing), other columns factorized; a missing
    name (None, NaN) is empty, as in a file. A name that is not a str is as str() gives it."""
    if column is None:
        return np.zeros(n, dtype=np.int8), [""]
    pandas = _pandas()
    cat = getattr(column, "cat", None) if pandas is not None else None
    if cat is not None:
        codes = np.asarray(cat.codes)
        categories = cat.categories.tolist()
    elif pandas is not None:
        codes, uniques = pandas.factorize(np.asarray(column, dtype=object) if not hasattr(
            column, "dtype") else column)
        categories = [v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
                      for v in uniques]
    else:
        values = np.asarray([("" if v is None or (isinstance(v, float) and v != v) else str(v))
                             for v in column], dtype=object)
        uniques, codes = np.unique(values, return_inverse=True)
        categories = [str(v) for v in uniques]
    codes = np.asarray(codes)
    if codes.size != n:
        raise ValueError(f"{where}: {role} has {codes.size} rows, m {n}")
    if codes.dtype.kind != "i":
        codes = codes.astype(np.int64)
    return np.ascontiguousarray(codes), categories


def _with_missing(codes, categories):
    """The codes and names with the missing name's negative code, where there is one, the
    code of an empty name."""
    if codes is None or not codes.size or codes.min() >= 0:
        return codes, categories
    return np.where(codes < 0, len(categories), codes), categories + [""]


def _roles_of(data, columns, where):
    """The data's column for each role: those `columns` names, else those its names give."""
    keys = list(data.keys())
    found = {}
    for key in keys:
        role = _core.role_of_header(str(key))
        if role is not None and role not in found:
            found[role] = key
    for role, column in (columns or {}).items():
        if isinstance(column, numbers.Integral) and not isinstance(column, bool):
            if not 1 <= column <= len(keys):
                raise ValueError(f"{where}: column {column}: the data has {len(keys)} columns")
            column = keys[column - 1]
        elif column not in keys:
            raise ValueError(f"{where}: no column named {column!r}")
        if str(role) not in _core.role_names().replace(",", " ").split():
            raise ValueError(f"{where}: no such role {role!r} (the roles: {_core.role_names()})")
        found[str(role)] = column
    return found


# The roles that give an observation's time, in the order a header's are taken.
_TIMES = ("jd", "mjd", "date", "dateobs")


def _not_numbers(checked, merr, strict, labels, stacklevel):
    """The rows no file could hold, a NaN or an infinity among the `checked` columns (name:
    array) or an error not above 0: each told of as the reader tells of a line (an
    InputWarning, or with strict an InputError), in the order of the rows. A mask of them."""
    n = len(labels)
    bad = np.zeros(n, dtype=bool)
    for x in checked.values():
        bad |= ~np.isfinite(x)
    if merr is not None:
        bad |= ~(merr > 0) | ~np.isfinite(merr)
    for i in np.flatnonzero(bad):
        i = int(i)
        why = None
        for name, x in checked.items():
            if not np.isfinite(x[i]):
                why = f"{name} ({x[i]}) is not a number"
                break
        if why is None:
            why = (f"merr ({merr[i]}) is no magnitude error: an error is more than 0, "
                   "and the row is left out")
        if strict:
            raise InputError(why, row=labels[i])
        warnings.warn(InputWarning(why, row=labels[i]), stacklevel=stacklevel)
    return bad


def _julian_dates(column, name, where):
    """A column of Julian Dates as float64: a narrower float is refused, for it cannot hold
    one to the second (a float32 holds a JD to a quarter of a day)."""
    dtype = getattr(column, "dtype", None)
    if dtype is None:
        dtype = np.asarray(column).dtype
    kind = getattr(dtype, "kind", "O")
    if kind == "f" and getattr(dtype, "itemsize", 8) < 8:
        raise TypeError(f"{where}: {name} is of {dtype}, which holds a Julian Date only to "
                        "hours or days: give the times as float64")
    if kind not in "iuf":
        raise TypeError(f"{where}: {name} must be Julian Dates as float64 numbers, not "
                        f"{'text' if kind in 'OUS' else dtype}: convert them first, e.g. with "
                        "astype(float), or fit the file itself")
    return np.ascontiguousarray(as_doubles(column, name, where).reshape(-1))


def _place(column, name, n, where):
    """A column of right ascensions or declinations as the core takes it: float64 numbers
    (degrees, or hours as its name or ra_unit says), else texts in a file's forms
    (sexagesimal "05:55:10.3", "+07:24:25"); a missing value (NaN, None, "") gives no place,
    the star's then coming from stars=."""
    dtype = getattr(column, "dtype", None)
    kind = getattr(dtype, "kind", None) if dtype is not None else np.asarray(column).dtype.kind
    if kind in ("i", "u", "f"):
        values = np.ascontiguousarray(as_doubles(column, name, where).reshape(-1))
        if values.size != n:
            raise ValueError(f"{where}: {name} has {values.size} rows, m {n}")
        return values
    if kind == "b":
        raise TypeError(f"{where}: {name} must be numbers or texts of a place, not booleans")

    pandas = _pandas()

    def text(v):
        if v is None or (isinstance(v, float) and v != v) or (
                pandas is not None and v is pandas.NA):
            return ""
        if isinstance(v, bytes):
            return v.decode("utf-8", "surrogateescape")
        if isinstance(v, numbers.Real) and not isinstance(v, bool):
            return repr(float(v))
        return str(v)

    values = [text(v) for v in (column.tolist() if hasattr(column, "tolist") else column)]
    if len(values) != n:
        raise ValueError(f"{where}: {name} has {len(values)} rows, m {n}")
    return values


def _fit_times(data, roles, form, options, sky, where):
    """fit() of a log of times given as data: each row's time, its star's place (its own
    ra and dec, or stars='s) and the site give its altitude, as the fit mode computes it for
    a file's line."""
    header = str(roles[form])
    if form not in ("jd", "mjd"):
        raise ValueError(f"{where}: the data gives its times as {form} ({header}): give them "
                         "as Julian Dates, jd or mjd (float64, UTC), or fit the file itself")
    if "site" not in sky:
        raise ValueError(f"{where}: the data gives times ({header}) and a magnitude, but no "
                         "altitude, zenith angle or air mass: the altitudes need the site, "
                         "site=\"LAT,LON[,HEIGHT]\" or (lat, lon[, height])")
    placed = [r for r in ("ra", "dec") if r in roles]
    if len(placed) == 1:
        given, other = placed[0], ("dec" if placed[0] == "ra" else "ra")
        raise ValueError(f"{where}: the data gives {given} ({roles[given]}) but no {other}: a "
                         "star's place is both")
    if not placed and "stars" not in sky:
        raise ValueError(f"{where}: the data gives times ({header}) but no ra and dec columns: "
                         "the stars' J2000 places are given by stars=FILE")
    times = _julian_dates(data[roles[form]], header, where)
    m, merr, names, name_list = _magnitudes(data, roles, times, header, where)
    n = m.size
    names, name_list = _with_missing(names, name_list)
    filters, filter_list = (None, [])
    if "filter" in roles:
        filters, filter_list = _with_missing(*_codes(data[roles["filter"]], n, where, "filter"))
    ra = dec = None
    if placed:
        ra = _place(data[roles["ra"]], str(roles["ra"]), n, where)
        dec = _place(data[roles["dec"]], str(roles["dec"]), n, where)
    index = getattr(data, "index", None)
    labels = index if index is not None and len(index) == n else range(n)
    bad = _not_numbers({header: times, "m": m}, merr, options["strict"], labels, 5)
    if bad.any():
        kept = np.flatnonzero(~bad)
        times, m, names = times[kept], m[kept], names[kept]
        merr = merr[kept] if merr is not None else None
        filters = filters[kept] if filters is not None else None
        ra = _rows_of(ra, kept)
        dec = _rows_of(dec, kept)
        labels = [labels[int(i)] for i in kept]
    core_options = {k: v for k, v in options.items() if k != "columns"}
    core_options.update(sky)
    rows, messages, ok, _ = _core.fit_times(
        np.ascontiguousarray(names, dtype=np.int64), name_list,
        None if filters is None else np.ascontiguousarray(filters, dtype=np.int32), filter_list,
        times, header, form == "mjd", ra, dec, str(roles["ra"]) if placed else "",
        str(roles["dec"]) if placed else "", m, merr, core_options)
    _tell_places(messages, sky.get("stars"))
    return rows, messages, labels


def _magnitudes(data, roles, angles, angles_name, where):
    """The magnitudes of data, their errors (None where it gives none) and the codes and list
    of its stars' names, as many rows as `angles` (its angles or times, called
    `angles_name`) has."""
    m = np.ascontiguousarray(as_doubles(data[roles["m"]], "m", where).reshape(-1))
    n = m.size
    if angles.size != n:
        raise ValueError(f"{where}: {angles_name} has {angles.size} rows, m {n}")
    merr = None
    if "merr" in roles:
        merr = np.ascontiguousarray(as_doubles(data[roles["merr"]], "merr", where).reshape(-1))
    names, name_list = _codes(data[roles["name"]] if "name" in roles else None, n, where, "name")
    return m, merr, names, name_list


def _rows_of(column, kept):
    if column is None:
        return None
    if isinstance(column, list):
        return [column[int(i)] for i in kept]
    return np.ascontiguousarray(column[kept])


def _fit_data(data, options, sky, where):
    if not hasattr(data, "keys") or not hasattr(data, "__getitem__"):
        raise TypeError(f"{where}: data must be a pandas DataFrame, a dict of arrays, a path "
                        f"or a text, not {type(data).__name__}")
    roles = _roles_of(data, options["columns"], where)
    angles = [k for k in _KINDS if k in roles]
    if "m" in roles and not angles:
        times = [r for r in _TIMES if r in roles]
        if times:
            return _fit_times(data, roles, times[0], options, sky, where)
    if "m" not in roles or not angles:
        raise ValueError(f"{where}: the data names no magnitude (m) and zenith angle (alpha), "
                         "altitude or air mass, nor a time (jd, mjd); name them with "
                         "columns={...}")
    if sky:
        raise ValueError(f"{where}: " + ", ".join(f"{k}=" for k in sky) + " give altitudes "
                         "from times: the data gives its angles or air masses "
                         f"({roles[angles[0]]})")
    kind = angles[0]
    given = np.ascontiguousarray(as_doubles(data[roles[kind]], kind, where).reshape(-1))
    m, merr, names, name_list = _magnitudes(data, roles, given, kind, where)
    n = m.size
    filters, filter_list = (None, [])
    if "filter" in roles:
        filters, filter_list = _codes(data[roles["filter"]], n, where, "filter")
        filters = filters.astype(np.int32, copy=False)
    index = getattr(data, "index", None)
    labels = index if index is not None and len(index) == n else range(n)

    # The columns are the data's, found above; the rest as the command line's options.
    core_options = {k: v for k, v in options.items() if k != "columns"}

    def fit_core(names, name_list, filters, filter_list, given, m, merr, checked):
        return _core.fit_arrays(names, name_list, filters, filter_list, given, kind, m, merr,
                                core_options, checked)

    # The arrays are read in place; the core gives None only where a row may hold what a
    # file could not (a NaN, an infinity, an error not above 0, a missing name), or where it
    # will take the rows one by one: they are looked at here then, each such row told of, as
    # the reader tells of a line, and left out.
    found = fit_core(names, name_list, filters, filter_list, given, m, merr, False)
    if found is None:
        names, name_list = _with_missing(names, name_list)
        filters, filter_list = _with_missing(filters, filter_list)
        bad = _not_numbers({kind: given, "m": m}, merr, options["strict"], labels, 4)
        if bad.any():
            kept = np.flatnonzero(~bad)
            given, m, names = given[kept], m[kept], names[kept]
            merr = merr[kept] if merr is not None else None
            filters = filters[kept] if filters is not None else None
            labels = [labels[int(i)] for i in kept]
        found = fit_core(names, name_list, filters, filter_list, given, m, merr, True)
    rows, messages, ok, _ = found
    return rows, messages, labels


def fit(data, *, common=False, airmass="secant", altitude=False, clip=None,
        absolute_errors=False, residuals=False, columns=None, strict=False,
        standard_names=False, unweighted=False, site=None, stars=None, ra_unit=None):
    """The fit of `zenicorr --fit`: each star's least-squares line of magnitude against air
    mass, in each filter, weighted by the magnitudes' errors where they are given.

    data: a pandas DataFrame or a dict of arrays whose columns are named as a file's header
    names them (name, filter, alpha | altitude | airmass, m, merr; "star", "mag", "AIRMASS",
    "err" ... as the program's vocabulary has it), or `columns={"m": "V", ...}` names them;
    or a path, or the text of a file (a str holding a line end, or bytes), read as the
    program reads a file: every layout it knows (AAVSO Extended, AstroImageJ, headers).

    common=True draws one slope for the night in each filter (--common); airmass the model
    (--airmass=); altitude=True takes the angles as altitudes (--altitude); clip=K leaves out
    observations beyond K times the scatter (--clip=K); absolute_errors=True takes the
    errors as given (--absolute-errors); unweighted=True passes over the errors, each row
    weighing the same (--unweighted); standard_names=True names the columns k, m_zenith and
    m_outside, k being -B.C. (--standard-names); strict=True raises what is warned of
    (--strict).

    A file of times (JD, MJD, a date and time, DATE-OBS) gives each observation's altitude
    from the site and the star's place: site="LAT,LON[,HEIGHT]" or (lat, lon[, height]), in
    degrees, east positive, and metres (--site=); stars= the path of a file of the stars'
    places, `name RA Dec`, for a log that names its stars only (--stars=FILE); ra_unit="h"
    or "deg", the unit of a decimal right ascension whose header does not say (--ra-unit=).

    Data of times, a column jd (Julian Dates in UTC as float64; also JD, JDUTC, julian) or
    mjd instead of an angle, with name (filter, merr) and m, fits with site= as its file
    would, each row a line of its time in the rows' order: a JD is read as the shortest
    decimal that gives back its double, so that the JDs of a log, read() of it or
    pandas.read_csv, give the times of its lines, and its figures to the digit. The places
    are ra and dec columns (RAJ2000, RA_h, RA_deg, DEC ... as a header names them) or
    stars=: numbers in degrees, or in hours where the column's name (RA_h) or ra_unit="h"
    says so, the name winning; or texts in a file's forms, "05:55:10.3" and "+07:24:25". A
    row whose place is NaN (None, "") takes its star's from stars=. A row left out as a
    file's line would be (below the horizon, a star not in stars=, a time or place that
    does not read) is an InputWarning whose .row is its label (InputError with strict); a
    time column that is not float64 (float32, text, dates) is a TypeError; times without
    site=, or without places, a ValueError. Data of angles or air masses takes no sky
    option.

    Returns a DataFrame of the --fit columns in the program's order (a dict of arrays
    without pandas): name, filter (where filters are given), n, clipped (with clip), the air
    masses' span, B.C., m0 and m_bol with their standard errors (NaN where no degree of
    freedom is left), rms, chi2 (where errors weigh), dof. With residuals=True, (stars,
    residuals): the second the rows of --residuals, each observation's line (or, for data,
    its row label as "row"), altitude (where it was computed from a time; NaN for a row
    that gave its angle), alpha (NaN where air masses were given), airmass, m, fitted,
    residual and, with clip, used. Every figure is the program's, bit for bit.

    A line that cannot be read, or a star that cannot be fitted, is a zenicorr.InputWarning
    (InputError with strict), with .file and .line where it was read from a file; a line of
    the stars= file that cannot be read is an InputError; what cannot be right about the sky
    or a star is a zenicorr.SkyWarning. A wrong option is a TypeError or a ValueError naming
    what it takes. The GIL is released while the core computes.
    """
    where = "zenicorr.fit"
    options = {"common": bool(common), "airmass": airmass, "altitude": bool(altitude),
               "clip": _check_fit_options(airmass, clip),
               "absolute_errors": bool(absolute_errors), "residuals": bool(residuals),
               "strict": bool(strict), "unweighted": bool(unweighted),
               "standard_names": bool(standard_names)}
    sky = _sky_options(where, site, stars, ra_unit)
    if _is_file(data):
        options.update(sky, columns=_columns_option(columns, where))
        with _as_path(data) as (path, temp):
            rows, messages, ok, bad_option = _core.fit_path(path, options)
            if bad_option:
                raise ValueError(where + ": " + "; ".join(w for _, _, w in messages[-1:]))
            _tell_places(messages, sky.get("stars"))
            _tell(messages, options["strict"], temp)
        labels = None
    else:
        options["columns"] = columns
        rows, messages, labels = _fit_data(data, options, sky, where)
        _tell(messages, options["strict"], None, labels)
    stars_rows = _fit_frames(rows, False, options["clip"] > 0,
                             standard_names=options["standard_names"])
    if not residuals:
        return stars_rows
    return stars_rows, _fit_frames(rows, True, options["clip"] > 0, labels)


def _tell_places(messages, stars):
    """A line of the stars' places that does not read: an InputError, as a wrong value of an
    option is an error (the stars it names have no place, and no altitude)."""
    if stars is None:
        return
    for file, line, why in messages:
        if file == stars:
            raise InputError(why, file=file, line=line or None)


def _read(path_or_text, pairs, where, altitude=False, strict=False, columns=None,
          separator=None, sky=None):
    if not _is_file(path_or_text):
        raise TypeError(f"{where}: a path or the text of a file, not "
                        f"{type(path_or_text).__name__}")
    options = {"altitude": bool(altitude), "strict": bool(strict),
               "columns": _columns_option(columns, where), "separator": separator or "",
               **(sky or {})}
    with _as_path(path_or_text) as (path, temp):
        rows, messages, ok, bad_option = _core.read_path(path, pairs, options)
        if bad_option:
            raise ValueError(where + ": " + "; ".join(w for _, _, w in messages[-1:]))
        for i, (file, line, why) in enumerate(messages):
            messages[i] = (None if file == temp else file, line, why)
    return rows, messages


def read(path_or_text, *, altitude=False, strict=False, columns=None, separator=None,
         site=None, stars=None, ra_unit=None):
    """The observations of a file as `zenicorr --fit` reads it, a row each: name, filter
    (where the file names filters), line (of its record), the angle as given under the name
    of what it holds (alpha, altitude, or airmass), m and merr (where the file gives errors).
    A log of times is read as one only with site= (as fit() takes it; stars= and ra_unit=
    too): its rows then give, for the angle, the time as a Julian Date, "jd" (the double
    nearest it: some 40 microseconds apart), and ra and dec, the J2000 place the line gives
    in degrees (NaN where it names the star only); fit() of the frame with the same site=
    (and stars=) gives the rows of fit() of the file.

    path_or_text: a path, or the text itself (a str holding a line end, or bytes). Every
    layout the program reads is read: plain lines, headers naming the columns in the
    program's vocabulary, AAVSO Extended (#TYPE=EXTENDED), AstroImageJ's tables (a row for
    each of its stars T1, C2, ...). altitude=True reads plain angles as altitudes
    (--altitude); columns={"role": column} as --columns; separator "tab", "semicolon",
    "comma" or "blank" as --separator.

    A line that cannot be read is a zenicorr.InputWarning, with .file and .line, and the rest
    is read; strict=True raises the first as a zenicorr.InputError. fit(read(f)) gives the
    figures of fit(f).
    """
    where = "zenicorr.read"
    sky = _sky_options(where, site, stars, ra_unit)
    rows, messages = _read(path_or_text, False, where, altitude, strict, columns, separator, sky)
    _tell(messages, strict, None)
    names = np.array(rows["names"] + [""], dtype=object)[:-1]
    filters = np.array(rows["filters"] + [""], dtype=object)[:-1]
    kinds = rows["kind"]
    kind = (_KINDS + ("jd",))[int(kinds[0])] if kinds.size else "alpha"
    if kind == "alpha" and altitude:
        kind = "altitude"
    out = {"name": names[rows["name"]], "filter": filters[rows["filter"]], "line": rows["line"],
           kind: rows["alpha1"], "m": rows["m1"], "merr": rows["merr1"], "ra": rows["ra"],
           "dec": rows["dec"]}
    order = ["name"]
    if any(rows["filters"]):
        order.append("filter")
    order.append("line")
    if kind == "jd":
        out["jd"] = rows["jd"]
        order += ["jd", "ra", "dec"] if np.isfinite(rows["ra"]).any() else ["jd"]
    else:
        order.append(kind)
    order.append("m")
    if np.isfinite(rows["merr1"]).any():
        order.append("merr")
    return _frame(out, order)


def table_of_file(path_or_text, altitude, strict, columns, separator, reduce_all):
    """table() of a file: its rows as the table mode reads and reduces them."""
    where = "zenicorr.table"
    rows, messages = _read(path_or_text, True, where, altitude, strict, columns, separator)
    names = np.array(rows["names"] + [""], dtype=object)[:-1]
    kinds = rows["kind"]
    a1, a2, m1, m2 = rows["alpha1"], rows["alpha2"], rows["m1"], rows["m2"]
    n = a1.size
    columns_out = {c: np.full(n, np.nan) for c in ("alpha1", "alpha2", "sec1", "sec2", "B.C.",
                                                   "m0", "m_bol")}
    doubts = []  # (position, why)
    for code, name in enumerate(_KINDS):
        at = np.flatnonzero(kinds == code)
        if not at.size:
            continue
        if name == "airmass":
            bc, m0, mbol = _core.two_point_all(a1[at], a2[at], m1[at], m2[at])
            figures = {"sec1": a1[at], "sec2": a2[at], "B.C.": bc, "m0": m0, "m_bol": mbol}
            for i in at:
                for why in _core.airmass_warnings(a1[i], a2[i], m1[i], m2[i]):
                    doubts.append((int(i), why))
        else:
            altitudes = altitude or name == "altitude"
            z1, z2, sec1, sec2, bc, m0, mbol, doubtful = reduce_all(
                a1[at], a2[at], m1[at], m2[at], bool(altitudes), True)
            figures = {"alpha1": z1, "alpha2": z2, "sec1": sec1, "sec2": sec2, "B.C.": bc,
                       "m0": m0, "m_bol": mbol}
            for j in doubtful:
                i = int(at[j])
                for why in _core.sky_warnings(a1[i], a2[i], m1[i], m2[i], bool(altitudes)):
                    doubts.append((i, why))
        for c, x in figures.items():
            columns_out[c][at] = x
    # The table mode shows the first lines' warnings and counts the rest; under strict each
    # is an error, and its row is not written.
    told = []
    rows_doubted = sorted({i for i, _ in doubts})
    shown = set(rows_doubted if strict else rows_doubted[:_core.WARNINGS_SHOWN])
    file = None if _is_text(path_or_text) else os.fspath(path_or_text)
    for i, why in doubts:
        if i in shown:
            told.append((file, int(rows["line"][i]), why if strict else "warning: " + why))
    if not strict and len(rows_doubted) > _core.WARNINGS_SHOWN:
        told.append((file, 0, f"warning: {len(rows_doubted) - _core.WARNINGS_SHOWN} more lines "
                              "whose figures cannot describe the sky (--strict names each)"))
    everything = sorted(messages + told, key=lambda t: (t[1] == 0, t[1]))
    _tell(everything, strict, None)
    keep = np.ones(n, dtype=bool)
    out = {"name": names[rows["name"]], "m1": m1, "m2": m2, **columns_out}
    if strict and rows_doubted:
        keep[rows_doubted] = False
        out = {c: x[keep] for c, x in out.items()}
    return out


def _is_text(data):
    return isinstance(data, bytes) or (isinstance(data, str) and ("\n" in data or "\r" in data))
