"""End-to-end behaviour at a terminal, driven through a pseudo-terminal: line editing and
recall where the editor is built in, plain reading where the terminal cannot be driven, and
the terminal's modes left as they were found.

Usage: terminal_test.py PATH/TO/zenicorr
"""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

PROGRAM = sys.argv[1:]
EDITOR = PROGRAM and b"Line editing: not built in" not in subprocess.run(
    PROGRAM + ["--version"], capture_output=True).stdout
QUESTIONS = [b"alpha1, the zenith angle for m1 in floating-point: ",
             b"alpha2, the zenith angle for m2 in floating-point: "]
FIGURES = b"B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191."  # of 30 60 5 5.3
LEFT, RIGHT, UP, DOWN, HOME, END = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B", b"\x1b[H", b"\x1b[F"
BACKSPACE = b"\x7f"


class Terminal:
    """zenicorr on a pseudo-terminal of its own, with TERM as given (None: unset)."""

    def __init__(self, term="xterm"):
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        if term is not None:
            env["TERM"] = term
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(PROGRAM[0], PROGRAM, env)
        self.modes = termios.tcgetattr(self.fd)
        self.seen = b""

    def read_until(self, wanted, seconds=10):
        deadline = time.monotonic() + seconds
        while wanted not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"{wanted!r} not shown; saw {self.seen[-300:]!r}")
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError(f"output ended before {wanted!r}; saw {self.seen[-300:]!r}")
            self.seen += chunk
        at = self.seen.index(wanted) + len(wanted)
        shown, self.seen = self.seen[:at], self.seen[at:]
        return shown

    def type(self, keys):
        os.write(self.fd, keys)

    def end(self):
        """Waits for the program; returns its wait status and whether the modes are as before."""
        _, status = os.waitpid(self.pid, 0)
        self.pid = 0
        same = termios.tcgetattr(self.fd) == self.modes
        return status, same

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


class Session(unittest.TestCase):
    def terminal(self, term="xterm"):
        t = Terminal(term)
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
        return t.read_until(b"exit:")

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_the_keys_edit_the_line(self):
        cases = {
            "Left and Backspace": (b"35" + LEFT + BACKSPACE + b"2", b"25.000000"),
            "Left and Right": (b"35" + LEFT + LEFT + b"1" + RIGHT + RIGHT + b"0", b"1350.000000"),
            "Home": (b"5" + HOME + b"1", b"15.000000"),
            "Home and End": (b"5" + HOME + b"1" + END + b"0", b"150.000000"),
            "^A and ^E": (b"5\x011\x050", b"150.000000"),
            "^W": (b"34\x177", b"7.000000"),
            "^U": (b"34\x157", b"7.000000"),
            "a cursor key alone": (LEFT + RIGHT + b"8", b"8.000000"),
        }
        for name, (keys, alpha1) in cases.items():
            with self.subTest(name):
                t = self.terminal()
                t.read_until(QUESTIONS[0])
                t.type(keys + b"\r")
                shown = self.answer_the_rest(t)
                self.assertIn(b"alpha1 = " + alpha1 + b" degrees", shown)
                self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_up_and_down_recall_the_lines_of_this_run(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.type(b"30\r")
        t.read_until(QUESTIONS[1])
        t.type(UP + b"\r")
        t.read_until(b"at alpha1 in floating-point: ")
        t.type(UP + UP + DOWN + b"\r")  # both earlier lines are 30: up to the older, down again
        t.type(b"5.3\r")
        shown = t.read_until(b"exit:")
        self.assertIn(b"alpha2 = 30.000000 degrees", shown)
        self.assertIn(b"m1 = 30.000000", shown)
        self.close_with_0(t)

    def test_several_answers_on_one_line_answer_several_questions(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.type(b"30 60 5 5.3\r")
        shown = t.read_until(b"exit:")
        self.assertIn(FIGURES, shown)
        for question in [b"m1, the visual", b"m2, the visual"]:
            self.assertIn(question, shown)
        t.type(b"y\r60 5 5.3\r")  # y is taken as the next first angle, 0
        shown = t.read_until(b"exit:")
        self.assertIn(b"alpha1 = 0.000000 degrees", shown)
        self.close_with_0(t)

    def test_control_d_ends_the_input(self):
        for term in ["xterm", "dumb"]:
            with self.subTest(term):
                t = self.terminal(term)
                t.read_until(QUESTIONS[0])
                t.type(b"\x04")
                self.assertEnded(t)

    def test_control_c_ends_the_program_and_the_terminal_is_restored(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.type(b"12\x03")
        self.assertEnded(t, -signal.SIGINT)

    def test_a_terminal_that_cannot_be_driven_reads_plainly(self):
        for term in ["dumb", None]:
            with self.subTest(str(term)):
                t = self.terminal(term)
                t.read_until(QUESTIONS[0])
                t.type(b"30\r60\r5\r5.3\r")
                shown = t.read_until(b"exit:")
                self.assertIn(FIGURES, shown)
                self.assertNotIn(b"\x1b", shown)
                self.close_with_0(t)

    @unittest.skipUnless(EDITOR, "no line editor built in")
    def test_a_resized_window_draws_the_question_again(self):
        t = self.terminal()
        t.read_until(QUESTIONS[0])
        t.type(b"3")
        t.read_until(b"3")
        fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        t.read_until(QUESTIONS[0] + b"3")  # drawn again, with what was typed
        t.type(b"0\r")
        self.assertIn(b"alpha1 = 30.000000 degrees", self.answer_the_rest(t))
        self.close_with_0(t)

    def test_no_escape_sequence_reaches_a_pipe(self):
        # The answers come from a terminal, the output goes to a pipe, as in `zenicorr | tee`.
        main, side = pty.openpty()
        try:
            proc = subprocess.Popen(PROGRAM, stdin=side, stdout=subprocess.PIPE,
                                    env=dict(os.environ, TERM="xterm"))
            os.write(main, b"30\r" + UP + b"\r5 5.3\r0\r")
            out, _ = proc.communicate(timeout=20)
        finally:
            os.close(main)
            os.close(side)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"alpha2 = 0.000000 degrees", out)  # the Up was a word, not a recall


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
