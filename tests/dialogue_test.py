"""End-to-end behaviour of the dialogue: closing answers, end of input, and when the questions
become visible through pipes.

Usage: ZENICORR_VERSION=VERSION dialogue_test.py [EMULATOR] PATH/TO/zenicorr

The version --version must give is CMake's, which the build passes in.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from program import PROGRAM, WASM, WINDOWS, Output  # noqa: E402
import program  # noqa: E402
from texts import BANNER_FIRST_LINE, QUESTIONS  # noqa: E402

VERSION = os.environ.get("ZENICORR_VERSION") or sys.exit(__doc__)


def run(text):
    return program.run(text.encode())


class ClosingAnswer(unittest.TestCase):
    def test_only_the_integer_one_goes_on(self):
        cases = {
            "1": 2, "+1": 2, "01": 2, " \n\t1": 2,
            "0": 1, "2": 1, "-1": 1, "-0": 1,
            # In 16 or 32 bits these would wrap to 1: they end the dialogue all the same.
            "65537": 1, "4294967297": 1, "18446744073709551617": 1,
        }
        for answer, passes in cases.items():
            with self.subTest(answer=answer):
                result = run(f"30 60 5 5.3\n{answer}\n10 50 6.2 6.5\n0\n")
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode().count(BANNER_FIRST_LINE), passes)
                self.assertEqual(result.stderr, b"")

    def test_a_word_that_is_not_an_integer_is_the_next_first_angle(self):
        for answer, alpha1 in {"y": "0.000000", "1.5": "0.500000", "-.25": "-0.250000"}.items():
            with self.subTest(answer=answer):
                out = run(f"30 60 5 5.3\n{answer}\n60 5 5.3\n0\n").stdout.decode()
                self.assertEqual(out.count(BANNER_FIRST_LINE), 2)
                self.assertIn(f"alpha1 = {alpha1} degrees", out.split(BANNER_FIRST_LINE)[2])


class Arguments(unittest.TestCase):
    def test_help_and_version_answer_and_exit(self):
        for argument, wanted in {"--help": b"Usage: zenicorr [-h | --help | --version]\n",
                                 "-h": b"Usage: zenicorr [-h | --help | --version]\n",
                                 "--version": f"zenicorr {VERSION}\n".encode()}.items():
            with self.subTest(argument):
                result = subprocess.run(PROGRAM + [argument], input=b"30 60 5 5.3 0\n",
                                        capture_output=True, timeout=20)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                self.assertTrue(result.stdout.startswith(wanted), result.stdout[:200])
                self.assertNotIn(BANNER_FIRST_LINE.encode(), result.stdout)
        version = subprocess.run(PROGRAM + ["--version"], capture_output=True).stdout
        # Where the licence is, the install and package tests check that it is there.
        if WINDOWS:
            self.assertIn(b"\nLine editing: by the Windows console\n", version)
            self.assertIn(b"MIT licence: see LICENSE.txt beside zenicorr.exe.", version)
        else:
            self.assertRegex(version, rb"\nLine editing: (libedit|not built in)\n")
            self.assertIn(b"MIT licence: see share/doc/zenicorr/copyright ", version)

    def test_version_takes_no_look_at_what_follows(self):
        # Each: the arguments, and the status. The text is the version's, whatever follows it.
        for arguments, status in [(["--version", "--bogus"], 0), (["--version", "x.txt"], 0),
                                  (["--help", "--bogus"], 0)]:
            with self.subTest(arguments=arguments):
                result = subprocess.run(PROGRAM + arguments, capture_output=True, timeout=20)
                self.assertEqual((result.returncode, result.stderr), (status, b""))
                first = (b"zenicorr " + VERSION.encode() + b"\n" if arguments[0] == "--version"
                         else b"Usage: zenicorr [-h | --help | --version]\n")
                self.assertTrue(result.stdout.startswith(first), result.stdout[:200])

    @unittest.skipUnless(os.environ.get("ZENICORR_LINE_EDITING"), "the build says what it holds")
    def test_version_names_the_line_editing_built_in(self):
        # The build's own word for it, not the program's: a program that lost its editor would
        # otherwise skip the terminal's tests of it, and pass.
        version = subprocess.run(PROGRAM + ["--version"], capture_output=True, timeout=20).stdout
        self.assertIn(f"\nLine editing: {os.environ['ZENICORR_LINE_EDITING']}\n".encode(), version)


    def test_a_file_starts_the_dialogue_after_a_hint(self):
        # As when a file is dropped on the program's icon: its path is the argument. Standard
        # output is the dialogue's alone, byte for byte.
        hint = "zenicorr: {0} is not read; to reduce a file: zenicorr --table {0}\n"
        for arguments, files in [(["observations.txt"], ["observations.txt"]),
                                 (["C:\\Users\\obs\\night 1.txt", "-"],
                                  ["C:\\Users\\obs\\night 1.txt", "-"]),
                                 (["--", "--help"], ["--help"]),
                                 (["observations.txt", "--version"], ["observations.txt"])]:
            with self.subTest(arguments=arguments):
                result = subprocess.run(PROGRAM + arguments, input=b"30 60 5 5.3 0\n",
                                        capture_output=True, timeout=20)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, run("30 60 5 5.3 0\n").stdout)
                self.assertEqual(result.stderr.decode(), "".join(hint.format(f) for f in files))

    def test_an_unknown_option_is_a_usage_error(self):
        for arguments in [["--bogus"], ["-x"], ["night.csv", "--tabel"], ["--help=1"], ["-H"]]:
            with self.subTest(arguments=arguments):
                bogus = next(a for a in arguments if a.startswith("-"))
                result = subprocess.run(PROGRAM + arguments, input=b"30 60 5 5.3 0\n",
                                        capture_output=True, timeout=20)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"zenicorr: unknown option {bogus} (see zenicorr --help)\n")


class EndOfInput(unittest.TestCase):
    def test_ends_the_dialogue_at_every_question(self):
        words = ["30", "60", "5", "5.3"]
        for k, question in enumerate(QUESTIONS):
            with self.subTest(at=question.strip()):
                result = run(" ".join(words[:k]))
                out = result.stdout.decode()
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(out.count(BANNER_FIRST_LINE), 1)
                self.assertTrue(out.endswith(question + "\n"), out[-120:])
                self.assertEqual(out.count("B.C. = "), 1 if k == 4 else 0)


class InputGivenBack(unittest.TestCase):
    """The input is left where the dialogue stopped using it, as `{ zenicorr; cat; } < file`
    shows: each command starts where the one before it left the file."""

    def in_turn(self, data, *commands):
        """Runs the commands one after another on one file holding `data`; their outputs."""
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            outputs = []
            for command in commands:
                result = subprocess.run(command, stdin=f, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr[-200:])
                self.assertEqual(result.stderr, b"")
                outputs.append(result.stdout)
            return outputs

    def test_two_runs_on_one_file_each_take_their_own_pass(self):
        many = b"30 60 5 5.3\n1\n" * 6000  # the first run stops far past its first read
        cases = {
            "lines": (b"30 60 5 5.3 0\n", b"10 50 6.2 6.5 0\n"),
            "CRLF": (b"30\r\n60\r\n5\r\n5.3\r\n0\r\n", b"10\r\n50\r\n6.2\r\n6.5\r\n0\r\n"),
            "the end inside a word": (b"30 60 5 5.3 0\n", b"10 50 6.2 6.5 0"),
            "no white space between": (b"30 60 5 5.3 0", b"x 50 6.2 6.5 0"),
            "a long first run": (many + b"30 60 5 5.3 0\n", b"10 50 6.2 6.5 0\n"),
        }
        for name, (first, second) in cases.items():
            with self.subTest(name):
                outputs = self.in_turn(first + second, PROGRAM, PROGRAM)
                self.assertEqual(outputs, [program.run(first).stdout, program.run(second).stdout])

    def test_the_next_reader_gets_every_byte_after_the_last_one_used(self):
        big = bytes(range(256)) * 520  # more than the program reads at once
        many = b"30 60 5 5.3\n1\n" * 6000
        cases = {
            "lines after the closing answer": (b"30 60 5 5.3 0\nnext line\n", b"\nnext line\n"),
            "text right after the answer": (b"30 60 5 5.3 2x y\n", b"x y\n"),
            "CRLF": (b"30\r\n60\r\n5\r\n5.3\r\n0\r\nrest\r\n", b"\r\nrest\r\n"),
            "a leading byte order mark": (b"\xef\xbb\xbf30 60 5 5.3 0 rest", b" rest"),
            "a large rest": (b"30 60 5 5.3 0" + big, big),
            "a large rest after a long run": (many + b"30 60 5 5.3 -1" + big, big),
            # At the end of the input everything has been used.
            "the end inside the closing answer": (b"30 60 5 5.3 0", b""),
            "the end inside a word": (b"30 60 5 5", b""),
            "the end after white space": (b"30 60 5 5.3\r\n\n", b""),
        }
        for name, (data, rest) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.in_turn(data, PROGRAM, ["cat"])[1], rest)

    def test_help_and_version_leave_the_input_unread(self):
        data = b"30 60 5 5.3 0\n" * 10000
        for argument in ["--help", "--version"]:
            with self.subTest(argument):
                self.assertEqual(self.in_turn(data, PROGRAM + [argument], ["cat"])[1], data)


class Visibility(unittest.TestCase):
    def test_each_question_shows_before_its_answer_through_pipes(self):
        proc = subprocess.Popen(PROGRAM, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        shown = Output(proc.stdout.fileno())
        try:
            for question, answer in zip(QUESTIONS, ["30", "60", "5", "5.3", "0"]):
                shown.read_until(question.encode())
                # Nor does anything follow it before the answer: not the next question.
                self.assertEqual(shown.seen, b"")
                proc.stdin.write(answer.encode() + b"\n")
                proc.stdin.flush()
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


@unittest.skipIf(WINDOWS, "a Windows pipe is made non-blocking by its handle's mode, not by "
                          "the descriptor's flag that Wine would be given here")
class NonBlocking(unittest.TestCase):
    """Whoever shares the program's pipes may have left them non-blocking: it waits on them,
    neither failing nor spinning. This is the one test of it for a WebAssembly module, whose
    unit tests have no threads to drive a console with; under node its standard input is
    non-blocking even when the pipe given to node is not, so there this wait is the rule."""

    WAIT = 0.5  # seconds that the input stays empty, and again that the output stays full

    def test_waits_on_an_empty_input_and_a_full_output(self):
        data = b"30 60 5 5.3\n1\n" * 20000 + b"30 60 5 5.3\n0\n"
        before = children_cpu()
        expected = run(data.decode()).stdout
        alone = children_cpu() - before
        for end in ["input", "output"]:
            with self.subTest(left_non_blocking=end):
                to_program, from_program = os.pipe(), os.pipe()
                os.set_blocking(to_program[0] if end == "input" else from_program[1], False)
                before = children_cpu()
                proc = subprocess.Popen(PROGRAM, stdin=to_program[0], stdout=from_program[1],
                                        stderr=subprocess.PIPE)
                os.close(to_program[0])
                os.close(from_program[1])

                def feed():
                    time.sleep(self.WAIT)
                    with open(to_program[1], "wb") as pipe:
                        pipe.write(data)
                feeder = threading.Thread(target=feed)
                feeder.start()
                # Nothing is read until the program has filled the pipe and waited on it.
                time.sleep(2 * self.WAIT)
                with open(from_program[0], "rb") as pipe:
                    out = pipe.read()
                feeder.join()
                status = proc.wait(timeout=20)
                with proc.stderr:
                    self.assertEqual(proc.stderr.read(), b"")
                self.assertEqual(status, 0)
                self.assertEqual(out, expected)
                # A program that spun while it waited would have used most of the wait.
                self.assertLess(children_cpu() - before, alone + self.WAIT / 2)


@unittest.skipIf(WINDOWS, "measures the Linux program")
class Batch(unittest.TestCase):
    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_a_waiting_batch_is_written_in_few_calls(self):
        passes = 2000
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch")
            with open(batch, "w") as f:
                f.write("30 60 5 5.3\n1\n" * passes + "30 60 5 5.3\n0\n")
            trace = os.path.join(tmp, "trace")
            with open(batch) as stdin:
                # LeakSanitizer, where the build has it, cannot run under ptrace.
                env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
                subprocess.run(["strace", "-f", "-e", "trace=write,writev", "-o", trace] + PROGRAM,
                               stdin=stdin, stdout=subprocess.DEVNULL, check=True, timeout=60,
                               env=env)
            with open(trace) as f:
                writes = sum(1 for line in f if " write" in line or line.startswith("write"))
        self.assertLessEqual(writes / passes, 0.05)

    @unittest.skipUnless(WASM or os.access("/usr/bin/time", os.X_OK), "needs GNU time")
    def test_memory_does_not_grow_with_the_passes(self):
        # The module's own memory is judged, not node's, whose peak varies by more than a
        # mebibyte from run to run of the same batch on a busy machine. The module's batch is
        # shorter: node crashes, of itself, past some tens of megabytes of a module's memory,
        # which a leak of a kibibyte a pass would take in 100,000 passes; 20,000 more passes
        # take 20 MiB more with that leak, and not a page more without.
        longer = 21000 if WASM else 100000

        def peak(passes):
            data = ("30 60 5 5.3\n1\n" * passes + "0 0 0 0 0\n").encode()
            if WASM:
                with tempfile.TemporaryDirectory() as scratch:
                    report = os.path.join(scratch, "memory")
                    subprocess.run(PROGRAM, input=data, stdout=subprocess.DEVNULL, check=True,
                                   env=dict(os.environ, WASI_RUN_MEMORY_FILE=report),
                                   timeout=120)
                    with open(report) as f:
                        return int(f.read()) // 1024
            result = subprocess.run(["/usr/bin/time", "-f", "%M"] + PROGRAM, input=data,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    check=True, timeout=120)
            return int(result.stderr.split()[-1])  # KiB
        self.assertLess(peak(longer) - peak(1000), 1024)


class SplitMark(unittest.TestCase):
    def test_a_byte_order_mark_split_across_reads_is_skipped(self):
        # The mark's first byte alone, its other two 0.7 s later: as if it had come whole.
        answers = b"30 60 5 5.3 0\n"
        proc = subprocess.Popen(PROGRAM, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdin.write(b"\xef")
        proc.stdin.flush()
        time.sleep(0.7)
        proc.stdin.write(b"\xbb\xbf" + answers)
        out, err = proc.communicate(timeout=60)
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertEqual(out, program.transcript(answers))


    def test_a_byte_like_a_marks_first_after_the_first_read_is_no_mark(self):
        # The closing question answered by a lone 0xEF, long after the input started: it is
        # no integer, so a new pass begins at once, with no wait for the bytes of a mark.
        proc = subprocess.Popen(PROGRAM, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            screen = Output(proc.stdout.fileno())
            proc.stdin.write(b"30 60 5 5.3 ")
            proc.stdin.flush()
            screen.read_until(QUESTIONS[4].encode())
            time.sleep(0.7)
            proc.stdin.write(b"\xef")
            proc.stdin.flush()
            shown = screen.read_until(QUESTIONS[0].encode(), seconds=20)
            self.assertIn(BANNER_FIRST_LINE.encode(), shown)
            proc.stdin.write(b"\xbb\n")
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=60), 0)
            self.assertEqual(proc.stderr.read(), b"")
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()
            proc.stderr.close()


class ShortDecimals(unittest.TestCase):
    def test_a_colon_ends_a_number(self):
        # Each: the answers, and the angle they give alpha1 with its radians (3.14159/180 of
        # it), as the dialogue shows them back.
        for answers, alpha1 in [("3: 60 5 5.3 0\n", 3.0), ("3:5 60 5 5.3 0\n", 3.0),
                                ("12:30 60 5 5.3 0\n", 12.0)]:
            with self.subTest(answers):
                out = run(answers).stdout.decode()
                self.assertIn(f"m1 = 5.000000, alpha1 = {alpha1:f} degrees, alpha1 = "
                              f"{alpha1 * 3.14159 / 180:f} radians\n", out)


if __name__ == "__main__":
    program.main()
