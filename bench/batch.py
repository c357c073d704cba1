#!/usr/bin/env python3
"""Pipes a generated batch through zenicorr and reports its throughput, the write calls it
makes per pass and its peak memory.

Usage: bench/batch.py PATH/TO/zenicorr [PASSES]   (default 100000 passes)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def batch(passes):
    rng = random.Random(7)
    lines = [f"{rng.uniform(0, 89):.4f} {rng.uniform(0, 89):.4f} "
             f"{rng.uniform(-2, 15):.3f} {rng.uniform(-2, 15):.3f}\n1\n" for _ in range(passes)]
    return ("".join(lines) + "30 60 5 5.3\n0\n").encode()


def piped(binary, data):
    """Runs binary with data written into a pipe; returns seconds and peak memory in KiB."""
    # GNU time reports the peak of the program alone: a child forked from this interpreter
    # would carry the interpreter's own peak across its exec.
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", binary], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    feeder = threading.Thread(target=lambda: (proc.stdin.write(data), proc.stdin.close()))
    feeder.start()
    while proc.stdout.read(1 << 16):
        pass
    status = proc.wait()
    seconds = time.perf_counter() - start
    feeder.join()
    if status != 0:
        sys.exit(f"batch.py: {binary} exited with {status}")
    return seconds, int(proc.stderr.read().split()[-1])


def to_null(binary, data):
    """Runs binary with data from a file and its output sent to /dev/null; returns seconds."""
    with tempfile.TemporaryFile() as stdin, open(os.devnull, "wb") as null:
        stdin.write(data)
        stdin.seek(0)
        start = time.perf_counter()
        subprocess.run([binary], stdin=stdin, stdout=null, check=True)
        return time.perf_counter() - start


def writes_per_pass(binary, data, passes):
    """Counts write calls with strace while the whole batch waits in a file."""
    with tempfile.TemporaryDirectory() as tmp:
        path, trace = os.path.join(tmp, "batch"), os.path.join(tmp, "trace")
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as stdin:
            subprocess.run(["strace", "-c", "-e", "trace=write,writev", "-o", trace, binary],
                           stdin=stdin, stdout=subprocess.DEVNULL, check=True,
                           env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        with open(trace) as f:
            calls = sum(int(row.split()[3]) for row in f
                        if row.split() and row.split()[-1] in ("write", "writev"))
    return calls / (passes + 1)


def main():
    binary = os.path.abspath(sys.argv[1])
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    data = batch(passes)
    runs = sorted(piped(binary, data) for _ in range(5))
    seconds, peak = runs[2]
    _, small_peak = piped(binary, batch(passes // 10))
    print(f"passes: {passes} ({len(data)} bytes in)")
    print(f"time through a pipe, median of 5: {seconds:.3f} s, "
          f"{passes / seconds:,.0f} passes per second")
    null = sorted(to_null(binary, data) for _ in range(5))[2]
    print(f"time to /dev/null, median of 5: {null:.3f} s, {passes / null:,.0f} passes per second")
    if shutil.which("strace"):
        print(f"write calls per pass: {writes_per_pass(binary, data, passes):.4f}")
    print(f"peak memory: {peak / 1024:.1f} MiB ({passes // 10} passes: {small_peak / 1024:.1f} MiB)")


if __name__ == "__main__":
    main()
