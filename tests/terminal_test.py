"""End-to-end behaviour at a terminal, driven through a pseudo-terminal: line editing and
recall where the editor is built in, the same figures as through a pipe, plain reading where
the terminal cannot be driven, and the terminal's modes left as they were found.

Usage: terminal_test.py PATH/TO/zenicorr
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import program  # noqa: E402
from program import PROGRAM, WASM, Output, transcript  # noqa: E402
import texts  # noqa: E402

EDITOR = PROGRAM and b"Line editing: not built in" not in subprocess.run(
    PROGRAM + ["--version"], capture_output=True).stdout
# A terminal ends a line with "\r\n": the texts are looked for without their line ends.
QUESTIONS = [question.lstrip("\n").encode() for question in texts.QUESTIONS]
BANNER_FIRST_LINE = texts.BANNER_FIRST_LINE.rstrip("\n").encode()
FIGURES = texts.FIGURES.encode()  # of 30 60 5 5.3
LEFT, RIGHT, UP, DOWN, HOME, END = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B", b"\x1b[H", b"\x1b[F"
DELETE, BACKSPACE = b"\x1b[3~", b"\x7f"
TIOCGPTN = 0x80045430  # Linux's, which Python's termios does not name: the number of a terminal


def figures(output):
    """The lines of a transcript that carry figures, whatever the line ends."""
    return re.findall(rb"^(?:m[12] =|cos\(|B\.C\. =).*?(?=\r?$)", output, re.M)


def cpu_seconds(pid):
    """The processor time process `pid` has used so far, in its own code and the kernel's."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Terminal(Output):
    """zenicorr on a pseudo-terminal of its own, with TERM as given (None: unset) and `env`
    added. `nonblocking` leaves the terminal so, as a program that shared it may have done.
    `shell="foreground"` runs it as a job-control shell would, in a process group of its own, so
    that ^Z stops it; when it stops, "[stopped]" is written and it goes on in the foreground,
    as after `fg`. `shell="background"` runs it in the background instead, ignoring the
    signals that would stop it there, so that reading the terminal fails. `typed_ahead` keys
    are typed, and taken in by the terminal, before the program starts."""

    def __init__(self, term="xterm", env=None, nonblocking=False, shell=None, typed_ahead=b""):
        environment = {k: v for k, v in os.environ.items() if k != "TERM"}
        if term is not None:
            environment["TERM"] = term
        environment.update(env or {})
        # The program starts once the modes it finds have been noted: noted after it started,
        # they were at times its editor's already, on a machine so busy that this process
        # waited that long after the fork, and the terminal then seemed not put back.
        start_r, start_w = os.pipe()
        self.pid, fd = pty.fork()
        if self.pid == 0:
            try:
                os.close(start_w)
                os.read(start_r, 1)
                # As a shell starts a job in the foreground, whatever this process was started
                # with: run in the background by a script, it ignores ^C, and ^C would then not
                # end the program; Python itself ignores SIGPIPE and SIGXFSZ.
                for number in [signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ]:
                    signal.signal(number, signal.SIG_DFL)
                if nonblocking:
                    fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)
                if shell:
                    run_as_a_job(environment, shell != "background")
                os.execve(PROGRAM[0], PROGRAM, environment)
            finally:
                os._exit(127)
        super().__init__(fd)
        os.close(start_r)
        self.modes = termios.tcgetattr(self.fd)
        if typed_ahead:
            # A key after them, never read, whose echo shows that the terminal has taken them
            # all in, in its own mode.
            os.write(self.fd, typed_ahead + b"%")
            self.read_until(b"%")
        os.write(start_w, b"go")
        os.close(start_w)
        # Whether a line editor takes this terminal, where nothing keeps it from loading.
        self.edited = bool(EDITOR) and term not in (None, "", "dumb") and not env
        # Our side never waits on a write, so that typing a long line cannot wait on a
        # program that is itself waiting for its drawing to be read.
        fcntl.fcntl(self.fd, fcntl.F_SETFL, fcntl.fcntl(self.fd, fcntl.F_GETFL) | os.O_NONBLOCK)

    def type(self, keys, seconds=20):
        deadline = time.monotonic() + seconds
        while keys:
            if time.monotonic() > deadline:
                raise AssertionError(f"zenicorr took no more keys, {len(keys)} left;"
                                     f" saw {self.seen[-300:]!r}")
            try:
                keys = keys[os.write(self.fd, keys[:4096]):]
            except BlockingIOError:
                self.read_some(0.01)

    def await_editing(self, seconds=10):
        """Waits until the line editor has the terminal in its own mode, as it has while it
        reads a line. Keys typed before then (or between lines, when the editor hands the
        terminal back) meet the terminal's own line editing, which takes the bytes of an arrow
        key as text and Backspace as its own."""
        if not self.edited:
            return
        deadline = time.monotonic() + seconds
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                raise AssertionError(f"the line editor never took the terminal;"
                                     f" saw {self.seen[-300:]!r}")
            self.read_some(0.01)

    def await_input_pending(self, seconds=10):
        """Waits until the terminal holds a line or an end of the input for the program to
        read, seen from a descriptor of our own on the program's side of the terminal."""
        number = struct.unpack("I", fcntl.ioctl(self.fd, TIOCGPTN, b"\0" * 4))[0]
        side = os.open(f"/dev/pts/{number}", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            if not select.select([side], [], [], seconds)[0]:
                raise AssertionError("the terminal took in no line")
        finally:
            os.close(side)

    def end(self, seconds=10):
        """Waits for the program, `seconds` at most; returns its wait status and whether the
        modes are as before."""
        deadline = time.monotonic() + seconds
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                raise AssertionError(f"zenicorr did not end within {seconds} s of the last key;"
                                     f" it shows {self.seen[-300:]!r}")
            self.read_some(0.02)  # what it draws meanwhile, so that it does not wait on it
        while self.read_some(0.05) and select.select([self.fd], [], [], 0)[0]:
            pass  # what it drew last
        self.pid = 0
        same = termios.tcgetattr(self.fd) == self.modes
        return status, same

    def job(self):
        """The process id of zenicorr itself, under the shell where there is one."""
        try:
            with open(f"/proc/{self.pid}/task/{self.pid}/children") as f:
                children = f.read().split()
        except OSError:
            children = []
        return int(children[0]) if children else self.pid

    def cpu_seconds(self):
        """The processor time zenicorr has used so far."""
        return cpu_seconds(self.job())

    def close(self):
        if self.pid:
            for pid in {self.job(), self.pid}:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def run_as_a_job(environment, foreground):
    """In the child of pty.fork(), the session's leader: runs zenicorr in a process group of
    its own, in the foreground or not, lets it go on whenever it stops, and ends as it ended."""
    job = os.fork()
    if job == 0:
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        signal.signal(signal.SIGTTIN, signal.SIG_IGN)
        if foreground:
            os.tcsetpgrp(0, os.getpgrp())
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            signal.signal(signal.SIGTTIN, signal.SIG_DFL)
        os.execve(PROGRAM[0], PROGRAM, environment)
    while True:
        _, status = os.waitpid(job, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            break
        os.write(1, b"\r\n[stopped]\r\n")
        os.killpg(job, signal.SIGCONT)
    if os.WIFSIGNALED(status):
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(status))
    os._exit(os.WEXITSTATUS(status))


class Session(unittest.TestCase):
    """A person at a terminal: the program on a pseudo-terminal of its own, as its session's
    controlling terminal. Holds no case itself: each class below holds those of one subject."""

    def terminal(self, term="xterm", **kwargs):
        t = Terminal(term, **kwargs)
        self.addCleanup(t.close)
        return t

    def assertEnded(self, t, status=0):
        wait, same = t.end()
        if status >= 0:
            self.assertTrue(os.WIFEXITED(wait) and os.WEXITSTATUS(wait) == status, wait)
        else:
            self.assertTrue(os.WIFSIGNALED(wait) and os.WTERMSIG(wait) == -status, wait)
        self.assertTrue(same, "the terminal's modes differ from those before")

    def close_with_0(self, t):
        """Answers the closing question with 0: the program must end well."""
        t.type(b"0\r")
        self.assertEnded(t)

    def answer_the_rest(self, t, text=b"60 5 5.3 0\r"):
        t.read_until(QUESTIONS[1])
        t.type(text)
        return t.read_until(QUESTIONS[4])

    def race(self, name):
        """A terminal whose program meets race `name` of the key race library, and the file
        that the library makes once it has staged the race."""
        staged = os.path.join(tempfile.mkdtemp(), "staged")
        self.addCleanup(shutil.rmtree, os.path.dirname(staged))
        t = self.terminal(env={"LD_PRELOAD": os.environ["ZENICORR_KEY_RACES"],
                               "ZENICORR_KEY_RACE": f"{name}:{staged}"})
        t.edited = True
        return t, staged


class Editing(Session):
    """The line editor's keys, its history, and typed bytes read as a pipe gives them."""

    def test_typed_bytes_give_the_figures_of_a_pipe(self):
        # Each line answers all five questions; its figures at the terminal must be those it
        # gives through a pipe, whatever its bytes.
        lines = {
            "a byte of 0xff before a number": b"\xff30 60 5 5.3 0",
            "a UTF-8 letter inside a number": "3\u00e90 60 5 5.3 0".encode(),
            "bytes of 0x80 and above alone": b"30 \x80\xc3\xa9 5 5.3\xfe 0",
            "a byte of 0x80 inside a number": b"3\x800 60 5 5.3 0",
            "Tabs between the answers": b"30\t60\t5\t5.3\t0",
            "Tabs and spaces mixed": b"\t30 \t 60\t\t5 5.3\t0",
        }
        for name, line in lines.items():
            with self.subTest(name):
                piped = figures(transcript(line + b"\n"))
                self.assertEqual(len(piped), 5, piped)
                t = self.terminal()
                t.read_until(QUESTIONS[0])
                t.type(line + b"\r")
                self.assertEqual(figures(t.read_until(QUESTIONS[4] + b"\r\n")), piped)
                self.assertEnded(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_the_keys_edit_the_line(self):
        cases = {
            "Left and Backspace": (b"35" + LEFT + BACKSPACE + b"2", b"25.000000"),
            "Left and Right": (b"35" + LEFT + LEFT + b"1" + RIGHT + RIGHT + b"0", b"1350.000000"),
            "Left and Delete": (b"35" + LEFT + DELETE, b"3.000000"),
            "Delete at the end": (b"35" + DELETE, b"35.000000"),
            "Home": (b"5" + HOME + b"1", b"15.000000"),
            "Home and End": (b"5" + HOME + b"1" + END + b"0", b"150.000000"),
            "Home and End as ESC O": (b"5\x1bOH1\x1bOF0", b"150.000000"),
            "Home and End as ESC [ 1~ and 4~": (b"5\x1b[1~1\x1b[4~0", b"150.000000"),
            "Left and Right as ESC O": (b"35\x1bOD\x1bOD1\x1bOC\x1bOC0", b"1350.000000"),
            "^A and ^E": (b"5\x011\x050", b"150.000000"),
            "^B and ^F": (b"35\x02\x021\x06\x060", b"1350.000000"),
            "^W": (b"34\x177", b"7.000000"),
            "^U": (b"34\x157", b"7.000000"),
            "^K": (b"3x5" + LEFT + LEFT + b"\x0b0", b"30.000000"),
            "^L": (b"3\x0c0", b"30.000000"),
            "^V takes a Tab as it is": (b"3\x16\t0", b"3.000000"),
            "Meta-b": (b"45\x1bb1", b"145.000000"),
            "a cursor key alone": (LEFT + RIGHT + b"8", b"8.000000"),
        }
        for name, (keys, alpha1) in cases.items():
            with self.subTest(name):
                t = self.terminal()
                t.read_until(QUESTIONS[0])
                t.await_editing()
                t.type(keys + b"\r")
                shown = self.answer_the_rest(t)
                self.assertIn(b"alpha1 = " + alpha1 + b" degrees", shown)
                self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_up_and_down_recall_the_lines_of_this_run(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"30\r")
        t.read_until(QUESTIONS[1])
        t.type(UP + b"\r")
        t.read_until(QUESTIONS[2])
        t.type(UP + UP + DOWN + b"\r")  # both earlier lines are 30: up to the older, down again
        t.type(b"5.3\r")
        shown = t.read_until(QUESTIONS[4])
        self.assertIn(b"alpha2 = 30.000000 degrees", shown)
        self.assertIn(b"m1 = 30.000000", shown)
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_up_recalls_a_line_a_dozen_lines_back(self):
        t = self.terminal()
        lines = [b"31", b"60", b"5", b"5.3", b"1", b"30", b"60", b"5", b"5.3", b"1", b"10", b"50"]
        for i, line in enumerate(lines):
            t.read_until(QUESTIONS[i % 5])
            t.await_editing()
            t.type(line + b"\r")
        t.read_until(QUESTIONS[2])
        t.await_editing()
        t.type(UP * len(lines) + b"\r6.5\r")  # the oldest line: 31
        shown = t.read_until(QUESTIONS[4])
        self.assertIn(b"m1 = 31.000000, alpha1 = 10.000000 degrees", shown)
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_blank_line_is_not_recalled(self):
        for blank in [b"", b"  ", b"\t "]:
            with self.subTest(blank=blank):
                t = self.terminal()
                t.read_until(QUESTIONS[0])
                t.await_editing()
                t.type(b"30\r")
                t.read_until(QUESTIONS[1])
                t.type(blank + b"\r" + UP + b"\r5 5.3 6\r")
                shown = t.read_until(QUESTIONS[4])
                self.assertIn(b"alpha2 = 30.000000 degrees", shown)
                self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_line_longer_than_the_reader_holds(self):
        # The line is taken in pieces, and its one long word is read across them.
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"0" * 69990 + b"30 60 5 5.3 0\r", seconds=120)
        self.assertIn(FIGURES, t.read_until(QUESTIONS[4], seconds=120))
        self.assertEnded(t)

    def test_several_answers_on_one_line_answer_several_questions(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.type(b"30 60 5 5.3\r")
        shown = t.read_until(QUESTIONS[4])
        self.assertIn(FIGURES, shown)
        for question in QUESTIONS[1:4]:
            self.assertIn(question, shown)
        t.type(b"y\r60 5 5.3\r")  # y is taken as the next first angle, 0
        shown = t.read_until(QUESTIONS[4])
        self.assertIn(b"alpha1 = 0.000000 degrees", shown)
        self.close_with_0(t)


class InputEnds(Session):
    """Control-D, typed ahead, between lines or alone, and a terminal that cannot be read."""

    def test_the_question_shows_before_anything_is_typed_and_control_d_ends(self):
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term)
                # Nothing has been typed yet.
                t.read_until(QUESTIONS[0])
                # All four on one line: the later questions follow without waiting.
                t.type(b"30 60 5 5.3\n")
                shown = t.read_until(QUESTIONS[4]).replace(b"\r\n", b"\n")
                for question in QUESTIONS[1:4]:
                    self.assertIn(question, shown)
                self.assertIn(FIGURES, shown)
                t.await_editing()
                t.type(b"\x04")
                self.assertEnded(t)

    def test_control_d_typed_ahead_ends_the_input(self):
        # Typed before the editor takes the terminal, the keys meet the terminal's own line
        # editing, which keeps the ^D as the end of the input: so must the program.
        lines = b"30 60 5 5.3 1\r10 50 6.2\r"
        piped = transcript(lines.replace(b"\r", b"\n"))
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term, typed_ahead=lines + b"\x04")
                self.assertEnded(t)
                shown = t.seen.replace(b"\r\n", b"\n")
                self.assertEqual(figures(shown), figures(piped))
                # At the question for m2 (which the editor may wrap), the end, shown as the
                # editor shows a ^D typed to it.
                self.assertRegex(shown, rb"alpha2 in ?\r? floating-point: (\^D)?\n$")

    def test_control_d_typed_between_two_lines_ends_the_input(self):
        # A line of many passes, whose output fills the terminal while it is not read: the
        # program waits to write, between the line and the next, with the terminal in its own
        # mode, when the ^D comes.
        line = b"30 60 5 5.3 1 " * 250
        piped = figures(transcript(line + b"\n"))
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term)
                t.read_until(QUESTIONS[0])
                t.await_editing()
                os.write(t.fd, line + b"\r")  # less than a line the terminal itself holds
                deadline = time.monotonic() + 10
                while not termios.tcgetattr(t.fd)[3] & termios.ICANON:
                    self.assertLess(time.monotonic(), deadline, "the editor kept the terminal")
                    time.sleep(0.01)
                os.write(t.fd, b"\x04")
                t.await_input_pending()
                self.assertEnded(t)
                self.assertEqual(figures(t.seen), piped)
                self.assertRegex(t.seen, re.escape(QUESTIONS[0]) + rb"(\^D)?\r\n$")

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_nul_typed_while_editing_is_a_key(self):
        # ^@ sets the mark, and leaves the line as it was; typed ahead it is the same key.
        for ahead in [False, True]:
            with self.subTest(typed_ahead=ahead):
                keys = b"3\x000\r"
                t = self.terminal(typed_ahead=keys if ahead else b"")
                t.read_until(QUESTIONS[0])
                if not ahead:
                    t.await_editing()
                    t.type(keys)
                self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
                self.close_with_0(t)

    def test_control_d_ends_the_input(self):
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term)
                t.read_until(QUESTIONS[0])
                t.await_editing()
                t.type(b"\x04")
                self.assertEnded(t)

    @unittest.skipIf(WASM, "node sets the terminal's modes before the module reads, and as a "
                           "background job it is stopped for that (SIGTTOU) again and again: "
                           "the module never sees the failed read")
    def test_a_terminal_that_cannot_be_read_is_a_read_error(self):
        # In the background, with SIGTTIN ignored, every read of the terminal fails.
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term, shell="background")
                t.read_until(QUESTIONS[0])
                self.assertEnded(t, 1)
                self.assertIn(b"zenicorr: read error: Input/output error\r\n", t.seen)
                if term == "xterm":  # the editor's question, which it ends
                    self.assertTrue(t.seen.startswith(b"\r\nzenicorr: read error"), t.seen)


class Signals(Session):
    """Job control and Control-C: stopped, continued, interrupted, the terminal restored."""

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_job_continued_in_the_background_stops_in_its_read_again(self):
        # A job in the background, its read of the terminal stopping it (SIGTTIN), continued
        # while still there: the read is interrupted, and must be made again, stopping it again,
        # not taken for an error. Brought to the foreground, it reads the line. The job ignores
        # SIGTTOU, else the editor's setting of the terminal's modes would stop it first.
        reports_r, reports_w = os.pipe()  # from the shell: the job's id, then its wait statuses
        orders_r, orders_w = os.pipe()  # to the shell: b"b", continue it; b"f", in the foreground
        errors_r, errors_w = os.pipe()  # the job's standard error
        start_r, start_w = os.pipe()
        pid, fd = pty.fork()
        if pid == 0:  # the shell, the session's leader
            try:
                for unused in [reports_r, orders_w, errors_r, start_w]:
                    os.close(unused)
                os.read(start_r, 1)
                job = os.fork()
                if job == 0:
                    os.setpgid(0, 0)
                    for number in [signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGTTIN]:
                        signal.signal(number, signal.SIG_DFL)
                    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                    os.dup2(errors_w, 2)
                    os.execve(PROGRAM[0], PROGRAM, dict(os.environ, TERM="xterm"))
                os.close(errors_w)
                # Done here too, before tcsetpgrp, whichever of the two runs first. A job that
                # has run on to its exec has done it itself, and may no longer be moved: EACCES,
                # met whenever this shell was held up (a loaded machine) for that long.
                try:
                    os.setpgid(job, job)
                except PermissionError:
                    pass
                os.write(reports_w, struct.pack("i", job))
                while True:
                    _, status = os.waitpid(job, os.WUNTRACED)
                    os.write(reports_w, struct.pack("i", status))
                    if not os.WIFSTOPPED(status):
                        break
                    if os.read(orders_r, 1) == b"f":
                        os.tcsetpgrp(0, job)
                    os.killpg(job, signal.SIGCONT)
            finally:
                os._exit(0)
        for unused in [reports_w, orders_r, errors_w, start_r]:
            os.close(unused)
        screen = Output(fd)
        job = None
        try:
            modes = termios.tcgetattr(fd)
            os.write(start_w, b"go")

            def report(seconds=10):
                deadline = time.monotonic() + seconds
                while not select.select([reports_r], [], [], 0)[0]:
                    self.assertLess(time.monotonic(), deadline,
                                    f"the job did not stop or end; saw {screen.seen[-300:]!r}")
                    screen.read_some(0.02)  # what it draws, so that it does not wait on it
                return struct.unpack("i", os.read(reports_r, 4))[0]

            job = report()
            for order in [b"b", b"b", b"f"]:
                status = report()
                if not os.WIFSTOPPED(status):
                    job = None  # ended, and waited for: its id may be another's now
                self.assertTrue(os.WIFSTOPPED(status) and os.WSTOPSIG(status) == signal.SIGTTIN,
                                f"wait status {status:#x}; saw {screen.seen[-300:]!r}")
                os.write(orders_w, order)
            os.write(fd, b"30 60 5 5.3 0\r")  # the editor's modes are the terminal's already
            shown = screen.read_until(QUESTIONS[4])
            status = report()
            job = None
            self.assertIn(b"B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191.", shown)
            self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status)
            self.assertEqual(termios.tcgetattr(fd), modes, "the terminal's modes differ")
            self.assertEqual(os.read(errors_r, 4096), b"")
        finally:
            for left in [job, pid]:
                if left:
                    try:
                        os.kill(left, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            os.waitpid(pid, 0)
            for mine in [reports_r, orders_w, errors_r, start_w, fd]:
                os.close(mine)

    def test_control_c_ends_the_program_and_the_terminal_is_restored(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"12\x03")
        self.assertEnded(t, -signal.SIGINT)

    @unittest.skipUnless(EDITOR and os.environ.get("ZENICORR_SLOW_MODES"),
                         "needs the line editor and the slow tcsetattr to load into it")
    def test_control_c_just_as_the_editor_takes_the_terminal_restores_it(self):
        # The editor's tcsetattr returns late, as if the program were preempted just after it:
        # the ^C comes while the editor has changed the modes and not yet noted it.
        t = self.terminal(env={"LD_PRELOAD": os.environ["ZENICORR_SLOW_MODES"]})
        t.edited = True
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"12\x03")
        self.assertEnded(t, -signal.SIGINT)


class Waiting(Session):
    """A key that is not there when the read comes, and a terminal that does not block."""

    @unittest.skipUnless(EDITOR and os.environ.get("ZENICORR_KEY_RACES"),
                         "needs the line editor and the key race library to load into it")
    def test_a_key_taken_by_another_reader_is_waited_for_again(self):
        # Another reader of the terminal takes the key between the wait and the read, which
        # then finds none: no error, and the program waits for the next key.
        t, staged = self.race("taken")
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"30 60 5 5.3 0\r")
        shown = t.read_until(b"to exit:")
        self.assertTrue(os.path.exists(staged), "the read never found the key taken")
        self.assertIn(b"B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191.", shown)
        self.assertNotIn(b"zenicorr:", shown)
        self.close_with_0(t)
        self.assertNotIn(b"zenicorr:", t.seen)

    def test_a_nonblocking_terminal_is_waited_on(self):
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term, nonblocking=True)
                t.read_until(QUESTIONS[0])
                before = t.cpu_seconds()
                time.sleep(1)
                self.assertLess(t.cpu_seconds() - before, 0.2, "spun while waiting for a key")
                t.type(b"30 60 5 5.3\r")
                self.assertIn(FIGURES, t.read_until(QUESTIONS[4]))
                self.close_with_0(t)


class PlainReading(Session):
    """Where the editor cannot drive the terminal or cannot be loaded: read as a pipe is."""

    def check_reads_plainly(self, t):
        """Up is a word like any other, read as 0, where the terminal is read plainly."""
        t.read_until(QUESTIONS[0])
        t.type(b"30\r60\r5\r5.3\r")
        shown = t.read_until(QUESTIONS[4])
        self.assertIn(FIGURES, shown)
        self.assertNotIn(b"\x1b", shown)
        t.type(UP + b"\r")  # not an integer: a new pass, whose first angle it is
        t.read_until(QUESTIONS[1])
        t.type(b"60 5 5.3 0\r")
        self.assertIn(b"alpha1 = 0.000000 degrees", t.read_until(QUESTIONS[4]))
        self.assertEnded(t)

    def test_a_terminal_that_cannot_be_driven_reads_plainly(self):
        for term in ["dumb", None, ""]:
            with self.subTest(repr(term)):
                self.check_reads_plainly(self.terminal(term))

    def libedit_loaded(self):
        """The path of the libedit the program loads at a terminal, and each name its file may
        be opened by (libedit.so.2 for libedit.so.2.0.70)."""
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        with open(f"/proc/{t.pid}/maps") as f:
            library = re.search(r"\S*/(libedit[^/\s]*)$", f.read(), re.M)
        self.assertTrue(library, "libedit is not loaded at a terminal")
        t.type(b"\x04")
        name = library.group(1)
        return library.group(0), [name[:m.end()] for m in re.finditer(r"\.so|\.\d+", name)]

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_terminal_reads_plainly_where_the_editor_cannot_be_opened(self):
        path, names = self.libedit_loaded()
        with tempfile.TemporaryDirectory() as tmp:
            # A library by each of those names, which is another of the system's.
            for name in names:
                shutil.copy(os.path.join(os.path.dirname(path), "libm.so.6"),
                            os.path.join(tmp, name))
            self.check_reads_plainly(self.terminal(env={"LD_LIBRARY_PATH": tmp}))

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_terminal_reads_plainly_where_libedit_cannot_be_loaded(self):
        # A file by each of those names that is no library at all: the loader refuses it, and
        # the terminal is read plainly.
        _, names = self.libedit_loaded()
        with tempfile.TemporaryDirectory() as tmp:
            for name in names:
                open(os.path.join(tmp, name), "wb").close()
            self.check_reads_plainly(self.terminal(env={"LD_LIBRARY_PATH": tmp}))

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_terminal_reads_plainly_where_libedit_lacks_a_function(self):
        # The build's libraries by libedit's name, each short of one function the editor
        # needs (and of those after it), as an old or partial libedit may be.
        parts = os.path.join(os.path.dirname(os.path.abspath(PROGRAM[-1])), "tests",
                             "libedit_part")
        self.assertTrue(os.path.isdir(parts), f"{parts} is not built")
        for kept in range(1, 9):
            with self.subTest(kept=kept):
                self.check_reads_plainly(
                    self.terminal(env={"LD_LIBRARY_PATH": os.path.join(parts, str(kept))}))

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_terminal_left_without_its_line_editing_is_edited_and_left_so(self):
        # A terminal that another program left in non-canonical mode (as after a crash of a
        # full-screen program): the editor still edits the line, and puts back the modes it
        # found, not those it reads lines in between.
        pid, fd = pty.fork()
        if pid == 0:
            try:
                modes = termios.tcgetattr(0)
                modes[3] &= ~termios.ICANON
                termios.tcsetattr(0, termios.TCSANOW, modes)
                os.execve(PROGRAM[0], PROGRAM, dict(os.environ, TERM="xterm"))
            finally:
                os._exit(127)
        seen = b""
        try:
            def read_until(wanted):
                nonlocal seen
                deadline = time.monotonic() + 20
                while wanted not in seen:
                    self.assertLess(time.monotonic(), deadline, seen[-300:])
                    if select.select([fd], [], [], 0.05)[0]:
                        try:
                            seen += os.read(fd, 4096)
                        except OSError:
                            break
            read_until(QUESTIONS[0])
            # An arrow key and Delete edit the line: read as text, they would give no figures.
            os.write(fd, b"30 65" + LEFT + DELETE + b"0 5 5.3\r")
            read_until(QUESTIONS[4])
            os.write(fd, b"0\r")
            _, status = os.waitpid(pid, 0)
            left = termios.tcgetattr(fd)
        finally:
            os.close(fd)
        self.assertIn(FIGURES, seen)
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status)
        self.assertFalse(left[3] & termios.ICANON, "the terminal was left canonical")


class Redrawing(Session):
    """The question drawn again after a resize or a stop, and never on a pipe."""

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_resized_window_draws_the_question_again(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"3")
        t.read_until(b"3")
        fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        t.read_until(QUESTIONS[0] + b"3")  # drawn again, with what was typed
        t.type(b"0\r")
        self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_after_a_stop_and_fg_the_question_is_drawn_again(self):
        t = self.terminal(shell="foreground")
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"3")
        t.read_until(b"3")
        t.type(b"\x1a")  # ^Z
        t.read_until(b"[stopped]")
        t.read_until(QUESTIONS[0] + b"3")  # drawn again, with what was typed
        t.type(b"0\r")
        self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_every_question_is_drawn_through_a_storm_of_signals(self):
        # A window dragged to a new size sends a stream of SIGWINCH, each of which interrupts
        # whatever write it meets. Answers typed ahead and read slowly keep the program
        # writing, and waiting to write, while the signals come.
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        stop = threading.Event()

        def storm():
            while not stop.is_set():
                os.kill(t.pid, signal.SIGWINCH)
                time.sleep(0.0002)
        thread = threading.Thread(target=storm)
        thread.start()
        try:
            keys = b"30\r60\r5\r5.3\r1\r" * 60 + b"0 0 0 0 0\r"
            while keys:
                try:
                    keys = keys[os.write(t.fd, keys[:64]):]
                except BlockingIOError:
                    pass
                time.sleep(0.001)
                try:
                    t.seen += os.read(t.fd, 256)
                except OSError:
                    pass
            t.type(b"\x04")  # should the terminal have dropped typed-ahead keys
        finally:
            # Before the program is waited for: its process id may then be another's.
            stop.set()
            thread.join()
        self.assertEnded(t)
        passes = t.seen.split(BANNER_FIRST_LINE)[1:-1]  # each followed by another, so whole
        self.assertGreater(len(passes), 20)
        for i, shown in enumerate(passes):
            for question in QUESTIONS:
                self.assertIn(question, shown, f"pass {i + 1}")

    def test_no_escape_sequence_reaches_a_pipe(self):
        # The answers come from a terminal, the output goes to a pipe, as in `zenicorr | tee`.
        main, side = pty.openpty()
        try:
            proc = subprocess.Popen(PROGRAM, stdin=side, stdout=subprocess.PIPE,
                                    env=dict(os.environ, TERM="xterm"))
            os.write(main, b"30\r" + UP + b"\r5 5.3\r0\r")
            try:
                out, _ = proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise AssertionError(f"zenicorr, read from a terminal into a pipe, did not end"
                                     f" within 20 s; it wrote {proc.communicate()[0][-300:]!r}")
        finally:
            os.close(main)
            os.close(side)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"alpha2 = 0.000000 degrees", out)  # the Up was a word, not a recall
        for question in QUESTIONS:
            self.assertIn(question, out)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_resized_window_draws_the_question_once(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"3")
        t.read_until(b"3")
        fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        t.read_until(QUESTIONS[0] + b"3")
        # The keys after it are drawn as keys are, the question not again.
        for key in [b"0", b"6"]:
            t.type(key)
            time.sleep(0.3)
            shown = t.read_until(key)
            self.assertNotIn(b"Enter alpha1", shown)
        t.type(BACKSPACE + b"\r")
        self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR and os.environ.get("ZENICORR_KEY_RACES"),
                         "needs the line editor and the key race library to load into it")
    def test_a_resize_just_before_the_wait_redraws_at_once(self):
        # The window changes size after the look at the redraw flag and before the wait for a
        # key: the question is drawn again at once, not when a key comes.
        t, staged = self.race("resize")
        t.read_until(QUESTIONS[0])
        t.read_until(QUESTIONS[0], seconds=2)
        self.assertTrue(os.path.exists(staged), "the resize was never staged")
        t.await_editing()
        t.type(b"30 60 5 5.3\r")
        self.assertIn(FIGURES, t.read_until(QUESTIONS[4]))
        self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_stop_by_signal_with_sigcont_blocked_at_start_draws_the_question_again(self):
        # Stopped by SIGSTOP (kill -STOP, not ^Z), and started with SIGCONT blocked, as a
        # parent may leave it: the SIGCONT that goes on must still reach the editor.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGCONT})
        try:
            t = self.terminal(shell="foreground")
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGCONT})
        t.read_until(QUESTIONS[0])
        t.await_editing()
        t.type(b"3")
        t.read_until(b"3")
        os.kill(t.job(), signal.SIGSTOP)
        t.read_until(b"[stopped]")
        t.read_until(QUESTIONS[0] + b"3")
        t.type(b"0\r")
        self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
        self.close_with_0(t)


class DrawingFails(unittest.TestCase):
    def hang_up_the_drawing(self, typed):
        """Keys come from one terminal and the drawing goes to another, which hangs up once
        the question is on it, and `typed` is typed: the status, standard error, whether the
        keys' terminal got its modes back, and what it holds then for its next reader."""
        keys, keys_side = pty.openpty()
        screen, screen_side = pty.openpty()
        modes = termios.tcgetattr(keys)
        name = os.ttyname(keys_side)

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        environment = dict(os.environ, TERM="xterm")
        proc = subprocess.Popen(PROGRAM, stdin=keys_side, stdout=screen_side,
                                stderr=subprocess.PIPE, env=environment, preexec_fn=own_terminal)
        os.close(keys_side)
        os.close(screen_side)
        try:
            Output(screen).read_until(QUESTIONS[0])
            deadline = time.monotonic() + 10
            while termios.tcgetattr(keys)[3] & termios.ICANON:
                self.assertLess(time.monotonic(), deadline, "the line editor never started")
                time.sleep(0.01)
            os.close(screen)
            screen = None
            os.write(keys, typed)
            status = proc.wait(timeout=10)
            err = proc.stderr.read()
            modes_back = termios.tcgetattr(keys) == modes
            reader = os.open(name, os.O_RDWR | os.O_NONBLOCK | os.O_NOCTTY)
            try:
                time.sleep(0.2)
                left = os.read(reader, 100)
            except BlockingIOError:
                left = b""
            finally:
                os.close(reader)
            return status, err, modes_back, left
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()
            os.close(keys)
            if screen is not None:
                os.close(screen)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_write_error_while_the_editor_draws_is_reported_after_the_line(self):
        # The echo of the keys fails.
        status, err, modes_back, _ = self.hang_up_the_drawing(b"30\r")
        self.assertEqual(status, 1)
        self.assertEqual(err, b"zenicorr: write error: Input/output error\n")
        self.assertTrue(modes_back)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_write_error_ends_the_program_with_its_terminal_given_back_whole(self):
        # The same failure with a second line typed ahead: the program ends through its
        # failure's exit, which still puts the editor away, so that nothing it had taken in is
        # left on the terminal for the next program to read.
        status, err, modes_back, left = self.hang_up_the_drawing(b"30\r60\r")
        self.assertEqual((status, err), (1, b"zenicorr: write error: Input/output error\n"))
        self.assertTrue(modes_back)
        self.assertEqual(left, b"")


class NotTheControllingTerminal(unittest.TestCase):
    def test_a_nonblocking_terminal_of_another_session_is_waited_on(self):
        # A terminal that is not the program's own (started with setsid, say), left
        # non-blocking: nothing stops a reader of it, and a read that finds no key yet returns
        # at once. The program waits for the key all the same, without spinning, and a read
        # that finds none is not the end of the input.
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                if term == "xterm" and not EDITOR:
                    self.skipTest("no line editor built in")
                self.check_waits_on_another_sessions_terminal(term)

    def check_waits_on_another_sessions_terminal(self, term):
        keys, side = pty.openpty()
        fcntl.fcntl(side, fcntl.F_SETFL, fcntl.fcntl(side, fcntl.F_GETFL) | os.O_NONBLOCK)
        environment = dict(os.environ, TERM=term)
        proc = subprocess.Popen(PROGRAM, stdin=side, stdout=side, stderr=subprocess.PIPE,
                                env=environment, start_new_session=True)
        os.close(side)
        try:
            screen = Output(keys)
            screen.read_until(QUESTIONS[0])
            deadline = time.monotonic() + 10
            while term != "dumb" and termios.tcgetattr(keys)[3] & termios.ICANON:
                self.assertLess(time.monotonic(), deadline, "the line editor never started")
                screen.read_some(0.01)
            # Spinning takes nearly all of the second, however busy the machine is.
            before = cpu_seconds(proc.pid)
            time.sleep(1)
            self.assertLess(cpu_seconds(proc.pid) - before, 0.2, "spun while waiting for a key")
            os.write(keys, b"30 60 5 5.3 0\r")
            shown = screen.read_until(b"to exit:")
            self.assertIn(b"B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191.", shown)
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(proc.stderr.read(), b"")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()
            os.close(keys)


if __name__ == "__main__":
    program.main()
