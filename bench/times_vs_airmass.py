#!/usr/bin/python3
"""Times zenicorr --fit on a night of LINES observations given by their times (JD, star name,
magnitude, with --site and --stars) against the same observations with their air masses given
(name, airmass, magnitude), in interleaved runs with the output to a file, and prints the
median ratio; the bar is 2.

Usage: bench/times_vs_airmass.py PATH/TO/zenicorr [LINES [STARS [RUNS]]]
       (default 1,000,000 observations of 1,000 stars, 5 runs of each)
"""
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# At latitude 60, a star north of +45 never sets below 15 degrees: no line fails.
SITE = "--site=60,10,100"


def write_files(folder, lines, stars):
    rng = random.Random(2)
    places = [(f"S{k:05d}", rng.uniform(0, 360), rng.uniform(45, 85)) for k in range(stars)]
    with open(os.path.join(folder, "stars.txt"), "w") as f:
        f.write("name,RA_deg,Dec\n")
        for name, ra, dec in places:
            f.write(f"{name},{ra:.6f},{dec:.6f}\n")
    with open(os.path.join(folder, "times.txt"), "w") as times, \
            open(os.path.join(folder, "airmass.txt"), "w") as given:
        times.write("JD star mag\n")
        given.write("name airmass mag\n")
        for _ in range(lines):
            name, _, _ = places[rng.randrange(stars)]
            jd = 2458930.5 + rng.uniform(0.1, 0.5)
            x = 1 + rng.uniform(0, 2)
            m = 5 + 0.2 * x + rng.gauss(0, 0.01)
            times.write(f"{jd:.6f} {name} {m:.3f}\n")
            given.write(f"{name} {x:.4f} {m:.3f}\n")


def timed(command, out):
    start = time.perf_counter()
    with open(out, "wb") as f:
        subprocess.run(command, stdout=f, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    program = os.path.abspath(sys.argv[1])
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    stars = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    folder = tempfile.mkdtemp()
    try:
        write_files(folder, lines, stars)
        times_cmd = [program, "--fit", SITE, "--stars=" + os.path.join(folder, "stars.txt"),
                     os.path.join(folder, "times.txt")]
        given_cmd = [program, "--fit", os.path.join(folder, "airmass.txt")]
        out = os.path.join(folder, "out.txt")
        timed(times_cmd, out)
        timed(given_cmd, out)
        ratios, a, b = [], [], []
        for _ in range(runs):
            a.append(timed(times_cmd, out))
            b.append(timed(given_cmd, out))
            ratios.append(a[-1] / b[-1])
        print(f"times: {statistics.median(a):.3f} s, air masses given: "
              f"{statistics.median(b):.3f} s, ratio {statistics.median(ratios):.2f} "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f}; bar 2)")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
