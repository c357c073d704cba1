"""End-to-end behaviour of the table mode: where it reads from, what it reports and with which
status, write errors, and the same figures as the dialogue (and as awk) for the same
observations.

Usage: table_test.py [EMULATOR] PATH/TO/zenicorr
"""
import json
import math
import os
import random
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
# WASM matters here because a WebAssembly module's cosine is its own C library's, not the one
# awk calls.
from program import PROGRAM, WASM, WINDOWS  # noqa: E402
import program  # noqa: E402
from texts import BANNER_FIRST_LINE  # noqa: E402

HEADER = b"name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n"
CSV_HEADER = b"name,alpha1,alpha2,m1,m2,sec1,sec2,B.C.,m0,m_bol\n"
OBSERVATIONS = b"star alpha1 alpha2 m1 m2\nHD100000 30.58 41.44 4.778 4.803\n30 60 5 5.3\n"
ROWS = (b"HD100000\t30.580000\t41.440000\t4.778000\t4.803000\t1.161548\t1.333957\t-0.145005\t"
        b"4.754575\t4.609570\n"
        b"\t30.000000\t60.000000\t5.000000\t5.300000\t1.154700\t1.999997\t-0.354905\t4.945096\t"
        b"4.590191\n")


def run(args, data=b"", cwd=None, **kwargs):
    return program.run(data, args, timeout=120, cwd=cwd, **kwargs)


class Folder(unittest.TestCase):
    """Runs each test in a folder of its own, where files are named as a user names them."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def run_here(self, args, data=b""):
        return run(args, data, cwd=self.dir)


class Sources(Folder):
    def test_a_file_standard_input_and_dash_give_the_same_table(self):
        self.write("obs.txt", OBSERVATIONS)
        results = {
            "file": self.run_here(["--table", "obs.txt"]),
            "redirected": self.run_here(["--table"], OBSERVATIONS),
            "dash": self.run_here(["--table", "-"], OBSERVATIONS),
            "after --": self.run_here(["--table", "--", "obs.txt"]),
        }
        for how, result in results.items():
            with self.subTest(how):
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, HEADER + ROWS)
        csv = self.run_here(["--csv", "obs.txt"])
        self.assertEqual((csv.returncode, csv.stderr), (0, b""))
        self.assertEqual(csv.stdout, CSV_HEADER + ROWS.replace(b"\t", b","))

    def test_files_in_turn_under_one_header_one_missing(self):
        self.write("a.txt", b"A 30 60 5 5.3\n")
        self.write("c.txt", b"name z1 z2 m1 m2\nC 10 50 6.2 6.5\n")
        os.mkdir(os.path.join(self.dir, "d"))
        result = self.run_here(["--table", "a.txt", "b.txt", "d", "c.txt", "-"], b"E 0 60 5 5.3\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zenicorr: b.txt: cannot open: No such file or directory\n"
                                        b"zenicorr: d: cannot open: Is a directory\n")
        names = [row.split(b"\t")[0] for row in result.stdout.splitlines()]
        self.assertEqual(names, [b"name", b"A", b"C", b"E"])

    def test_a_file_is_found_by_each_name_it_has_from_another_directory(self):
        # The observations in top/obs.txt, read from top/here (and through a link to it), with a
        # decoy of another star wherever a name taken from the wrong directory would lead: an
        # absolute name taken from here (here/top/obs.txt), `..` dropped (here/obs.txt).
        top = os.path.realpath(self.dir)
        here = os.path.join(top, "here")
        os.makedirs(os.path.join(here, "deeper"))
        self.write("obs.txt", b"real 30 60 5 5.3\n")
        decoys = [here + top, here, os.path.join(here, "deeper")]
        for decoy in decoys:
            os.makedirs(decoy, exist_ok=True)
            with open(os.path.join(decoy, "obs.txt"), "wb") as f:
                f.write(b"decoy 10 50 6.2 6.5\n")
        os.symlink("../obs.txt", os.path.join(here, "link.txt"))
        os.symlink(here, os.path.join(top, "alias"))
        names = {
            "absolute": (here, top + "/obs.txt"),
            "absolute, with .. in it": (here, here + "/deeper/../../obs.txt"),
            "..": (here, "../obs.txt"),
            "../ from deeper down": (os.path.join(here, "deeper"), "../../obs.txt"),
            "a link to ../obs.txt": (here, "link.txt"),
            ".. from a directory reached through a link": (os.path.join(top, "alias"),
                                                           "../obs.txt"),
        }
        expected = HEADER + b"real\t" + FIGURES["30 60 5 5.3"].encode() + b"\n"
        for how, (directory, name) in names.items():
            with self.subTest(how):
                result = run(["--table", name], cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected)
        missing = run(["--table", top + "/none.txt"], cwd=here)
        self.assertEqual(missing.stderr,
                         f"zenicorr: {top}/none.txt: cannot open: No such file or directory\n"
                         .encode())

    def test_a_file_named_like_an_option_after_dashes(self):
        self.write("-x", b"30 60 5 5.3\n")
        result = self.run_here(["--table", "--", "-x"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(len(result.stdout.splitlines()), 2)

    def test_utf16_and_a_byte_order_mark_on_standard_input(self):
        text = "HD100000 30.58 41.44 4.778 4.803\r\n30 60 5 5.3\r\n"
        for name, data in {"UTF-16LE": b"\xff\xfe" + text.encode("utf-16-le"),
                           "UTF-16BE": b"\xfe\xff" + text.encode("utf-16-be"),
                           "UTF-8 mark": b"\xef\xbb\xbf" + text.encode()}.items():
            with self.subTest(name):
                result = run(["--table"], data)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, HEADER + ROWS)

    def test_rows_are_written_before_the_input_ends(self):
        # As a page or a script feeding it a line at a time sees it.
        proc = subprocess.Popen(PROGRAM + ["--table"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        try:
            proc.stdin.write(b"30 60 5 5.3\n")
            proc.stdin.flush()
            seen = b""
            deadline = time.monotonic() + 20
            while seen.count(b"\n") < 2 and time.monotonic() < deadline:
                if select.select([proc.stdout], [], [], 0.5)[0]:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
            self.assertEqual(seen, HEADER + ROWS.splitlines(True)[1])
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=20), 0)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()


# Lines and what each gives: its row (name and the figures of a known observation) or its
# message. The same figures whatever the spelling of the same numbers.
FIGURES = {
    "30 60 5 5.3": "30.000000\t60.000000\t5.000000\t5.300000\t1.154700\t1.999997\t-0.354905\t"
                   "4.945096\t4.590191",
    "10 50 6.2 6.5": "10.000000\t50.000000\t6.200000\t6.500000\t1.015427\t1.555722\t"
                     "-0.555251\t6.191434\t5.636183",
    "0 60 5 5.3": "0.000000\t60.000000\t5.000000\t5.300000\t1.000000\t1.999997\t-0.300001\t"
                  "5.000000\t4.699999",
}
SEPARATOR_NOTE = " (the file's separator is {}, taken from its line {})"
NEEDED = ", where 4 numbers are needed: alpha1 alpha2 m1 m2"
# Files of line cases, each with the separator its first line shows.
LINE_FILES = {
    "blank": [
        ("30 60 5 5.3", ("", "30 60 5 5.3")),
        ("HD100546 10 50 6.2 6.5", ("HD100546", "10 50 6.2 6.5")),
        ("\t 30.0  6e1\t+5 5.30 ", ("", "30 60 5 5.3")),
        ("\"Alpha Cen\" 1e1 50. 62e-1 .65e1", ("Alpha Cen", "10 50 6.2 6.5")),
        ("51 Peg 30 60 5 5.3", ("51 Peg", "30 60 5 5.3")),
        ("NGC 6705  star B\t10 50 6.2 6.5", ("NGC 6705 star B", "10 50 6.2 6.5")),
        ("NGC 6705 star 12 10 50 6.2 6.5", '5 fields after the name "NGC 6705 star", where 4 numbers are needed'
         + ' (a name that ends in a number is quoted: "NGC 6705 star 12")'),
        ("\"1\" 0 60 5 5.3", ("1", "0 60 5 5.3")),
        ("A,B 0 60 5 5.3", ("A,B", "0 60 5 5.3")),
        ("# a comment", None),
        ("", None),
        ("HD2 30 60 5 5,3", 'field 5 ("5,3") is not a number (decimals take a point, not a comma)'),
        ("HD3 30 60 5 -", 'field 5 ("-") is not a number'),
        ("30 60 NA 5.3", 'field 3 ("NA") is not a number'),
        ("30 inf 5 5.3", 'field 2 ("inf") is not a number'),
        ("30 60 5 nan", 'field 4 ("nan") is not a number'),
        ("30 0x3c 5 5.3", 'field 2 ("0x3c") is not a number'),
        ("30 60 12.5x 5.3", 'field 3 ("12.5x") is not a number'),
        ("30 60 5 1e999", 'field 4 ("1e999") is too large for a double'),
        ("30 60 5", "3 fields" + NEEDED + ", after an optional name that is not a number"),
        ("30 60 5 5.3 7", "5 fields" + NEEDED + ", after an optional name that is not a number"
                          ' (a name that is a number alone is quoted: "30")'),
        ("Alpha Lyr 30 60 5", '3 fields after the name "Alpha Lyr"' + NEEDED),
        ("HD6 30 60 5 5.3 cloudy", 'field 6 ("cloudy") is not a number'),
        ("HD7;30;60;5;5.3", '0 fields after the name "HD7;30;60;5;5.3"' + NEEDED +
         SEPARATOR_NOTE.format("white space", 1)),
        ("10 50 6.2 6.5", ("", "10 50 6.2 6.5")),
        # A quoted field may hold line ends: one left open runs to the end of the file.
        ("\"HD5 30 60 5 5.3", "field 1: a quote is not closed before the end of the file"),
    ],
    "comma": [
        ("# saved as CSV", None),
        ("zenith,0,60,5,5.3", ("zenith", "0 60 5 5.3")),
        ("\"Smith, J\" , +0.0 , 60 , 5 , 5.3", ("Smith, J", "0 60 5 5.3")),
        (",30,60,5,5.3", ("", "30 60 5 5.3")),
        ("Alpha Lyr,10,50,6.2,6.5,,,", ("Alpha Lyr", "10 50 6.2 6.5")),
        ("HD4,30,60,5", '3 fields after the name "HD4"' + NEEDED),
        ("HD8,30,60,5,\"5,3\"", 'field 5 ("5,3") is not a number (decimals take a point, not a '
                                'comma)'),
        ("HD9 30 60 5 5.3", '0 fields after the name "HD9 30 60 5 5.3"' + NEEDED +
         SEPARATOR_NOTE.format("a comma", 2)),
    ],
    "tab": [
        ("Alpha Lyr\t30\t60\t5\t5.3", ("Alpha Lyr", "30 60 5 5.3")),
        ("\t10\t50\t6.2\t6.5", ("", "10 50 6.2 6.5")),
        (" 51 Peg \t 0 \t60\t5\t5.3\t\t", ("51 Peg", "0 60 5 5.3")),
        ("\"tab\tin it\"\t0\t60\t5\t5.3", ("\"tab\tin it\"", "0 60 5 5.3")),
        ("HD2\t30\t\t5\t5.3", 'field 3 ("") is not a number'),
        ("HD3 30 60 5 5.3", '0 fields after the name "HD3 30 60 5 5.3"' + NEEDED +
         SEPARATOR_NOTE.format("a tab", 1)),
    ],
    "semicolon": [
        ("", None),
        ("\"Smith; J\";30;60;5;5,3", ("Smith; J", "30 60 5 5.3")),
        ("HD1;10;50;6,2;6,5;;", ("HD1", "10 50 6.2 6.5")),
        ("HD2 ; 0 ; 60 ; 5 ; 5.3", ("HD2", "0 60 5 5.3")),
        ("HD3;30;60;5;5,3,1", 'field 5 ("5,3,1") is not a number'),
        ("HD4,30,60,5,5.3", '0 fields after the name "HD4,30,60,5,5.3"' + NEEDED +
         SEPARATOR_NOTE.format("a semicolon", 2)),
    ],
    "header": [
        ("star;notes;m2;m1;alpha2;alpha1", None),
        ("Vega;thin cloud;5,3;5;60;30", ("Vega", "30 60 5 5.3")),
        ("Deneb;;6,5;6,2;50;10", ("Deneb", "10 50 6.2 6.5")),
        (";;5,3;5;60;0;;", ("", "0 60 5 5.3")),
        ("Altair;x;5;5;60", "5 fields, where the header on line 1 names 6 columns"),
    ],
}


class LineCases(Folder):
    """Each file of line cases through each way a file can come."""

    def expected(self, lines, source):
        rows, messages = [HEADER.decode()], []
        for number, (_, want) in enumerate(lines, 1):
            if isinstance(want, tuple):
                rows.append(f"{want[0]}\t{FIGURES[want[1]]}\n")
            elif want:
                messages.append(f"zenicorr: {source}:{number}: {want}\n")
        return "".join(rows).encode(), "".join(messages).encode()

    def test_each_line_gives_its_row_or_its_message(self):
        for kind, lines in LINE_FILES.items():
            text = "".join(line + "\n" for line, _ in lines)
            crlf = text.replace("\n", "\r\n")
            encodings = {
                "LF": text.encode(),
                "CRLF": crlf.encode(),
                "UTF-8 mark": b"\xef\xbb\xbf" + crlf.encode(),
                "UTF-16LE": b"\xff\xfe" + crlf.encode("utf-16-le"),
                "UTF-16BE": b"\xfe\xff" + text.encode("utf-16-be"),
            }
            for name, data in encodings.items():
                self.write("cases.txt", data)
                for how, args, stdin, source in [("file", ["cases.txt"], b"", "cases.txt"),
                                                 ("standard input", [], data, "standard input"),
                                                 ("-", ["-"], data, "standard input")]:
                    with self.subTest(file=kind, encoding=name, read_from=how):
                        result = self.run_here(["--table"] + args, stdin)
                        rows, messages = self.expected(lines, source)
                        self.assertEqual(result.returncode, 1)
                        self.assertEqual(result.stderr.decode(), messages.decode())
                        self.assertEqual(result.stdout.decode(), rows.decode())

    def test_each_file_of_a_run_on_its_own(self):
        # A file's separator and header are its own: standard input after two files.
        self.write("a.csv", b"name;m1;m2;alpha1;alpha2\nA;5;5,3;30;60\n")
        self.write("b.txt", b"B\t30\t60\t5\t5.3\n")
        result = self.run_here(["--table", "a.csv", "b.txt", "-"], b"C 30 60 5 5.3\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.decode(), HEADER.decode() + "".join(
            f"{name}\t{FIGURES['30 60 5 5.3']}\n" for name in "ABC"))


class Arguments(unittest.TestCase):
    def test_help_and_version_name_the_mode(self):
        self.assertIn(b"\n       zenicorr --table | --csv [OPTION]... [--] [FILE]...\n",
                      run(["--help"]).stdout)
        self.assertIn(b"\nTable mode: zenicorr --table | --csv [FILE]...", run(["--version"]).stdout)

    def test_only_a_first_argument_starts_the_mode(self):
        # A file dropped on the program still starts the dialogue, whatever option follows
        # it: none of them is a usage error there, nor a file not read, nor does it act.
        for option in ["--table", "--csv", "--fit", "--help", "-h", "--version"]:
            with self.subTest(option=option):
                result = run(["obs.txt", option], b"30 60 5 5.3 0\n")
                self.assertEqual((result.returncode, result.stderr),
                                 (0, b"zenicorr: obs.txt is not read; to reduce a file: "
                                     b"zenicorr --table obs.txt\n"))
                self.assertEqual(result.stdout, run([], b"30 60 5 5.3 0\n").stdout)
                self.assertTrue(result.stdout.startswith(BANNER_FIRST_LINE.encode()))


class Errors(Folder):
    def test_usage_errors_read_nothing(self):
        for args in [["--table", "--frobnicate"], ["--csv", "-x", "obs.txt"],
                     ["--table", "--csv"], ["--table", "obs.txt", "--help"]]:
            with self.subTest(args=args):
                result = self.run_here(args, OBSERVATIONS)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertRegex(result.stderr, rb"^zenicorr: -[-a-z]+: no such option of --"
                                                rb"(table|csv) \(usage: [^\n]*\)\n$")

    def test_a_bad_line_in_the_middle_is_reported_in_its_place(self):
        self.write("obs.txt", b"A 30 60 5 5.3\nB 30 60 5\nC 10 50 6.2 6.5\n")
        # Both streams into one pipe: the message stands between the rows around it.
        merged = subprocess.run(PROGRAM + ["--table", "obs.txt"], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(merged.returncode, 1)
        lines = merged.stdout.splitlines()
        self.assertEqual(len(lines), 4)
        self.assertTrue(lines[1].startswith(b"A\t"))
        self.assertEqual(lines[2], b"zenicorr: obs.txt:2: 3 fields after the name \"B\", "
                                   b"where 4 numbers are needed: alpha1 alpha2 m1 m2")
        self.assertTrue(lines[3].startswith(b"C\t"))

    def test_a_line_too_long_is_one_error_not_a_cut(self):
        data = b"A 30 60 5 5.3\n" + b"B 30 60 5 5.3" + b" " * 70000 + b"7\n" + b"C 10 50 6.2 6.5"
        result = run(["--table"], data)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"zenicorr: standard input:2: a line of more than 65536 bytes\n")
        self.assertEqual([r.split(b"\t")[0] for r in result.stdout.splitlines()],
                         [b"name", b"A", b"C"])
        # The longest line that is taken, blanks and all.
        result = run(["--table"], b"A 30 60 5 5.3" + b" " * (65536 - 13) + b"\r\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_a_quoted_field_of_several_lines_each_too_long_is_one_error(self):
        # The record is passed over to the line that closes its quote, however many of the
        # lines in it are themselves too long, and the message names the line it starts on.
        data = (b'"a\n' + b"x" * 70000 + b"\n" + b"y" * 70000 + b'\nb"\n'
                b"B 30 60 5 5.3\n")
        result = run(["--table"], data)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"zenicorr: standard input:1: a record of more than 65536 bytes, to "
                         b"line 4 (a quoted field holds its line ends)\n")
        self.assertEqual(result.stdout.decode(), HEADER.decode() + f"B\t{FIGURES['30 60 5 5.3']}\n")

    def test_half_a_utf16_character_at_the_end(self):
        result = run(["--table"], b"\xff\xfe" + "30 60 5 5.3\n".encode("utf-16-le") + b"7")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"zenicorr: standard input: ends in the middle of a UTF-16 character\n")
        self.assertEqual(len(result.stdout.splitlines()), 2)

    @unittest.skipIf(WINDOWS or WASM, "needs /dev/full as the program's own output")
    def test_a_write_error_ends_the_run(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(PROGRAM + ["--table"], input=OBSERVATIONS * 1000,
                                    stdout=full, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zenicorr: write error: No space left on device\n")

    def test_any_bytes(self):
        rng = random.Random(14)
        data = bytes(rng.choice(b"0123456789.,-+e \t\"#\r\nx\0\xff") for _ in range(1 << 16))
        result = run(["--csv"], data)
        self.assertIn(result.returncode, (0, 1))
        self.assertTrue(result.stdout.startswith(CSV_HEADER))
        for message in result.stderr.splitlines():
            self.assertRegex(message, rb"^zenicorr: standard input:\d+: [ -~]+$")


def word(rng, x, decimals):
    """x as a whole decimal word, in one of the spellings both modes take."""
    form = rng.randrange(6)
    if form == 0:
        return f"{x:.{decimals}e}"
    if form == 1:
        return f"{x:+.{decimals}f}"
    if form == 2:
        return f"{x:.{decimals}f}".replace("0.", ".", 1) if abs(x) < 1 else f"{x:.{decimals}f}"
    if form == 3:
        return repr(x)
    return f"{x:.{decimals}f}"


def observations(n, seed):
    rng = random.Random(seed)
    lines = []
    for _ in range(n):
        angles = [rng.uniform(-100, 100) if rng.random() < 0.1 else rng.uniform(0, 89)
                  for _ in range(2)]
        mags = [rng.uniform(-2, 15) for _ in range(2)]
        if rng.random() < 0.02:
            angles[1] = angles[0]  # equal secants: inf and nan
        lines.append([word(rng, v, rng.randrange(0, 18)) for v in angles + mags])
    return lines


FIXED = r"(-?(?:\d+\.\d{6}|inf|nan))"


def dialogue_figures(obs):
    """What the dialogue prints for each observation (four words): the figures of a row."""
    batch = "".join(" ".join(o) + "\n1\n" for o in obs[:-1]) + " ".join(obs[-1]) + "\n0\n"
    dialogue = run([], batch.encode()).stdout.decode()
    pattern = re.compile(
        rf"m1 = {FIXED}, alpha1 = {FIXED} degrees, alpha1 = {FIXED} radians\n"
        rf"m2 = {FIXED}, alpha2 = {FIXED} degrees, alpha2 = {FIXED} radians\n\n"
        rf"cos\(alpha1\) = {FIXED}, sec\(alpha1\)= {FIXED} \.\n"
        rf"cos\(alpha2\) = {FIXED}, sec\(alpha2\)= {FIXED} \.\n\n"
        rf"B\.C\. = {FIXED}, m0 = {FIXED}, m_bol = {FIXED}\.\n")
    passes = pattern.findall(dialogue)
    assert len(passes) == len(obs), (len(passes), len(obs))
    return [[alpha1, alpha2, m1, m2, sec1, sec2, bc, m0, mbol]
            for m1, alpha1, _, m2, alpha2, _, _, sec1, _, sec2, bc, m0, mbol in passes]


class SameFigures(unittest.TestCase):
    def test_as_the_dialogue_prints_them(self):
        obs = observations(3000, 7)
        table = run(["--table"], "".join(" ".join(o) + "\n" for o in obs).encode())
        # Angles beyond the sky's and equal ones are warned of, and their rows still written.
        self.assertEqual(table.returncode, 0)
        for message in table.stderr.splitlines():
            self.assertRegex(message, rb"^zenicorr: standard input(:\d+)?: warning: ")
        rows = [r.split("\t")[1:] for r in table.stdout.decode().splitlines()[1:]]
        self.assertEqual(len(rows), len(obs))
        for o, row, figures in zip(obs, rows, dialogue_figures(obs)):
            self.assertEqual(row, figures, o)

    @unittest.skipIf(WINDOWS or WASM or not shutil.which("awk"), "needs awk and the same C library")
    def test_as_the_awk_script_prints_them(self):
        script = ('{ f = 3.14159/180; a1 = f*$1; a2 = f*$2; s1 = 1/cos(a1); s2 = 1/cos(a2); '
                  'bc = ($4-$3)/(s1-s2); m0 = (s1-1)*bc + $3; '
                  'printf "%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\t%f\\n", '
                  '$1,$2,$3,$4,s1,s2,bc,m0,m0+bc }')
        rng = random.Random(8)

        def pair(low, high, decimals):
            # Two different values. Of equal angles each awk says its own thing (mawk prints
            # inf or nan, gawk stops on the division by zero), and of equal magnitudes, a B.C.
            # of zero, some drop the sign (original-awk prints 0.000000 for -0.000000).
            while True:
                a, b = (f"{rng.uniform(low, high):.{decimals}f}" for _ in range(2))
                if float(a) != float(b):
                    return f"{a} {b}"
        # Plain decimals, as awk reads them.
        data = "".join(f"{pair(0, 89, 2)} {pair(-2, 15, 3)}\n" for _ in range(5000)).encode()
        cosine = subprocess.run(["awk", "BEGIN { print cos(0) }"], capture_output=True)
        if cosine.stdout != b"1\n":  # Debian's busybox awk is built without its mathematics
            self.skipTest(f"this awk has no cosine: {cosine.stderr.decode().strip()}")
        awk = subprocess.run(["awk", script], input=data, capture_output=True, check=True)
        table = run(["--table"], data)
        ours = b"".join(row.split(b"\t", 1)[1] + b"\n" for row in table.stdout.splitlines()[1:])
        self.assertEqual(ours, awk.stdout)


def night(n=40, seed=21):
    """A night of n named stars as an observer logs them: names with blanks, a comma and a
    semicolon among them; zenith angles from 5 to 75 degrees, fainter lower in the sky."""
    rng = random.Random(seed)
    names = ["Alpha Lyr", "51 Peg", "NGC 6705 star 12", "Smith, J", "Mira; var", "HD 100546"]
    stars = []
    for i in range(n):
        name = names[i] if i < len(names) else f"{rng.choice(['HD', 'BD', 'Star'])} {rng.randrange(1, 99999)}"
        z1 = rng.uniform(5, 40)
        z2 = z1 + rng.uniform(5, 35)
        m1 = rng.uniform(-1, 12)
        m2 = m1 + rng.uniform(0.05, 0.6)
        stars.append((name, f"{z1:.2f}", f"{z2:.{rng.randrange(1, 4)}f}", f"{m1:.3f}", f"{m2:.2f}"))
    return stars


def quoted(field, separator):
    return f'"{field}"' if separator in field or '"' in field else field


def night_forms(stars):
    """The night as a typed file and as three spreadsheet exports."""
    header = ["star", "alpha1", "alpha2", "m1", "m2"]
    return {
        # A typed name whose last word is a number is quoted, or it could be one of the numbers.
        "blank": ("# 2026-12-23, visual estimates\n" + "".join(
            " ".join([f'"{s[0]}"' if s[0].split()[-1].isdigit() else s[0]] + list(s[1:])) + "\n"
            for s in stars)).encode(),
        "tab": "".join("\t".join(r) + "\n" for r in [header] + stars).encode(),
        "comma": "".join(",".join(quoted(f, ",") for f in r) + "\r\n"
                         for r in [header] + stars).encode(),
        # As a spreadsheet in a German or French locale saves it.
        "semicolon": b"\xef\xbb\xbf" + "".join(
            ";".join([quoted(r[0], ";")] + [f.replace(".", ",") for f in r[1:]]) + "\r\n"
            for r in [header] + stars).encode(),
    }


class Spreadsheets(Folder):
    def test_one_night_in_each_form_gives_the_same_rows(self):
        stars = night()
        figures = dialogue_figures([s[1:] for s in stars])
        want = HEADER.decode() + "".join(
            "\t".join([s[0]] + f) + "\n" for s, f in zip(stars, figures))
        for form, data in night_forms(stars).items():
            self.write(f"night.{form}", data)
            with self.subTest(form):
                result = self.run_here(["--table", f"night.{form}"])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(len(result.stdout.splitlines()), 41)
                self.assertEqual(result.stdout.decode(), want)
        # The whole night in one run, standard input among the files, each file on its own.
        forms = night_forms(stars)
        result = self.run_here(["--table", "night.tab", "-", "night.semicolon"], forms["comma"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.decode(), want + 2 * want[len(HEADER):])

    def read_decimal_comma(self, path):
        """The rows of a decimal-comma table as a spreadsheet program reads them."""
        # pandas as a user has it: Debian's, which serves the system's interpreter, when the
        # one running the tests has none of its own.
        script = ("import json, sys, pandas\n"
                  "frame = pandas.read_csv(sys.argv[1], sep=';', decimal=',', keep_default_na=False)\n"
                  "assert all(str(t).startswith('float') for t in frame.dtypes[1:]), frame.dtypes\n"
                  "print(json.dumps([[r[0]] + [float(x) for x in r[1:]] for r in frame.itertuples(index=False)]))\n")
        for python in sys.executable, "/usr/bin/python3":
            found = subprocess.run([python, "-c", "import pandas"], capture_output=True)
            if found.returncode == 0:
                read = subprocess.run([python, "-c", script, path], capture_output=True, check=True)
                return json.loads(read.stdout)
        import csv
        with open(path, newline="") as f:
            rows = list(csv.reader(f, delimiter=";"))
        self.assertEqual(rows[0], CSV_HEADER.decode().strip().split(","))
        for row in rows[1:]:
            for field in row[1:]:
                self.assertRegex(field, r"^-?\d+,\d{6}$")  # a number to a decimal-comma reader
        return [[row[0]] + [float(x.replace(",", ".")) for x in row[1:]] for row in rows[1:]]

    def test_decimal_comma_output_gives_the_numbers_of_csv(self):
        import csv
        import io
        stars = night()
        self.write("night.tab", night_forms(stars)["tab"])
        plain = self.run_here(["--csv", "night.tab"])
        comma = self.run_here(["--csv", "--decimal-comma", "night.tab"])
        for result in plain, comma:
            self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.write("comma.csv", comma.stdout)
        ours = self.read_decimal_comma(os.path.join(self.dir, "comma.csv"))
        rows = list(csv.reader(io.StringIO(plain.stdout.decode())))[1:]
        self.assertEqual(ours, [[r[0]] + [float(x) for x in r[1:]] for r in rows])
        self.assertEqual([r[0] for r in ours], [s[0] for s in stars])
        # The same digits, only the marks changed; a name holding ';' is quoted.
        self.assertIn(b'\n"Mira; var";', comma.stdout)
        self.assertIn(b"\n\"Smith, J\",", plain.stdout)
        self.assertIn(b"\nSmith, J;", comma.stdout)
        for p, c in zip(plain.stdout.splitlines()[1:], comma.stdout.splitlines()[1:]):
            self.assertEqual(c.split(b";")[-9:], [x.replace(b".", b",") for x in p.split(b",")[-9:]])
        # Read again, the decimal-comma table gives the same rows.
        again = self.run_here(["--csv", "comma.csv"])
        self.assertEqual((again.returncode, again.stderr), (0, b""))
        self.assertEqual(again.stdout, plain.stdout)

    def test_a_table_read_again_gives_the_same_rows(self):
        self.write("night.txt", night_forms(night())["blank"])
        table = self.run_here(["--table", "night.txt"])
        self.write("table.tsv", table.stdout)
        again = self.run_here(["--table", "table.tsv"])
        self.assertEqual((again.returncode, again.stderr), (0, b""))
        self.assertEqual(again.stdout, table.stdout)

    def test_separator_set_outright(self):
        self.write("obs.txt", b"C\t30\t60\t5\t5.3\nA;B 30 60 5 5.3\n")
        result = self.run_here(["--table", "--separator=blank", "obs.txt"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual([r.split(b"\t")[0] for r in result.stdout.splitlines()],
                         [b"name", b"C", b"A;B"])
        result = self.run_here(["--table", "--separator=tab", "obs.txt"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         'zenicorr: obs.txt:2: 0 fields after the name "A;B 30 60 5 5.3"' + NEEDED +
                         " (the file's separator is a tab, set by --separator)\n")

    def test_option_errors(self):
        for args, message in [
                (["--table", "--separator=pipe"],
                 "zenicorr: --separator=pipe: no such separator: tab, semicolon, comma or blank\n"),
                (["--table", "--decimal-comma"], "zenicorr: --decimal-comma: only with --csv (usage: "
                 "zenicorr --table | --csv [OPTION]... [--] [FILE]...)\n")]:
            with self.subTest(args=args):
                result = run(args, OBSERVATIONS)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr.decode(), message)


# Lines whose figures cannot describe the sky, and the warning each gives.
SKY_LINES = [
    ("good 30 60 5 5.3", None),
    ("horizon 90 60 5 5.3", "alpha1 = 90.000000 degrees is at the horizon, where the secant is no "
                            "air mass (altitudes given as zenith angles? then --altitude)"),
    ("below 30 95 5 5.3", "alpha2 = 95.000000 degrees is below the horizon (a zenith angle above "
                          "it is under 90)"),
    ("negative -5 60 5 5.3", "alpha1 = -5.000000 degrees is beyond the zenith (a zenith angle is "
                             "at least 0: a sign typed by mistake?)"),
    ("equal 30 30 5 5.3", "alpha1 and alpha2 have one secant, 1.154700: no line can be drawn "
                          "through two magnitudes at one air mass, and B.C., m0 and m_bol are inf "
                          "or nan"),
    # Altitudes 60 and 30 given as zenith angles: the star brighter lower in the sky.
    ("altitudes 60 30 5 5.3", "B.C. = 0.354905 is positive: the star is brighter lower in the sky "
                              "(altitudes given as zenith angles? then --altitude; or m1 and m2 "
                              "swapped?)"),
    ("swapped 30 60 5.3 5", "B.C. = 0.354905 is positive: the star is brighter lower in the sky "
                            "(altitudes given as zenith angles? then --altitude; or m1 and m2 "
                            "swapped?)"),
    ("good 10 50 6.2 6.5", None),
]


class Warnings(Folder):
    def test_each_warning_with_its_line_the_row_and_status_0_or_with_strict_an_error(self):
        self.write("sky.txt", "".join(line + "\n" for line, _ in SKY_LINES).encode())
        plain = self.run_here(["--table", "sky.txt"])
        self.assertEqual(plain.returncode, 0)
        self.assertEqual(plain.stderr.decode(), "".join(
            f"zenicorr: sky.txt:{n}: warning: {w}\n" for n, (_, w) in enumerate(SKY_LINES, 1) if w))
        self.assertEqual([r.split(b"\t")[0].decode() for r in plain.stdout.splitlines()[1:]],
                         [line.split()[0] for line, _ in SKY_LINES])
        strict = self.run_here(["--csv", "--strict", "sky.txt"])
        self.assertEqual(strict.returncode, 1)
        self.assertEqual(strict.stderr.decode(), "".join(
            f"zenicorr: sky.txt:{n}: {w}\n" for n, (_, w) in enumerate(SKY_LINES, 1) if w))
        self.assertEqual(strict.stdout.decode(),
                         CSV_HEADER.decode() + f"good,{FIGURES['30 60 5 5.3']}\n".replace("\t", ",")
                         + f"good,{FIGURES['10 50 6.2 6.5']}\n".replace("\t", ","))

    def test_a_screenful_of_warnings_a_file_and_the_count_of_the_rest(self):
        data = b"A 30 60 5 5.3\n" + b"B 60 30 5 5.3\n" * 25
        for args, stdin in [(["--table", "a.txt", "-"], data), (["--table", "-", "a.txt"], data)]:
            self.write("a.txt", data)
            result = self.run_here(args, stdin)
            self.assertEqual(result.returncode, 0)
            messages = result.stderr.decode().splitlines()
            self.assertEqual(len(messages), 42)
            self.assertEqual(len(result.stdout.splitlines()), 53)
            for source, first in [(args[1], 0), (args[2], 21)]:
                source = "standard input" if source == "-" else source
                self.assertEqual([m.split(": ")[1] for m in messages[first:first + 20]],
                                 [f"{source}:{n}" for n in range(2, 22)])
                self.assertEqual(messages[first + 20], f"zenicorr: {source}: warning: 5 more lines "
                                 "whose figures cannot describe the sky (--strict names each)")
        strict = self.run_here(["--table", "--strict", "a.txt"])
        self.assertEqual(strict.returncode, 1)
        self.assertEqual(len(strict.stderr.splitlines()), 25)
        self.assertEqual(len(strict.stdout.splitlines()), 2)

    def test_altitudes(self):
        # Altitudes as an observing log records them; the zenith angles 90 - h written out as
        # the nearest decimals of the doubles that subtraction gives.
        rng = random.Random(5)
        alts = [(f"S{i}", f"{rng.uniform(20, 85):.2f}", f"{rng.uniform(20, 85):.1f}",
                 f"{rng.uniform(0, 10):.2f}", f"{rng.uniform(0, 10):.2f}") for i in range(200)]
        zeniths = [(s, repr(90 - float(h1)), repr(90 - float(h2)), m1, m2)
                   for s, h1, h2, m1, m2 in alts]
        self.write("alt.txt", "".join(" ".join(a) + "\n" for a in alts).encode())
        self.write("zenith.txt", "".join(" ".join(z) + "\n" for z in zeniths).encode())
        by_altitude = self.run_here(["--table", "--altitude", "alt.txt"])
        by_zenith = self.run_here(["--table", "zenith.txt"])
        self.assertEqual(by_altitude.returncode, 0)
        self.assertEqual(by_altitude.stdout, by_zenith.stdout)
        # The warnings are those of the zenith angles, but for their likely cause.
        self.assertEqual(by_altitude.stderr.replace(b"alt.txt", b"zenith.txt").replace(
            b"zenith angles given as altitudes? then leave out --altitude",
            b"altitudes given as zenith angles? then --altitude"), by_zenith.stderr)
        self.assertIn(b"warning: B.C. = ", by_zenith.stderr)
        # The first line in altitudes: alpha1 and alpha2 show the zenith angles used.
        row = by_altitude.stdout.splitlines()[1].split(b"\t")
        self.assertEqual(row[1], f"{90 - float(alts[0][1]):.6f}".encode())
        # Altitudes out of the sky.
        self.write("out.txt", b"low 0 30 5 5.3\nunder -5 30 5 5.3\nover 95 30 5 5.3\n")
        result = self.run_here(["--table", "--altitude", "out.txt"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(),
                         "zenicorr: out.txt:1: warning: the altitude alpha1 = 0.000000 degrees is "
                         "at the horizon, where the secant is no air mass\n"
                         "zenicorr: out.txt:2: warning: the altitude alpha1 = -5.000000 degrees is "
                         "below the horizon (an altitude above it is more than 0)\n"
                         "zenicorr: out.txt:3: warning: the altitude alpha1 = 95.000000 degrees is "
                         "beyond the zenith (an altitude is at most 90)\n")
        self.assertEqual([r.split(b"\t")[1] for r in result.stdout.splitlines()[1:]],
                         [b"90.000000", b"95.000000", b"-5.000000"])


@unittest.skipIf(WINDOWS or WASM or not os.access("/usr/bin/time", os.X_OK),
                 "needs GNU time, and the program's own process")
class Memory(unittest.TestCase):
    def test_does_not_grow_with_the_lines(self):
        def peak(lines):
            data = b"HD100000 30.58 41.44 4.778 4.803\n" * lines
            result = subprocess.run(["/usr/bin/time", "-f", "%M"] + PROGRAM + ["--table"],
                                    input=data, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, check=True, timeout=120)
            return int(result.stderr.split()[-1])  # KiB
        self.assertLess(peak(1000000) - peak(1000), 1024)



def run_in_pieces(args, pieces, pause):
    """Runs zenicorr with `pieces` written to its standard input one at a time, `pause`
    seconds apart, as a pipe fed by a slow writer gives them."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(PROGRAM + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=err)
        def feed():
            with proc.stdin:
                for i, piece in enumerate(pieces):
                    if i:
                        time.sleep(pause)
                    proc.stdin.write(piece)
                    proc.stdin.flush()
        feeder = threading.Thread(target=feed)
        feeder.start()
        with proc.stdout:
            out = proc.stdout.read()
        feeder.join()
        status = proc.wait(timeout=120)
        err.seek(0)
        return status, out, err.read()


def reduced(name, alpha1, alpha2, m1, m2):
    """The table's row for an observation, from the manual's formulas in Python's doubles: the
    same operations in the same order, so the same bits, printed as C's %f prints them."""
    f = 3.14159 / 180
    a1, a2, m1, m2 = (float(v) for v in (alpha1, alpha2, m1, m2))
    s1, s2 = 1 / math.cos(f * a1), 1 / math.cos(f * a2)
    bc = (m2 - m1) / (s1 - s2)
    m0 = (s1 - 1) * bc + m1
    return "\t".join([name] + ["%f" % v for v in (a1, a2, m1, m2, s1, s2, bc, m0, m0 + bc)])


HORIZON = ("alpha1 = 90.000000 degrees is at the horizon, where the secant is no air mass "
           "(altitudes given as zenith angles? then --altitude)")
POSITIVE = ("B.C. = 0.300001 is positive: the star is brighter lower in the sky (altitudes given "
            "as zenith angles? then --altitude; or m1 and m2 swapped?)")
# Inputs that faults once let through, each with the whole output the program must give: its
# id, the arguments, standard input, the rows (reduced above) or None for the header alone,
# standard error, and the status.
HOSTILE = [
    # A name's bytes that are not UTF-8 are shown escaped: overlong leads, C0 and C1, F0 80..8F,
    # and leads past the last code point, F5 and up.
    ("RC01", ["--table"], b"\xc0\x80 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xc0\\x80"' + NEEDED, 1),
    ("RC01b", ["--table"], b"\xc1\xbf 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xc1\\xbf"' + NEEDED, 1),
    ("RC04", ["--table"], b"\xf0\x80\x80\x80 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xf0\\x80\\x80\\x80"' + NEEDED, 1),
    ("RC04b", ["--table"], b"\xf0\x8f\xbf\xbf 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xf0\\x8f\\xbf\\xbf"' + NEEDED, 1),
    ("RC06", ["--table"], b"\xf5\x80\x80\x80 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xf5\\x80\\x80\\x80"' + NEEDED, 1),
    ("RC06b", ["--table"], b"\xf7\xbf\xbf\xbf 1 2 3\n", None,
     'standard input:1: 3 fields after the name "\\xf7\\xbf\\xbf\\xbf"' + NEEDED, 1),
    # A valid name of four bytes beside them, shown as it is.
    ("RC04c", ["--table"], "\U00010348 1 2 3\n".encode(), None,
     'standard input:1: 3 fields after the name "\U00010348"' + NEEDED, 1),
    # A tab is the separator of a line that holds one, whatever else it holds.
    ("RC17", ["--table"], b"a;b\t30\t60\t5\t5.3\n", [("a;b", "30", "60", "5", "5.3")], "", 0),
    # A doubled quote inside a quoted name is a quote of the name.
    ("RC19", ["--table"], b'"a"",b,c" 30 60 5 5.3\n', [('a",b,c', "30", "60", "5", "5.3")], "",
     0),
    # A tab in a white-space file is white space: no note of the file's separator.
    ("RC22", ["--table"], b"30 60 5 5.3\na\tb\n", [("", "30", "60", "5", "5.3")],
     # (a tab within a typed name is a blank, as two blanks are one)
     'standard input:2: 0 fields after the name "a b"' + NEEDED, 1),
    # A word that starts with a point is a number, or a bad one.
    ("RC40", ["--table"], b"star .5x 60 5 5.3\n", None,
     'standard input:1: field 2 (".5x") is not a number', 1),
    # A quoted number alone is a name only where the line has the fields for it.
    ("RC51", ["--table"], b'"1" 2 30 60 5 5.3\n', None,
     "standard input:1: 6 fields" + NEEDED + ", after an optional name that is not a number"
     ' (a name that is a number alone is quoted: "\\"1\\" 2")', 1),
    # The header's four columns all found before the line is read: m1 is the last.
    ("RC61", ["--table"], b"m2 alpha1 alpha2 m1\nx y 60 5\n", None,
     'standard input:2: field 1 ("x") is not a number', 1),
    # A record left open by a quote goes on from where it was, not read again from its start.
    ("RC63", ["--table"], b'30 60 5 5.3\nx " a\nb\nc " 30 60 5 5.3\n',
     [("", "30", "60", "5", "5.3"), ('"x "" a\nb\nc """', "30", "60", "5", "5.3")], "", 0),
    # A record of two lines is numbered by its first.
    ("RH04", ["--table"], b'"a\nb" 90 60 5 5.3\n', [('"a\nb"', "90", "60", "5", "5.3")],
     "standard input:1: warning: " + HORIZON, 0),
    ("RW20", ["--table"], b'"a\nb",30,60,5,5.3\nx;1;2\n', [('"a\nb"', "30", "60", "5", "5.3")],
     'standard input:3: 0 fields after the name "x;1;2"' + NEEDED +
     SEPARATOR_NOTE.format("a comma", 1), 1),
    # A screenful of warnings, and no note of those left when none are.
    ("RW04", ["--table"], b"90 60 5 5.3\n" * 20, [("", "90", "60", "5", "5.3")] * 20,
     "".join(f"standard input:{n}: warning: {HORIZON}\n" for n in range(1, 21)).rstrip("\n"), 0),
    # An altitude is checked as the zenith angle it gives.
    ("TB12", ["--table", "--altitude"], b"0 30 5.3 5\n", [("", "90", "60", "5.3", "5")],
     "standard input:1: warning: the altitude alpha1 = 0.000000 degrees is at the horizon, "
     "where the secant is no air mass", 0),
    ("TB13", ["--csv", "--bogus"], b"", False,
     "--bogus: no such option of --csv (usage: zenicorr --table | --csv [OPTION]... [--] "
     "[FILE]...)", 2),
    # The zenith is in the sky; the horizon and the far side of the zenith are not.
    ("SK01", ["--table"], b"0 60 5.3 5\n", [("", "0", "60", "5.3", "5")],
     "standard input:1: warning: " + POSITIVE, 0),
    ("SK13", ["--table"], b"90 60 5.3 5\n", [("", "90", "60", "5.3", "5")],
     "standard input:1: warning: " + HORIZON, 0),
    ("SK15", ["--table"], b"30 -10 5.3 5\n", [("", "30", "-10", "5.3", "5")],
     "standard input:1: warning: alpha2 = -10.000000 degrees is beyond the zenith (a zenith "
     "angle is at least 0: a sign typed by mistake?)", 0),
    # Equal magnitudes: a B.C. of -0, no doubt about the sky.
    ("SK14", ["--table", "--strict"], b"30 60 5 5\n", [("", "30", "60", "5", "5")], "", 0),
    # A colon is not a digit, in the short path of a plain decimal.
    ("P09", ["--table"], b"3: 60 5 5.3\n", None,
     'standard input:1: 3 fields after the name "3:"' + NEEDED, 1),
    ("P09b", ["--table"], b"30 6: 5 5.3\n", None,
     'standard input:1: field 2 ("6:") is not a number', 1),
    # A decimal whose bits past the quotient's are not all zero rounds up: 2^54 + 3 is
    # 2^54 + 4 in a double, not 2^54.
    ("DC03", ["--table"], b"18014398509481987 60 5 5.3\n",
     [("", "18014398509481987", "60", "5", "5.3")],
     "standard input:1: warning: alpha1 = 18014398509481988.000000 degrees is below the horizon "
     "(a zenith angle above it is under 90)", 0),
]


class Boundaries(Folder):
    """Where a line, a read, a file or a character ends."""

    def test_after_a_line_too_long_the_next_is_no_header(self):
        # The line too long was the first: the one after it is read as an observation.
        result = run(["--table"], b"x" * 70000 + b"\nname alpha1 alpha2 m1 m2\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "zenicorr: standard input:1: a line of more than 65536 bytes\n"
                         'zenicorr: standard input:2: field 2 ("alpha1") is not a number\n')
        self.assertEqual(result.stdout, HEADER)

    def test_the_longest_line_whose_line_feed_comes_in_a_later_read(self):
        # 65,536 bytes and the CR of its CR LF are in; the LF is still to come.
        line = b"A 30 60 5 5.3".ljust(65536) + b"\r"
        status, out, err = run_in_pieces(["--table"], [line, b"\nB 30 60 5 5.3\n"], 0.5)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual([row.split(b"\t")[0] for row in out.splitlines()],
                         [b"name", b"A", b"B"])

    def test_a_byte_order_mark_split_across_reads(self):
        for mark in [b"\xef\xbb\xbf", b"\xff\xfe"]:
            rest = "30 60 5 5.3\n".encode("utf-16-le") if mark == b"\xff\xfe" else b"30 60 5 5.3\n"
            with self.subTest(mark=mark):
                status, out, err = run_in_pieces(["--table"], [mark[:1], mark[1:] + rest], 0.7)
                self.assertEqual((status, err), (0, b""))
                self.assertEqual(out, HEADER + ROWS.split(b"\n")[1] + b"\n")

    def test_a_utf16_line_too_long_in_characters_of_three_bytes(self):
        # 50,000 characters of two bytes in UTF-16, three in UTF-8: longer than a line may be
        # only once decoded, where the decoder nears the end of its room.
        data = b"\xff\xfe" + ("\u20ac" * 50000 + "\nB 30 60 5 5.3\n").encode("utf-16-le")
        self.write("long.txt", data)
        # A file is read in pieces of its own size, a pipe in those of the pipe's.
        for source, args, stdin in [("long.txt", ["long.txt"], b""),
                                    ("standard input", [], data)]:
            with self.subTest(source):
                result = self.run_here(["--table"] + args, stdin)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f"zenicorr: {source}:1: a line of more than 65536 bytes\n")
                self.assertEqual([row.split(b"\t")[0] for row in result.stdout.splitlines()],
                                 [b"name", b"B"])

    @unittest.skipIf(WINDOWS, "sets the limits of a Linux process")
    def test_each_file_is_closed_once_read(self):
        names = [f"f{i}" for i in range(300)]
        for name in names:
            self.write(name, b"30 60 5 5.3\n")
        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (128, 128))
        result = program.run(b"", ["--table"] + names, timeout=120, cwd=self.dir,
                             preexec_fn=few_descriptors)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, HEADER + (ROWS.split(b"\n")[1] + b"\n") * len(names))


class Hostile(unittest.TestCase):
    """The listed hostile inputs: each output whole, byte for byte."""

    def test_each_gives_its_whole_output(self):
        for case, args, data, rows, errors, status in HOSTILE:
            with self.subTest(case):
                if case == "DC03" and WINDOWS:
                    continue  # the cosine of a huge angle is Windows's own
                result = run(args, data)
                header = CSV_HEADER if "--csv" in args else HEADER
                out = b"" if rows is False else header + "".join(
                    reduced(*row) + "\n" for row in rows or []).encode()
                self.assertEqual(result.stdout, out)
                err = "".join(f"zenicorr: {line}\n" for line in errors.split("\n") if errors)
                self.assertEqual(result.stderr.decode(errors="surrogateescape"), err)
                self.assertEqual(result.returncode, status)


if __name__ == "__main__":
    program.main()
