"""The module installed as people install it: pip from a copy of the source tree, offline,
with Debian's setuptools and pybind11, into an environment that sees the system's numpy."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import TESTS

sys.path.insert(0, str(TESTS / "support"))
import texts  # noqa: E402  the dialogue's texts, as its end-to-end tests expect them


# The installed module alone: not one that the tests' PYTHONPATH points at.
CLEAN = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    work = tmp_path_factory.mktemp("install")
    tree = work / "zenicorr"
    shutil.copytree(TESTS.parent, tree, ignore=shutil.ignore_patterns(
        "build", ".git", "*.egg-info", "__pycache__", "web"))
    env = work / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                    str(env)], check=True)
    python = env / "bin" / "python"
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation",
                           "--no-index", "--quiet", "."], cwd=tree, capture_output=True,
                          text=True, env=CLEAN)
    assert done.returncode == 0, done.stdout + done.stderr
    return python, work


def test_pip_installs_a_module_that_prints_the_dialogues_figures(installed):
    python, work = installed
    out = subprocess.run([str(python), "-c", "import zenicorr; print(zenicorr.reduce(30, 60, 5, 5.3))"],
                         cwd=work, capture_output=True, text=True, check=True, env=CLEAN).stdout
    assert texts.FIGURES in out


def test_the_installed_module_has_its_type_hints_and_is_the_one_imported(installed):
    python, work = installed
    out = subprocess.run([str(python), "-c", "import zenicorr, pathlib; p = pathlib.Path("
                          "zenicorr.__file__).parent; print(p, (p / '__init__.pyi').is_file(), "
                          "(p / 'py.typed').is_file())"],
                         cwd=work, capture_output=True, text=True, check=True, env=CLEAN).stdout.split()
    assert out[0].startswith(str(work / "env")) and out[1:] == ["True", "True"]
