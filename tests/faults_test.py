"""End-to-end behaviour on faults and hostile input: failures reported once with status 1,
output written before a fault kept intact, any bytes at all taken without harm.

Usage: faults_test.py [EMULATOR] PATH/TO/zenicorr
"""
import os
import pty
import random
import resource
import select
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import program  # noqa: E402
from program import COVERAGE, PROFILE, PROGRAM, SANITIZED, WASM, WINDOWS, transcript  # noqa: E402
import texts  # noqa: E402

BANNER_FIRST_LINE = texts.BANNER_FIRST_LINE.encode()
FIRST_QUESTION = texts.QUESTIONS[0].encode()
PASS = b"30 60 5 5.3\n1\n"
BATCH = PASS * 20000 + b"30 60 5 5.3\n0\n"


# Words that go the long way through the reader and the conversion, on top of plain passes.
LONG_WAY = (b"0." + b"0" * 1000 + b"15e1003 " + b"9007199254740993." + b"0" * 784 + b"10 "
            + b"18446744073709551617 1e-330\n1\n")
WHOLE_DIALOGUE = b"\xef\xbb\xbf" + PASS * 3 + LONG_WAY + b"30 60 5 5.3 y 60 5 5.3 0\n"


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
    @unittest.skipIf(COVERAGE, "the coverage counts are written at exit, past the file size limit")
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
        # The question was on its way before the read failed, and its line is ended, as at
        # the end of the input, so that at a terminal the message starts a line of its own.
        self.assertTrue(result.stdout.startswith(BANNER_FIRST_LINE))
        self.assertTrue(result.stdout.endswith(FIRST_QUESTION + b"\n"))
        self.assertEqual(result.stdout, transcript(b""))

    def test_at_a_terminal_the_message_starts_a_line_of_its_own(self):
        # `zenicorr < /` typed at a shell: the dialogue and the message share the terminal.
        main, side = pty.openpty()
        directory = os.open("/", os.O_RDONLY)
        try:
            proc = subprocess.Popen(PROGRAM, stdin=directory, stdout=side, stderr=side)
            os.close(side)
            shown = shown_on(main)
            self.assertEqual(proc.wait(timeout=20), 1)
        finally:
            os.close(main)
            os.close(directory)
        # Node's WASI gives another reason for the same failure.
        reason = b"Bad file descriptor" if WASM else b"Is a directory"
        self.assertTrue(shown.endswith(
            FIRST_QUESTION + b"\r\nzenicorr: read error: " + reason + b"\r\n"), shown[-200:])


def shown_on(fd, answer=None):
    """All that a program draws on the terminal whose other side is `fd`, until it closes it;
    `answer(shown)`, where given, may type after each piece. Fails after 20 s of nothing."""
    shown = b""
    while select.select([fd], [], [], 20)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the program has gone, and the terminal with it
            break
        if not chunk:
            break
        shown += chunk
        if answer:
            answer(shown)
    else:
        raise AssertionError(f"hung; showed {shown[-200:]!r}")
    return shown


def limited(name, value):
    def preexec():
        resource.setrlimit(name, (value, value))
    return preexec


def on_a_terminal(preexec, keys):
    """Runs zenicorr on a pseudo-terminal of its own with TERM=xterm, typing `keys` once the
    first question (or anything) has shown; its wait status and all it showed."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            preexec()
            os.execve(PROGRAM[0], PROGRAM,
                      {"TERM": "xterm", "PATH": os.environ.get("PATH", ""), **PROFILE})
        finally:
            os._exit(126)
    typed = False

    def answer(shown):
        nonlocal typed
        if not typed and FIRST_QUESTION in shown:
            os.write(fd, keys)
            typed = True
    try:
        shown = shown_on(fd, answer)
        status = os.waitpid(pid, 0)[1]
        pid = 0
        return status, shown
    finally:
        if pid:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)


@unittest.skipIf(WINDOWS, "sets the limits of a Linux process")
@unittest.skipIf(WASM, "a module's stack and memory are its own, not the process's")
class Stack(unittest.TestCase):
    def test_a_small_stack_runs_the_whole_dialogue(self):
        expected = transcript(WHOLE_DIALOGUE)
        self.assertEqual(expected.count(b"B.C. = "), 6)
        # Below 16 KiB not even the loader starts, for any program; the sanitizers' own
        # frames need more than that now and then.
        for kib in [64, 32] if SANITIZED else [64, 32, 16]:
            with self.subTest(kib=kib):
                result = subprocess.run(PROGRAM, input=WHOLE_DIALOGUE, capture_output=True,
                                        env=PROFILE, preexec_fn=limited(resource.RLIMIT_STACK,
                                                                   kib << 10), timeout=20)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected)


@unittest.skipIf(WINDOWS, "sets the limits of a Linux process")
@unittest.skipIf(WASM, "a module's stack and memory are its own, not the process's")
@unittest.skipIf(SANITIZED, "the sanitizers reserve terabytes of address space")
@unittest.skipIf(COVERAGE, "the coverage counts are written at exit, with memory of their own")
class AddressSpace(unittest.TestCase):
    def sweep(self, run, span):
        """Runs `run` under ever larger limits on the address space, a page apart, from below
        where the program first starts to `span` bytes above; what each gave."""
        def started(outcome):
            return outcome[0] in (0, 1)
        # Where the program cannot even be loaded, the loader says so (status 127), or in a
        # narrow band crashes (glibc's init_tls does not check its allocation): no code of the
        # program has run then, and nothing it could do would help.
        low = 1 << 20
        while not started(run(limited(resource.RLIMIT_AS, low))):
            low += 64 << 10
            self.assertLess(low, 64 << 20, "the program never started")
        outcomes = []
        for limit in range(low - (64 << 10), low + span, 4096):
            outcomes.append((limit, run(limited(resource.RLIMIT_AS, limit))))
        first = next(i for i, (_, outcome) in enumerate(outcomes) if started(outcome))
        return outcomes[first:]

    def test_too_little_memory_is_reported_through_pipes(self):
        expected = transcript(WHOLE_DIALOGUE)

        def run(preexec):
            result = subprocess.run(PROGRAM, input=WHOLE_DIALOGUE, capture_output=True,
                                    preexec_fn=preexec, timeout=20)
            return result.returncode, result.stderr, result.stdout

        outcomes = self.sweep(run, 2 << 20)
        for limit, (status, err, out) in outcomes:
            with self.subTest(limit=limit):
                if status == 1:
                    self.assertEqual(err, b"zenicorr: out of memory\n")
                    self.assertTrue(expected.startswith(out))
                else:
                    self.assertEqual((status, err, out), (0, b"", expected))
        self.assertEqual(outcomes[0][1][0], 1, "the smallest limit that runs main reports")
        self.assertEqual(outcomes[-1][1][0], 0, "the largest limit runs the dialogue")

    def test_too_little_memory_is_reported_at_a_terminal(self):
        # Left and Backspace edit 35 into 25 where the line editor is in use; read plainly,
        # the terminal's own erase takes the escape sequence's last byte, leaving 35.
        keys = b"35\x1b[D\x7f2\r60 5 5.3\r0\r"
        editor = b"Line editing: libedit" in subprocess.run(
            PROGRAM + ["--version"], capture_output=True).stdout

        def run(preexec):
            status, shown = on_a_terminal(preexec, keys)
            return (os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status),
                    shown)

        # Far enough for the editor to be loaded and to have room to start.
        outcomes = self.sweep(run, 4 << 20)
        edited = 0
        for limit, (status, shown) in outcomes:
            with self.subTest(limit=limit):
                if status == 1:
                    self.assertTrue(shown.endswith(b"zenicorr: out of memory\r\n"), shown[-200:])
                else:
                    self.assertEqual(status, 0)
                    self.assertRegex(shown, rb"alpha1 = [23]5.000000 degrees")
                    self.assertIn(b"m_bol = ", shown)
                    edited += b"alpha1 = 25.000000" in shown
        self.assertEqual(outcomes[0][1][0], 1, "the smallest limit that runs main reports")
        self.assertEqual(outcomes[-1][1][0], 0, "the largest limit runs the dialogue")
        # More memory never turns a dialogue into a failure: where there is too little room
        # for libedit to start, the terminal is read plainly, not the start tried and failed.
        first_run = next(limit for limit, (status, _) in outcomes if status == 0)
        failed_above = [limit for limit, (status, _) in outcomes
                        if limit > first_run and status != 0]
        self.assertEqual(failed_above, [], f"failed above {first_run}, where it ran")
        if editor:
            self.assertGreater(edited, 0, "the line editor was never used")


class HostileInput(unittest.TestCase):
    def assertClean(self, data):
        result = subprocess.run(PROGRAM, input=data, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.startswith(BANNER_FIRST_LINE))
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



@unittest.skipIf(WINDOWS or WASM, "needs /dev/full as the program's own standard error")
class StandardErrorFull(unittest.TestCase):
    def test_a_message_that_cannot_be_written_is_given_up(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(PROGRAM + ["--table", "/nonexistent"], stdout=subprocess.PIPE,
                                    stderr=full, timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n")


if __name__ == "__main__":
    program.main()
