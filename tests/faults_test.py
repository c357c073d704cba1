"""End-to-end behaviour on faults and hostile input: failures reported once with status 1,
output written before a fault kept intact, any bytes at all taken without harm.

Usage: faults_test.py [EMULATOR] PATH/TO/zenicorr
"""
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

# The command that runs zenicorr: for a Windows build or a WebAssembly module, the emulator
# (Wine, node) and then the program.
PROGRAM = sys.argv[1:]
WINDOWS = PROGRAM[-1].endswith(".exe") if PROGRAM else False
WASM = PROGRAM[-1].endswith(".wasm") if PROGRAM else False
BANNER = b"zenicorr - Computes:\n"
FIRST_QUESTION = b"Enter alpha1, the zenith angle for m1 in floating-point: "
PASS = b"30 60 5 5.3\n1\n"
BATCH = PASS * 20000 + b"30 60 5 5.3\n0\n"


def transcript(data):
    return subprocess.run(PROGRAM, input=data, capture_output=True, timeout=60, check=True).stdout


def ignore(*signals):
    def preexec():
        for s in signals:
            signal.signal(s, signal.SIG_IGN)
    return preexec


class WriteErrors(unittest.TestCase):
    def assertFailed(self, result, reason):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zenicorr: write error: " + reason + b"\n")

    def test_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(PROGRAM, input=BATCH, stdout=full, stderr=subprocess.PIPE,
                                    timeout=20)
        self.assertFailed(result, b"No space left on device")

    @unittest.skipIf(WASM, "node opens /dev/null on a closed standard output before the module "
                           "starts: the module writes there and the fault cannot show")
    def test_a_closed_standard_output(self):
        result = subprocess.run(["exec \"$@\" >&-", "sh"] + PROGRAM, shell=True, input=PASS,
                                stderr=subprocess.PIPE, timeout=20)
        self.assertFailed(result, b"Bad file descriptor")

    def reader_gone(self, **kwargs):
        """Runs a batch into a pipe whose reader leaves after the first bytes."""
        with tempfile.TemporaryFile() as batch:
            batch.write(BATCH)
            batch.seek(0)
            proc = subprocess.Popen(PROGRAM, stdin=batch, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, **kwargs)
            os.read(proc.stdout.fileno(), 1000)
            proc.stdout.close()
            # The batch's output is far larger than a pipe buffer: the program must stop
            # rather than run through it.
            status = proc.wait(timeout=20)
            with proc.stderr:
                return status, proc.stderr.read()

    def test_a_reader_gone_while_sigpipe_is_ignored(self):
        self.assertEqual(self.reader_gone(preexec_fn=ignore(signal.SIGPIPE)),
                         (1, b"zenicorr: write error: Broken pipe\n"))

    @unittest.skipIf(WINDOWS, "Windows has no SIGPIPE")
    def test_a_reader_gone_with_sigpipe_at_its_default(self):
        if WASM:
            # WASI has no signals, and node ignores SIGPIPE: the module sees the write fail.
            self.assertEqual(self.reader_gone(), (1, b"zenicorr: write error: Broken pipe\n"))
        else:
            self.assertEqual(self.reader_gone(), (-signal.SIGPIPE, b""))

    @unittest.skipIf(WINDOWS, "Wine's server does not survive a file size limit")
    def test_what_was_written_before_the_fault_is_intact(self):
        one_pass = b"30 60 5 5.3 0\n"
        # The first question goes out before the first read; all else waits for the exit.
        before_read = transcript(one_pass).index(FIRST_QUESTION) + len(FIRST_QUESTION)
        limits = {"mid-run": (BATCH, 100000), "at exit": (one_pass, before_read)}
        for name, (data, limit) in limits.items():
            with self.subTest(name), tempfile.TemporaryFile() as out:
                def preexec():
                    ignore(signal.SIGXFSZ)()
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = subprocess.run(PROGRAM, input=data, stdout=out, stderr=subprocess.PIPE,
                                        preexec_fn=preexec, timeout=20)
                self.assertFailed(result, b"File too large")
                out.seek(0)
                written = out.read()
                self.assertEqual(len(written), limit)
                self.assertEqual(written, transcript(data)[:limit])


@unittest.skipIf(WINDOWS, "Windows does not read directories")
class ReadErrors(unittest.TestCase):
    def test_a_directory_as_input(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            result = subprocess.run(PROGRAM, stdin=directory, capture_output=True, timeout=20)
        finally:
            os.close(directory)
        self.assertEqual(result.returncode, 1)
        # Node's WASI does not let a directory be read as a stream: the read fails, but for
        # another reason than the one the system would give.
        reason = b"Bad file descriptor" if WASM else b"Is a directory"
        self.assertEqual(result.stderr, b"zenicorr: read error: " + reason + b"\n")
        # The question was on its way before the read failed.
        self.assertTrue(result.stdout.startswith(BANNER))
        self.assertTrue(result.stdout.endswith(FIRST_QUESTION))


class HostileInput(unittest.TestCase):
    def assertClean(self, data):
        result = subprocess.run(PROGRAM, input=data, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.startswith(BANNER))
        self.assertTrue(result.stdout.endswith(b"\n"))
        return result.stdout

    def test_any_bytes(self):
        rng = random.Random(7)
        cases = {
            "random bytes": bytes(rng.getrandbits(8) for _ in range(1 << 16)),
            "nul bytes": b"\0" * 5000 + b" 30\0 60 5 5.3 1\0",
            "high bytes": bytes(range(128, 256)) * 100,
            "no line ends": b" ".join(b"1" for _ in range(200000)),
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assertClean(data)

    def test_a_word_of_megabytes(self):
        out = self.assertClean(b"1" * (8 << 20) + b" 0." + b"0" * (8 << 20) + b"5e8388610 5 5.3")
        self.assertIn(b"alpha1 = inf degrees", out)
        self.assertIn(b"alpha2 = 50.000000 degrees", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
