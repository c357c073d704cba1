"""The module as a whole: its exception and warning classes, the functions still to come,
its help, its type hints against its functions, and the GIL left while it computes."""
import ast
import inspect
import pathlib
import pydoc
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import zenicorr

# Each class, what it must be a kind of, and the text it gives with and without a place.
CLASSES = [
    (zenicorr.InputError, ValueError),
    (zenicorr.InputWarning, UserWarning),
    (zenicorr.SkyWarning, UserWarning),
]
PLACES = [
    ({"file": "night.txt", "line": 12}, "night.txt:12: field 2 is not a number"),
    ({"file": "night.txt"}, "night.txt: field 2 is not a number"),
    ({"row": "HD1"}, "row HD1: field 2 is not a number"),
    ({}, "field 2 is not a number"),
]


@pytest.mark.parametrize("cls, kind", CLASSES)
@pytest.mark.parametrize("place, text", PLACES)
def test_errors_and_warnings_say_where(cls, kind, place, text):
    e = cls("field 2 is not a number", **place)
    assert isinstance(e, kind) and str(e) == text
    assert (e.file, e.line, e.row) == (place.get("file"), place.get("line"), place.get("row"))
    assert e.why == "field 2 is not a number"


def test_a_sky_warning_can_be_made_an_error_as_any_warning_can():
    with warnings.catch_warnings():
        warnings.simplefilter("error", zenicorr.SkyWarning)
        with pytest.raises(zenicorr.SkyWarning, match="row 0: alpha1 = 95.000000 degrees"):
            zenicorr.table({"alpha1": [95.0], "alpha2": [60.0], "m1": [5.0], "m2": [5.3]})


@pytest.mark.parametrize("call, error, says", [
    (lambda: zenicorr.fit({}), ValueError, "no magnitude"),
    (lambda: zenicorr.fit({"m": [5.0]}), ValueError, "zenith angle"),
    (lambda: zenicorr.read("no-such-night.txt"), FileNotFoundError, "no-such-night.txt"),
    (lambda: zenicorr.fit("no-such-night.txt"), FileNotFoundError, "no-such-night.txt"),
    (lambda: zenicorr.read(3), TypeError, "a path or the text")])
def test_what_cannot_be_read_says_why(call, error, says):
    with pytest.raises(error, match=says):
        call()


def test_help_names_every_function_and_the_errors():
    text = pydoc.render_doc(zenicorr, renderer=pydoc.plaintext)
    for name in ("reduce(alpha1, alpha2, m1, m2, *, altitude=False)", "table(data", "airmass(z",
                 "InputError", "SkyWarning", "InputWarning", "3.14159/180"):
        assert name in text
    for f in (zenicorr.reduce, zenicorr.table, zenicorr.airmass, zenicorr.fit, zenicorr.read):
        assert f.__doc__


def _stub_signatures():
    path = pathlib.Path(zenicorr.__file__).with_suffix(".pyi")
    tree = ast.parse(path.read_text())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            found[node.name] = ([a.arg for a in args.args], [a.arg for a in args.kwonlyargs],
                                args.kwarg.arg if args.kwarg else None)
    return found


@pytest.mark.parametrize("name", ["reduce", "table", "airmass", "fit", "read"])
def test_the_type_hints_have_each_functions_own_parameters(name):
    hinted = _stub_signatures()[name]
    params = inspect.signature(getattr(zenicorr, name)).parameters.values()
    actual = ([p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD],
              [p.name for p in params if p.kind == p.KEYWORD_ONLY],
              next((p.name for p in params if p.kind == p.VAR_KEYWORD), None))
    assert hinted == actual


def test_the_type_hints_are_installed_beside_the_module():
    here = pathlib.Path(zenicorr.__file__).parent
    assert (here / "__init__.pyi").is_file() and (here / "py.typed").is_file()


def _counted_while(compute):
    """How far a counter in a second thread gets while compute() runs, as a share of how far
    it gets in the same time alone: near 1 when the GIL is left, near 0 when it is held."""
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    t = threading.Thread(target=count)
    t.start()
    try:
        start, before = time.perf_counter(), counted[0]
        time.sleep(0.05)
        alone = (counted[0] - before) / (time.perf_counter() - start)
        start, before = time.perf_counter(), counted[0]
        compute()
        during = (counted[0] - before) / (time.perf_counter() - start)
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(interval)
    return during / alone


def _arrays(n):
    rng = np.random.default_rng(1)
    return [rng.uniform(0, 89, n) for _ in range(4)]


# Each computation long enough to measure, its arrays made before it.
COMPUTATIONS = {
    "reduce": lambda a: zenicorr.reduce(*a),
    "airmass": lambda a: zenicorr.airmass(a[0], "kasten-young"),
    # Clipped, the fit keeps every observation, star by star, in one thread.
    "fit": lambda a: zenicorr.fit({"name": np.floor(a[2]).astype(np.int64), "alpha": a[0],
                                   "m": a[1]}, clip=3.0),
}


@pytest.mark.parametrize("name", COMPUTATIONS)
def test_another_thread_runs_while_the_core_computes(name):
    a = _arrays(2_000_000)
    share = _counted_while(lambda: COMPUTATIONS[name](a))
    # Held, it ran at well under 1% of its pace.
    assert share > 0.05, f"the other thread ran {share:.0%} of its pace"
