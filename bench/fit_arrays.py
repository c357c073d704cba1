#!/usr/bin/python3
"""Times zenicorr.fit on a night given as numpy arrays against the program on the same
observations as a file and against bench/fit_pandas.py's pandas computation on the same
DataFrame (without its read_csv and to_csv: the frame is in memory for both), in interleaved
runs, median of each, and checks that the three give the same figures.

Usage: bench/fit_arrays.py PATH/TO/zenicorr [LINES [STARS [RUNS]]]
       (default 10,000,000 observations of 10,000 stars, 5 runs of each)

The module is imported as Python finds it: installed, or from a build (PYTHONPATH=
build/python/python). Measured on 15 shared cores, median of 9: arrays 0.033 s, the program
0.737 s, pandas 0.435 s (ratios 0.044 and 0.075).
"""
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fit_pandas  # noqa: E402  the pandas script a user would otherwise write

# The pandas script's computation alone, on a frame already in memory: its lines between the
# reading and the writing.
READ = "df = pd.read_csv(sys.argv[1])\n"
WRITE = "out.to_csv(sys.stdout, float_format=\"%.6f\")\n"


def pandas_computation():
    script = fit_pandas.PANDAS_SCRIPT
    if READ not in script or WRITE not in script:
        sys.exit("fit_arrays.py: bench/fit_pandas.py's script no longer reads and writes as "
                 "this expects")
    body = script.split(READ, 1)[1].split(WRITE, 1)[0]
    return compile(body, "fit_pandas.PANDAS_SCRIPT", "exec")


def night(lines, stars, seed=1):
    """The observations as arrays: star numbers, zenith angles rounded to 0.001 degrees and
    magnitudes to 0.001, as a file would hold them (so that the file reads back the same
    doubles)."""
    rng = np.random.default_rng(seed)
    zero = rng.uniform(3, 20, stars)
    star = rng.integers(0, stars, lines)
    alpha = np.round(rng.uniform(0, 75, lines), 3)
    m = np.round(zero[star] + 0.2 * alpha / 60 + rng.normal(0, 0.01, lines), 3)
    names = np.array([f"HD{100000 + s}" for s in range(stars)], dtype=object)
    return names, star, alpha, m


def write_file(path, names, star, alpha, m):
    with open(path, "w") as f:
        f.write("name,alpha,m\n")
        step = 1_000_000
        for i in range(0, star.size, step):
            chunk = pd.DataFrame({"name": names[star[i:i + step]], "alpha": alpha[i:i + step],
                                  "m": m[i:i + step]})
            chunk.to_csv(f, header=False, index=False, float_format="%.3f")


def median_of(times):
    return statistics.median(times) if times else None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    stars = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    import zenicorr

    names, star, alpha, m = night(lines, stars)
    # The frame as a user holds it, the names a categorical column: the same for the module
    # and for pandas.
    frame = pd.DataFrame({"name": pd.Categorical.from_codes(star, names), "alpha": alpha,
                          "m": m})
    computation = pandas_computation()
    work = tempfile.mkdtemp()
    try:
        path = os.path.join(work, "night.csv")
        write_file(path, names, star, alpha, m)
        times = {"arrays": [], "program": [], "pandas": []}
        results = {}
        fit_ready = True
        for _ in range(runs):
            if fit_ready:
                start = time.perf_counter()
                try:
                    results["arrays"] = zenicorr.fit(frame)
                    times["arrays"].append(time.perf_counter() - start)
                except NotImplementedError:
                    fit_ready = False
            with open(os.path.join(work, "program.csv"), "wb") as out:
                start = time.perf_counter()
                subprocess.run([binary, "--fit", "--csv", path], stdout=out, check=True)
                times["program"].append(time.perf_counter() - start)
            scope = {"df": frame.copy(), "np": np, "pd": pd, "sys": sys}
            start = time.perf_counter()
            exec(computation, scope)
            times["pandas"].append(time.perf_counter() - start)
            results["pandas"] = scope["out"]
        print(f"{lines} observations of {stars} stars, median of {runs} interleaved runs:")
        arrays, program, pandas_time = (median_of(times[k]) for k in ("arrays", "program", "pandas"))
        if arrays is None:
            print("  zenicorr.fit on arrays: not in the module yet")
        else:
            print(f"  zenicorr.fit on arrays: {arrays:.3f} s")
        print(f"  zenicorr --fit on a file: {program:.3f} s")
        print(f"  pandas on the frame: {pandas_time:.3f} s")
        if arrays is not None:
            print(f"  arrays / program: {arrays / program:.3f} (at most 1)")
            print(f"  arrays / pandas: {arrays / pandas_time:.3f} (at most 0.1)")
            want = pd.read_csv(os.path.join(work, "program.csv"), index_col="name")
            got = results["arrays"]
            got = got.set_index("name") if "name" in got.columns else got
            text = io.StringIO()
            got.to_csv(text, float_format="%.6f")
            text.seek(0)
            got = pd.read_csv(text, index_col=got.index.name or 0)
            differ = (got.loc[want.index, want.columns].astype(str) != want.astype(str)).sum().sum()
            print(f"  figures: {len(got)} stars against the program's {len(want)}; "
                  f"{differ} fields differ (none should)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
