"""Builds the Python module on the program's own core: `pip install --no-build-isolation .`

The core's sources are those of cmake/core_sources.txt, which the CMake build reads too, and
are compiled with the flags the program's figures depend on; the version is the CMake
project's.
"""
import os
import pathlib
import re

from setuptools import Extension, setup

ROOT = pathlib.Path(__file__).resolve().parent


def core_sources():
    system = "windows" if os.name == "nt" else "posix"
    sources = []
    for line in (ROOT / "cmake" / "core_sources.txt").read_text().splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) == 1 or words[1] == system:
            sources.append(words[0])
    return sources


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(zenicorr VERSION ([0-9.]+)", text).group(1)


def pybind11_includes():
    # Debian's pybind11-dev puts its headers in /usr/include, where the compiler looks anyway;
    # pybind11's Python package, where it is installed, says where its own are.
    try:
        import pybind11
    except ImportError:
        if not pathlib.Path("/usr/include/pybind11/pybind11.h").exists():
            raise SystemExit("setup.py: pybind11 not found (Debian: pybind11-dev)") from None
        return []
    return [pybind11.get_include()]


# The figures are those of plain IEEE double arithmetic, with no fused multiply-add, as in
# the program (CMakeLists.txt says why of each).
FIGURE_FLAGS = ["-std=c++20", "-ffp-contract=off", "-fno-math-errno"]

setup(
    version=version(),
    # In a folder of its own under build/, beside those of the CMake presets.
    options={"build": {"build_base": "build/setuptools"}},
    libraries=[("zenicorr_core", {
        "sources": core_sources(),
        "include_dirs": ["src"],
        # Nothing in the core throws: failures end through fail(), as in the program.
        "cflags": FIGURE_FLAGS + ["-fno-exceptions"],
    })],
    ext_modules=[Extension(
        "zenicorr._core",
        sources=["python/bridge.cc"],
        include_dirs=["src"] + pybind11_includes(),
        # pybind11 reports Python's errors by throwing, and wants its symbols hidden.
        extra_compile_args=FIGURE_FLAGS + ["-fexceptions", "-fvisibility=hidden", "-pthread"],
        # The fit of a night given as arrays sums its stars in threads.
        extra_link_args=["-pthread"],
        language="c++",
    )],
)
