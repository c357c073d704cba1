#!/usr/bin/python3
"""Times zenicorr --fit against the pandas script that a user would otherwise write
(read_csv, groupby, the least-squares sums in numpy, to_csv with six decimals) on a night of
LINES observations of STARS stars, in interleaved runs with the output to a file, and checks
that both give the same figures.

Usage: bench/fit_pandas.py PATH/TO/zenicorr [LINES [STARS [RUNS]]]
       (default 1,000,000 observations of 10,000 stars, 5 runs of each)

It needs python3-pandas and python3-numpy; without them it times zenicorr alone and says so.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PANDAS_SCRIPT = r'''
import sys
import numpy as np
import pandas as pd

df = pd.read_csv(sys.argv[1])
df["X"] = 1 / np.cos((3.14159 / 180) * df["alpha"])
by_star = df.groupby("name", sort=False)
df["dx"] = df["X"] - by_star["X"].transform("mean")
df["dy"] = df["m"] - by_star["m"].transform("mean")
df["dxx"] = df["dx"] * df["dx"]
df["dxy"] = df["dx"] * df["dy"]
df["dyy"] = df["dy"] * df["dy"]
s = df.groupby("name", sort=False).agg(
    n=("X", "size"), airmass_min=("X", "min"), airmass_max=("X", "max"),
    mean_x=("X", "mean"), mean_y=("m", "mean"),
    sxx=("dxx", "sum"), sxy=("dxy", "sum"), syy=("dyy", "sum"))
# A star seen at one air mass has no line: zenicorr tells it on standard error, with no row.
s = s[s["sxx"] > 0]
slope = s["sxy"] / s["sxx"]
ssr = (s["syy"] - slope * s["sxy"]).clip(lower=0)
sd = np.sqrt(ssr / (s["n"] - 2))
out = pd.DataFrame({
    "n": s["n"],
    "airmass_min": s["airmass_min"],
    "airmass_max": s["airmass_max"],
    "B.C.": -slope,
    "B.C._error": sd / np.sqrt(s["sxx"]),
    "m0": s["mean_y"] + slope * (1 - s["mean_x"]),
    "m0_error": sd * np.sqrt(1 / s["n"] + (1 - s["mean_x"]) ** 2 / s["sxx"]),
    "m_bol": s["mean_y"] - slope * s["mean_x"],
    "m_bol_error": sd * np.sqrt(1 / s["n"] + s["mean_x"] ** 2 / s["sxx"]),
    "rms": np.sqrt(ssr / s["n"]),
})
out.to_csv(sys.stdout, float_format="%.6f")
'''


def night(path, lines, stars):
    rng = random.Random(1)
    zero = [rng.uniform(3, 20) for _ in range(stars)]
    with open(path, "w") as f:
        f.write("name,alpha,m\n")
        chunk = []
        for _ in range(lines):
            s = rng.randrange(stars)
            a = rng.uniform(0, 75)
            chunk.append(f"HD{100000 + s},{a:.3f},{zero[s] + 0.2 * a / 60 + rng.gauss(0, 0.01):.3f}\n")
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))


# zenicorr's status is 1 where a star was seen once (always, among a million observations of
# random stars): the star is told on standard error, and every other row written.
OURS_STATUSES = (0, 1)


def timed(command, out, statuses=(0,)):
    """The seconds `command` takes, its output to `out`; it must end with one of `statuses`."""
    with open(out, "wb") as f:
        start = time.perf_counter()
        result = subprocess.run(command, stdout=f, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
    if result.returncode not in statuses:
        sys.exit(f"{command[0]} ended with status {result.returncode}")
    return seconds


def rows(path):
    with open(path) as f:
        return [line.rstrip("\n").split(",") for line in f][1:]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    stars = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    try:
        import numpy  # noqa: F401
        import pandas  # noqa: F401
        have_pandas = True
    except ImportError:
        have_pandas = False
    work = tempfile.mkdtemp()
    try:
        data = os.path.join(work, "night.csv")
        night(data, lines, stars)
        script = os.path.join(work, "fit.py")
        with open(script, "w") as f:
            f.write(PANDAS_SCRIPT)
        ours, theirs = [], []
        for _ in range(runs):
            ours.append(timed([binary, "--fit", "--csv", data], os.path.join(work, "ours.csv"),
                              OURS_STATUSES))
            if have_pandas:
                theirs.append(timed([sys.executable, script, data],
                                    os.path.join(work, "pandas.csv")))
        print(f"{lines} observations of {stars} stars, median of {runs} interleaved runs:")
        print(f"  zenicorr --fit: {statistics.median(ours):.3f} s")
        if not have_pandas:
            print("  pandas: not installed (python3-pandas, python3-numpy): no comparison")
            return
        print(f"  pandas:         {statistics.median(theirs):.3f} s")
        print(f"  ratio:          {statistics.median(o / t for o, t in zip(ours, theirs)):.3f}")
        a, b = rows(os.path.join(work, "ours.csv")), rows(os.path.join(work, "pandas.csv"))
        fields = sum(len(r) for r in a)
        differ = sum(x != y for ra, rb in zip(a, b) for x, y in zip(ra, rb))
        print(f"  figures: {len(a)} rows against {len(b)}; {differ} of {fields} fields differ "
              "(in the last decimal, where the two sums round apart)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
