"""End-to-end behaviour of the table mode: where it reads from, what it reports and with which
status, write errors, and the same figures as the dialogue (and as awk) for the same
observations.

Usage: table_test.py [EMULATOR] PATH/TO/zenicorr
"""
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
# WASM matters here because a WebAssembly module's cosine is its own C library's, not the one
# awk calls.
from program import PROGRAM, WASM, WINDOWS  # noqa: E402
import program  # noqa: E402
from texts import BANNER  # noqa: E402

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
LINE_CASES = [
    ("30 60 5 5.3", ("", "30 60 5 5.3")),
    ("HD100546 10 50 6.2 6.5", ("HD100546", "10 50 6.2 6.5")),
    ("\t 30.0  6e1\t+5 5.30 ", ("", "30 60 5 5.3")),
    ("\"Alpha Cen\" 1e1 50. 62e-1 .65e1", ("Alpha Cen", "10 50 6.2 6.5")),
    ("zenith,0,60,5,5.3", ("zenith", "0 60 5 5.3")),
    ("\"Smith, J\" , +0.0 , 60 , 5 , 5.3", ("Smith, J", "0 60 5 5.3")),
    (",30,60,5,5.3", ("", "30 60 5 5.3")),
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
    ("30 60 5", "3 fields, where 4 numbers are needed: alpha1 alpha2 m1 m2, after an optional "
                "name that is not a number"),
    ("30 60 5 5.3 7", "5 fields, where 4 numbers are needed: alpha1 alpha2 m1 m2, after an "
                      "optional name that is not a number"),
    ("HD4,30,60,5", '3 fields after the name "HD4", where 4 numbers are needed: alpha1 alpha2 m1 m2'),
    ("\"HD5 30 60 5 5.3", "field 1: a quote is not closed"),
    ("10 50 6.2 6.5", ("", "10 50 6.2 6.5")),
]


class LineCases(Folder):
    """The table of line cases in one file, through each way a file can come."""

    def expected(self, source):
        rows, messages = [HEADER.decode()], []
        for number, (_, want) in enumerate(LINE_CASES, 1):
            if isinstance(want, tuple):
                rows.append(f"{want[0]}\t{FIGURES[want[1]]}\n")
            elif want:
                messages.append(f"zenicorr: {source}:{number}: {want}\n")
        return "".join(rows).encode(), "".join(messages).encode()

    def test_each_line_gives_its_row_or_its_message(self):
        text = "".join(line + "\n" for line, _ in LINE_CASES)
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
                with self.subTest(encoding=name, read_from=how):
                    result = self.run_here(["--table"] + args, stdin)
                    rows, messages = self.expected(source)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(), messages.decode())
                    self.assertEqual(result.stdout.decode(), rows.decode())


class Arguments(unittest.TestCase):
    def test_help_and_version_name_the_mode(self):
        self.assertIn(b"\n       zenicorr --table | --csv [--] [FILE]...\n", run(["--help"]).stdout)
        self.assertIn(b"\nTable mode: zenicorr --table | --csv [FILE]...", run(["--version"]).stdout)

    def test_only_a_first_argument_starts_the_mode(self):
        # A file dropped on the program still starts the dialogue, whatever follows it.
        result = run(["obs.txt", "--table"], b"30 60 5 5.3 0\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(BANNER.encode()))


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


class SameFigures(unittest.TestCase):
    def test_as_the_dialogue_prints_them(self):
        obs = observations(3000, 7)
        table = run(["--table"], "".join(" ".join(o) + "\n" for o in obs).encode())
        self.assertEqual((table.returncode, table.stderr), (0, b""))
        rows = [r.split("\t")[1:] for r in table.stdout.decode().splitlines()[1:]]
        batch = "".join(" ".join(o) + "\n1\n" for o in obs[:-1]) + " ".join(obs[-1]) + "\n0\n"
        dialogue = run([], batch.encode()).stdout.decode()
        pattern = re.compile(
            rf"m1 = {FIXED}, alpha1 = {FIXED} degrees, alpha1 = {FIXED} radians\n"
            rf"m2 = {FIXED}, alpha2 = {FIXED} degrees, alpha2 = {FIXED} radians\n\n"
            rf"cos\(alpha1\) = {FIXED}, sec\(alpha1\)= {FIXED} \.\n"
            rf"cos\(alpha2\) = {FIXED}, sec\(alpha2\)= {FIXED} \.\n\n"
            rf"B\.C\. = {FIXED}, m0 = {FIXED}, m_bol = {FIXED}\.\n")
        passes = pattern.findall(dialogue)
        self.assertEqual(len(passes), len(obs))
        self.assertEqual(len(rows), len(obs))
        for o, row, p in zip(obs, rows, passes):
            m1, alpha1, _, m2, alpha2, _, _, sec1, _, sec2, bc, m0, mbol = p
            self.assertEqual(row, [alpha1, alpha2, m1, m2, sec1, sec2, bc, m0, mbol], o)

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
