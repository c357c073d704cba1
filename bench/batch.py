#!/usr/bin/env python3
"""Pipes a generated batch through zenicorr and reports its throughput, the write calls it
makes per pass and its peak memory.

Usage: bench/batch.py PATH/TO/zenicorr [PASSES]   (default 100000 passes)

With --table, times the table mode on a file of LINES observations (default 1,000,000)
against the awk script that a user would otherwise write, interleaved runs with the output
to /dev/null and through a pipe, checks that both print the same figures, and gives the
peak memory for LINES and for ten times as many lines:

       bench/batch.py --table PATH/TO/zenicorr [LINES]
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


# The script of a user who has no table mode: the same arithmetic and printf's "%f".
AWK_SCRIPT = (
    '{ f = 3.14159/180; a1 = f*$1; a2 = f*$2; s1 = 1/cos(a1); s2 = 1/cos(a2); '
    'bc = ($4-$3)/(s1-s2);\n'
    '  m0 = (s1-1)*bc + $3; printf "%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\n", '
    '$1,$2,$3,$4,s1,s2,bc,m0,m0+bc }\n')


def observations(lines):
    rng = random.Random(14)
    return "".join(f"{rng.uniform(0, 89):.2f} {rng.uniform(0, 89):.2f} "
                   f"{rng.uniform(-2, 15):.3f} {rng.uniform(-2, 15):.3f}\n"
                   for _ in range(lines)).encode()


def timed(command, path, to):
    """Seconds for command on the file at path, its output to /dev/null or through a pipe."""
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        if to == "null":
            with open(os.devnull, "wb") as null:
                subprocess.run(command, stdin=stdin, stdout=null, check=False)
        else:
            proc = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE)
            while proc.stdout.read(1 << 16):
                pass
            proc.wait()
        return time.perf_counter() - start


def peak_streaming(binary, lines):
    """Peak memory in KiB of the table mode on `lines` lines written into a pipe."""
    block = observations(10000)
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", binary, "--table"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    def feed():
        for _ in range(lines // 10000):
            proc.stdin.write(block)
        proc.stdin.close()
    feeder = threading.Thread(target=feed)
    feeder.start()
    err = proc.stderr.read()
    proc.wait()
    feeder.join()
    return int(err.split()[-1])


def table(binary, lines):
    with tempfile.TemporaryDirectory() as tmp:
        path, script = os.path.join(tmp, "observations"), os.path.join(tmp, "table.awk")
        with open(path, "wb") as f:
            f.write(observations(lines))
        with open(script, "w") as f:
            f.write(AWK_SCRIPT)
        ours, awk = [binary, "--table"], ["awk", "-f", script]
        with open(path, "rb") as stdin:
            table_out = subprocess.run(ours, stdin=stdin, capture_output=True, check=True).stdout
        with open(path, "rb") as stdin:
            awk_out = subprocess.run(awk, stdin=stdin, capture_output=True, check=True).stdout
        rows = b"".join(r.split(b"\t", 1)[1] + b"\n" for r in table_out.splitlines()[1:])
        print(f"lines: {lines}; the same figures as awk: {'yes' if rows == awk_out else 'NO'}")
        for to, where in (("null", "to /dev/null"), ("pipe", "through a pipe")):
            a, b = [], []
            for _ in range(5):  # interleaved, so that a drift of the machine hits both
                a.append(timed(ours, path, to))
                b.append(timed(awk, path, to))
            ratios = sorted(x / y for x, y in zip(a, b))
            print(f"{where}: zenicorr --table {sorted(a)[2]:.3f} s, awk {sorted(b)[2]:.3f} s, "
                  f"ratio (median of 5 pairs) {ratios[2]:.3f}")
    if os.access("/usr/bin/time", os.X_OK):
        for n in (lines, 10 * lines):
            print(f"peak memory, {n} lines through a pipe: "
                  f"{peak_streaming(binary, n) / 1024:.1f} MiB")


def main():
    if sys.argv[1] == "--table":
        lines = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
        table(os.path.abspath(sys.argv[2]), lines)
        return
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
