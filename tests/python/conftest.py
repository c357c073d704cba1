"""What the Python module's tests share: the program to compare with, and the fixtures."""
import os
import pathlib
import shutil
import subprocess
import warnings

import pytest

TESTS = pathlib.Path(__file__).resolve().parent.parent
TABLE_FIXTURES = TESTS / "table"


def _program():
    given = os.environ.get("ZENICORR_PROGRAM")
    if given:
        return os.path.abspath(given)
    for build in ("python", "ci", "release"):
        candidate = TESTS.parent / "build" / build / "zenicorr"
        if candidate.exists():
            return str(candidate)
    return shutil.which("zenicorr")


@pytest.fixture(scope="session")
def program():
    """The program, from CTest's ZENICORR_PROGRAM or a build beside the tests."""
    found = _program()
    if not found:
        pytest.skip("no zenicorr program to compare with (set ZENICORR_PROGRAM)")
    return found


@pytest.fixture(scope="session")
def run(program):
    """run(args, input=None, cwd=None) -> CompletedProcess of the program, in text."""
    def run(args, input=None, cwd=None):
        return subprocess.run([program, *args], input=input, cwd=cwd, capture_output=True,
                              text=True, timeout=60)
    return run


@pytest.fixture
def logs(tmp_path):
    """The logs of times of tests/files and their stars, in a folder of their own."""
    for path in (TESTS / "files").glob("time_*"):
        shutil.copy(path, tmp_path)
    return tmp_path


def quiet(call, *args, **kwargs):
    """call(*args, **kwargs) with the sky's warnings, which a test is not about, kept quiet."""
    import zenicorr
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zenicorr.SkyWarning)
        return call(*args, **kwargs)
