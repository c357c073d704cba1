"""The web page in a real browser: headless Chromium, driven through chromedriver, on file://
(and once from a static server on this machine).
The page must show the bytes that the reference program writes for the same input, and the
table that its table mode writes; it must load nothing. A screenshot of each pane, as a phone
shows it, is left in SHOTS.

Usage: page_test.py PAGE.html SHOTS REFERENCE... [-- CASES...]
where REFERENCE is the command that runs zenicorr (the module under node, or a native build).
"""
import base64
import http.server
import json
import os
import re
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "support"))
from texts import QUESTIONS  # noqa: E402

# unittest's own arguments (a class, a case, -k PATTERN) follow a `--` of their own.
ARGS, CASES = ((sys.argv[1:sys.argv.index("--")], sys.argv[sys.argv.index("--") + 1:])
               if "--" in sys.argv else (sys.argv[1:], []))
PAGE = pathlib.Path(ARGS[0]).resolve() if len(ARGS) > 2 else None
SHOTS = pathlib.Path(ARGS[1]) if len(ARGS) > 2 else None
REFERENCE = ARGS[2:]
LICENSE = pathlib.Path(__file__).resolve().parent.parent / "LICENSE"
PHONE = {"width": 412, "height": 915, "deviceScaleFactor": 2, "mobile": True}
DARK = {"features": [{"name": "prefers-color-scheme", "value": "dark"}]}  # at night
# Observations as a user pastes them: one line has a decimal comma.
# The table mode's columns, in the order it writes them.
PROGRAMS_COLUMNS = ["name", "alpha1", "alpha2", "m1", "m2", "sec1", "sec2", "B.C.", "m0", "m_bol"]
OBSERVATIONS = "HD100000 30 60 5 5.3\nHD100001 30 60 5 5,3\n# seen late\nHD100002 10 50 6.2 6.5\n"

browser = profile = None
seen_at_first_question = []


def reference(args, data):
    """What the reference program writes for `data` on standard input: (stdout, stderr)."""
    run = subprocess.run(REFERENCE + args, input=data, capture_output=True, timeout=60)
    return run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")


def waiting_after(lines):
    """What the program has written when it waits after `lines` typed in the dialogue: what it
    writes for them as a whole input, but the line end that it writes at the input's end."""
    out = reference([], b"".join(l + b"\n" for l in lines))[0]
    assert out.endswith("\n")
    return out[:-1]


def reference_bytes(args, data):
    return subprocess.run(REFERENCE + args, input=data, capture_output=True, timeout=60).stdout


def chromium():
    """Headless Chromium driven through chromedriver, on a profile of its own: (driver, profile)."""
    profile = tempfile.mkdtemp(prefix="zenicorr-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}"]:
        options.add_argument(flag)
    # The sandbox needs user namespaces that root may not create in a container.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or
                                              "/usr/bin/chromedriver"), options=options)
    return driver, profile


def setUpModule():
    global browser, profile
    browser, profile = chromium()
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)
    # Registered before any page script runs, so that a refusal while loading is seen too.
    # Each test starts from a page with no work kept, but one that loads it again after "#keep".
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        if (!location.hash.startsWith("#keep")) localStorage.removeItem("zenicorr-work");
        window.refused = [];
        document.addEventListener("securitypolicyviolation",
            (e) => window.refused.push(e.violatedDirective + " " + e.blockedURI));"""})


def tearDownModule():
    if browser:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if seen_at_first_question:
        times = sorted(seen_at_first_question)
        print(f"first question shown {times[len(times) // 2]:.1f} ms after the page was "
              f"opened (median of {len(times)} loads; {times[0]:.1f} to {times[-1]:.1f})",
              file=sys.stderr)


class Page(unittest.TestCase):
    def setUp(self):
        for log in ("performance", "browser"):  # what earlier tests did is not this one's
            browser.get_log(log)
        self.load()

    def url(self):
        return PAGE.as_uri()

    def load(self):
        browser.get(self.url())
        self.wait_for(lambda: browser.execute_script(
            "return performance.getEntriesByName('first-question').length"))
        seen_at_first_question.append(browser.execute_script(
            "return performance.getEntriesByName('first-question')[0].startTime"))

    def wait_for(self, condition, seconds=10):
        deadline = time.monotonic() + seconds
        while not (value := condition()):
            if time.monotonic() > deadline:
                self.fail(f"waited {seconds} s in vain for {condition}")
            time.sleep(0.02)
        return value

    def element(self, id):
        return browser.find_element(By.ID, id)

    def screen(self):
        """The console as (kind, text) pieces: "out" for the program's, "typed" for echoes."""
        return browser.execute_script("""
            return Array.from(document.querySelectorAll("#screen pre.text"),
                              (pre) => Array.from(pre.childNodes)).flat()
                .filter((n) => n.nodeType === Node.TEXT_NODE || n.className === "typed")
                .map((n) => [n.nodeType === Node.TEXT_NODE ? "out" : n.className, n.textContent]);""")

    def log(self):
        """The text of the log, the program's and the typed lines, without the results cards."""
        return "".join(t for _, t in self.screen())

    def type_lines(self, *lines):
        for text in lines:
            before = len(self.screen())
            self.element("line").send_keys(text, Keys.ENTER)
            # The echo comes at once; the run after it is over when the log is no longer busy.
            self.wait_for(lambda: len(self.screen()) > before and
                          self.element("screen").get_attribute("aria-busy") == "false")

    def shot(self, name, element=None):
        SHOTS.mkdir(parents=True, exist_ok=True)
        path = str(SHOTS / f"zenicorr-{name}.png")
        if element and element.rect["width"] >= 1 and element.rect["height"] >= 1:
            element.screenshot(path)
        else:
            browser.save_screenshot(path)


def contrast(a, b):
    """The contrast ratio of two sRGB colours, as WCAG 2 defines it."""
    def luminance(rgb):
        c = [v / 255 for v in rgb]
        c = [v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 for v in c]
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
    hi, lo = sorted([luminance(a), luminance(b)], reverse=True)
    return (hi + 0.05) / (lo + 0.05)


def page_messages(err, label):
    """The program's messages as a pane shows them: the lines named in the text they are of."""
    shown = []
    for m in err.splitlines():
        at = re.match(r"zenicorr: standard input:(\d+): (.*)", m)
        shown.append(f"{label}, line {at[1]}: {at[2]}" if at else
                     label + ": " + re.sub(r"^zenicorr: (standard input: )?", "", m))
    return shown


def plot_geometry(svg):
    """From a plot drawn by the page: its scales, as the drawing says it was made, the centres of
    its points, the ends of its line and the places of its two marks, in SVG units."""
    return browser.execute_script("""
        const svg = arguments[0];
        const number = (e, a) => parseFloat(e.getAttribute(a));
        const line = svg.querySelector("line.fit");
        return {
            xMax: number(svg, "data-x-max"), top: number(svg, "data-m-top"),
            bottom: number(svg, "data-m-bottom"), box: svg.getAttribute("viewBox"),
            points: Array.from(svg.querySelectorAll("circle.point"), (c) => [number(c, "cx"), number(c, "cy")]),
            line: [number(line, "x1"), number(line, "y1"), number(line, "x2"), number(line, "y2")],
            marks: Array.from(svg.querySelectorAll("rect.mark"),
                              (r) => [number(r, "x") + 4, number(r, "y") + 4]),
            labels: Array.from(svg.querySelectorAll(".mark-label"), (t) => t.textContent),
            alternative: svg.querySelector("desc").textContent,
        };""", svg)


class Plotted(Page):
    # The drawing's frame: SVG units, as the page draws it.
    # The drawing is as many units wide as the pixels it is shown on, within these; its height
    # follows, in proportion, within those.
    NARROWEST, WIDEST, LOWEST, TALLEST = 300, 600, 240, 340
    LEFT, RIGHT, TOP, BOTTOM = 70, 20, 18, 46
    STRIP = 110  # below it, the residuals' strip, where there are residuals

    def frame(self, box):
        """The drawing's width and height (the plot's, the strip left out) from its viewBox."""
        _, _, width, height = map(float, box.split())
        self.assertTrue(self.NARROWEST <= width <= self.WIDEST, box)
        plot = round(max(self.LOWEST, min(self.TALLEST, width * self.TALLEST / self.WIDEST)))
        self.assertIn(height, [plot, plot + self.STRIP], box)
        return width, plot

    def check_plot(self, svg, points, bc, m0, mbol):
        """The plot shows `points` (X, m) and the line m = m_bol - B.C. X from X = 0 to the
        largest X, with m0 at X = 1 and m_bol at X = 0, brighter up; figures as printed."""
        g = plot_geometry(svg)
        width, height = self.frame(g["box"])
        x_max = max(x for x, _ in points)
        self.assertAlmostEqual(g["xMax"], x_max, places=9)
        self.assertLess(g["top"], min([m for _, m in points] + [m0, mbol]))
        self.assertGreater(g["bottom"], max([m for _, m in points] + [m0, mbol]))
        x = lambda X: self.LEFT + X / x_max * (width - self.LEFT - self.RIGHT)
        y = lambda m: self.TOP + (m - g["top"]) / (g["bottom"] - g["top"]) * (height - self.TOP - self.BOTTOM)
        for (cx, cy), (X, m) in zip(sorted(g["points"]), sorted(points)):
            self.assertAlmostEqual(cx, x(X), delta=0.01)
            self.assertAlmostEqual(cy, y(m), delta=0.01)
        self.assertEqual(len(g["points"]), len(points))
        for got, want in zip(g["line"], [x(0), y(mbol), x(x_max), y(mbol - bc * x_max)]):
            self.assertAlmostEqual(got, want, delta=0.01)
        self.assertAlmostEqual(g["marks"][0][1], y(mbol), delta=0.01)
        if x_max >= 1:
            self.assertAlmostEqual(g["marks"][1][0], x(1), delta=0.01)
            self.assertAlmostEqual(g["marks"][1][1], y(m0), delta=0.01)
        # Brighter up: the smaller magnitude is drawn higher.
        (_, m_a), (_, m_b) = points[0], points[1]
        cy = dict(zip(points, [p[1] for p in g["points"]]))
        self.assertEqual(cy[points[0]] < cy[points[1]], m_a < m_b)
        return g


class Console(Plotted):
    def test_first_example_shows_the_programs_bytes_with_each_answer_after_its_question(self):
        lines = ["30", "60", "5", "5.3", "0"]
        self.type_lines(*lines[:3])
        self.element("line").send_keys(lines[3])
        self.shot("console")  # the answer to m2 typed after its question, not yet sent
        self.type_lines("", lines[4])
        pieces = self.screen()
        expected, _ = reference([], "".join(l + "\n" for l in lines).encode())
        self.assertEqual("".join(t for kind, t in pieces if kind == "out"), expected)
        # A terminal echoes each line where it was typed: after the question it answers.
        screen, at = expected, 0
        for question, answer in zip(QUESTIONS, lines):
            at = screen.index(question, at) + len(question)
            screen = screen[:at] + answer + "\n" + screen[at:]
        self.assertEqual("".join(t for _, t in pieces), screen)
        self.assertEqual(self.log(), screen)
        self.assertTrue(self.element("ended").is_displayed())
        self.assertFalse(self.element("line").is_displayed())
        self.assertEqual(browser.switch_to.active_element, self.element("again"))
        self.assertFalse(self.element("failure").is_displayed())
        self.shot("console-end")

    def test_the_program_waits_only_where_it_has_no_word_left(self):
        for lines in [
                # Four numbers on one line answer four questions.
                ["30 60 5 5.3", "0"],
                # An answer that is no integer starts a new pass, whose first angle it is: the
                # dialogue has not ended.
                ["30 60 5 5.3", "y", "60", "5", "5.3", "2"],
                # A line with nothing on it answers nothing; a second pass after 1.
                ["", "30", "   ", "60 5", "5.3", "1", "10 50 6.2 6.5", "0"],
        ]:
            with self.subTest(lines=lines):
                self.load()
                for text in lines:
                    self.assertFalse(self.element("ended").is_displayed(), f"ended before {text!r}")
                    self.type_lines(text)
                self.assertTrue(self.element("ended").is_displayed())
                pieces = self.screen()
                expected, _ = reference([], "".join(l + "\n" for l in lines).encode())
                self.assertEqual("".join(t for kind, t in pieces if kind == "out"), expected)
                self.assertEqual([t for kind, t in pieces if kind == "typed"],
                                 [l + "\n" for l in lines])
                # Each line was typed after a question, or after a blank line typed before it.
                for (kind, text), (next_kind, _) in zip(pieces, pieces[1:]):
                    if next_kind == "typed":
                        self.assertTrue(text.endswith(tuple(QUESTIONS)) or
                                        (kind == "typed" and not text.strip()), text[-80:])

    def test_up_and_down_recall_earlier_lines(self):
        self.type_lines("30", "60")
        line = self.element("line")
        for key, shown in [(Keys.UP, "60"), (Keys.UP, "30"), (Keys.UP, "30"),
                           (Keys.DOWN, "60"), (Keys.DOWN, ""), (Keys.DOWN, ""), (Keys.UP, "60")]:
            line.send_keys(key)
            self.assertEqual(line.get_attribute("value"), shown, f"after {key!r}")
        # The recalled line is sent as if typed: m1 = 60.
        line.send_keys(Keys.ENTER)
        self.type_lines("5.3", "0")
        out = "".join(t for kind, t in self.screen() if kind == "out")
        self.assertEqual(out, reference([], b"30\n60\n60\n5.3\n0\n")[0])

    def test_start_again_after_the_closing_answer(self):
        self.type_lines("30 60 5 5.3", "0")
        self.element("again").click()
        self.wait_for(lambda: self.element("line").is_displayed())
        expected = reference([], b"30 60 5 5.3 0\n")[0]
        first = expected[:expected.index(QUESTIONS[0]) + len(QUESTIONS[0])]
        self.assertEqual(self.log(), first)
        self.assertFalse(self.element("ended").is_displayed())
        self.assertEqual(browser.switch_to.active_element, self.element("line"))
        self.type_lines("10 50 6.2 6.5", "0")
        out = "".join(t for kind, t in self.screen() if kind == "out")
        self.assertEqual(out, reference([], b"10 50 6.2 6.5 0\n")[0])

    def test_the_answer_field_is_labelled_with_its_question_and_asks_for_a_numeric_keyboard(self):
        line = self.element("line")
        self.assertEqual(line.get_attribute("inputmode"), "decimal")
        self.assertEqual(line.get_attribute("aria-label"), QUESTIONS[0].strip())
        self.type_lines("30")
        self.assertEqual(line.get_attribute("aria-label"), QUESTIONS[1].strip())
        self.assertEqual(self.element("screen").get_attribute("aria-live"), "polite")
        # The keys for what a decimal keyboard lacks: a minus sign, and letters and blanks.
        self.element("minus").click()
        line.send_keys("5")
        self.assertEqual(line.get_attribute("value"), "-5")
        self.element("letters").click()
        self.assertEqual(line.get_attribute("inputmode"), "text")
        self.element("send").click()
        self.wait_for(lambda: QUESTIONS[2].strip() == line.get_attribute("aria-label"))
        self.assertIn("-5\n", [t for kind, t in self.screen() if kind == "typed"])


class Results(Plotted):
    """What a pass's results card and plot show: the module's own figures."""

    def printed(self, lines):
        out = reference([], "".join(l + "\n" for l in lines).encode())[0]
        passes = []
        for block in out.split("REF: ")[:-1]:
            get = lambda pattern: re.findall(pattern, block)[-1]
            passes.append({
                "m1": get(r"m1 = (\S+),"), "m2": get(r"m2 = (\S+),"),
                "X1": get(r"sec\(alpha1\)= (\S+) "), "X2": get(r"sec\(alpha2\)= (\S+) "),
                "B.C.": get(r"B\.C\. = (\S+),"), "m0": get(r"m0 = (\S+),"), "m_bol": get(r"m_bol = (\S+)\.")})
        return passes

    def cards(self):
        return browser.execute_script("""
            return Array.from(document.querySelectorAll("#screen .card"), (card) => Object.fromEntries(
                Array.from(card.querySelectorAll("dl > div"),
                           (d) => [d.querySelector("dt").textContent, d.querySelector("dd").textContent])));""")

    def test_each_pass_has_a_card_of_the_modules_figures_and_a_copy_of_them(self):
        lines = ["30 60 5 5.3", "1", "10 50 6.2 6.5", "1", "0.5 89.5 3.1 7.9"]
        self.type_lines(*lines)
        printed = self.printed(lines + ["0"])
        self.assertEqual(self.cards(), [{k: p[k] for k in ["B.C.", "m0", "m_bol", "X1", "X2"]} for p in printed])
        # The log itself is the program's bytes and the lines typed, as before.
        self.assertEqual("".join(t for kind, t in self.screen() if kind == "out"),
                         waiting_after([l.encode() for l in lines]))
        # The copy button: one tab-separated line, B.C., m0, m_bol, X1, X2.
        browser.execute_script("""
            window.copied = [];
            navigator.clipboard.writeText = async (text) => { window.copied.push(text); };""")
        copies = browser.find_elements(By.CSS_SELECTOR, "#screen .card button.copy")
        copies[1].click()
        self.wait_for(lambda: browser.execute_script("return window.copied.length"))
        p = printed[1]
        self.assertEqual(browser.execute_script("return window.copied"),
                         ["\t".join(p[k] for k in ["B.C.", "m0", "m_bol", "X1", "X2"])])
        self.assertEqual(copies[1].text, "Copied")

    def test_each_pass_is_plotted_with_its_figures(self):
        for lines in [["30 60 5 5.3"], ["10 50 6.2 6.5"], ["0 80 7.25 7.1"]]:
            with self.subTest(lines=lines):
                self.load()
                self.type_lines(*lines)
                p = self.printed(lines + ["0"])[0]
                svg = browser.find_element(By.CSS_SELECTOR, "#screen .card svg")
                g = self.check_plot(svg, [(float(p["X1"]), float(p["m1"])), (float(p["X2"]), float(p["m2"]))],
                                    float(p["B.C."]), float(p["m0"]), float(p["m_bol"]))
                self.assertEqual(g["labels"], [f"m_bol = {p['m_bol']}", f"m0 = {p['m0']}"])
                self.assertIn(f"X = {p['X1']}, m = {p['m1']}", g["alternative"])

    def test_equal_angles_give_no_line_and_say_why(self):
        self.type_lines("30 30 5 5.3")
        card = browser.find_element(By.CSS_SELECTOR, "#screen .card")
        self.assertEqual(card.find_elements(By.TAG_NAME, "svg"), [])
        self.assertIn("the air masses are equal", card.text)

    def test_the_plot_saves_as_svg(self):
        downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, downloads)
        browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        self.type_lines("30 60 5 5.3")
        browser.find_element(By.CSS_SELECTOR, "#screen .card .plot button").click()
        path = pathlib.Path(downloads) / "zenicorr-plot.svg"
        self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
        text = path.read_text()
        self.assertTrue(text.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<svg'), text[:80])
        self.assertIn("<style>", text)
        self.assertEqual(text.count("<circle"), 2)

    def test_a_comma_is_pointed_out_and_the_program_still_gets_what_was_typed(self):
        self.type_lines("30", "60", "5")
        line = self.element("line")
        for typed, hint in [("5", ""), ("5,", "“5,” is read as 5; “,” is passed over."),
                            ("5,3", "“5,3” is read as 5: decimals take a point."),
                            ("5.3 x", "“x” is no integer: another pass follows, and “x” is its first answer. "
                                       "“x” is no number: it is read as 0."), ("5.3e", "“5.3e” is read as 5.3; “e” is passed over.")]:
            line.clear()
            line.send_keys(typed)
            self.assertEqual(self.element("hint").text, hint, typed)
        line.clear()
        line.send_keys("5,3")
        self.type_lines("")
        self.assertEqual(self.element("hint").text, "")
        self.assertEqual([t for kind, t in self.screen() if kind == "typed"], ["30\n", "60\n", "5\n", "5,3\n"])
        self.assertEqual("".join(t for kind, t in self.screen() if kind == "out"),
                         waiting_after([b"30", b"60", b"5", b"5,3"]))
        # At the closing question, an integer is read.
        for typed, hint in [("1", ""), ("1.5", "“1.5” is read as 1; “.5” is the next pass's first answer."),
                            ("2,5", "“2,5” is read as 2, which ends the dialogue.")]:
            line.clear()
            line.send_keys(typed)
            self.assertEqual(self.element("hint").text, hint, typed)

    def test_no_line_of_the_program_is_wrapped_on_a_phone(self):
        self.type_lines("30 60 5 5.3")
        self.assertEqual(browser.execute_script(
            "return getComputedStyle(document.querySelector('#screen pre')).whiteSpace"), "pre")
        # The longest line fits: nothing to scroll sideways at the phone's width.
        console = self.element("console")
        self.assertLessEqual(browser.execute_script("return arguments[0].scrollWidth", console),
                             browser.execute_script("return arguments[0].clientWidth", console))
        # The card is in view across the phone.
        card = browser.find_element(By.CSS_SELECTOR, "#screen .card")
        self.assertLessEqual(card.rect["x"] + card.rect["width"], PHONE["width"])


class Table(Plotted):
    def setUp(self):
        super().setUp()
        self.element("table-tab").click()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": self.downloads})

    def reduced(self):
        self.wait_for(lambda: browser.execute_script(
            "return performance.getEntriesByName('reduced').length"))

    def shown(self):
        """The rows drawn on the page, in the program's order of columns, with its header first,
        and the messages."""
        header, *rows = browser.execute_script("""
            return Array.from(document.querySelectorAll("#results thead tr, #results tr[data-row]"),
                (r) => Array.from(r.cells, (c) => c.textContent));""") or [[]]
        order = [header.index(h) for h in sorted(header, key=PROGRAMS_COLUMNS.index)]
        rows = [[r[i] for i in order] for r in [header] + rows] if header else []
        messages = [m.text for m in self.element("messages").find_elements(By.TAG_NAME, "li")]
        return rows, messages

    def saved(self, button, name):
        self.element(button).click()
        path = pathlib.Path(self.downloads) / name
        self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
        return path.read_bytes().decode()

    def expect(self, data, rows, messages, label="pasted text"):
        out, err = reference(["--table"], data)
        self.assertEqual(rows, [r.split("\t") for r in out.splitlines()])
        self.assertEqual(messages, page_messages(err, label))
        return out

    def paste(self, text):
        browser.execute_script("""
            const field = document.getElementById("observations");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", text)

    def open_file(self, name, data):
        path = pathlib.Path(self.downloads) / "in" / name
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(data)
        self.element("file").send_keys(str(path))
        self.reduced()

    def test_pasted_observations_give_the_programs_rows_and_messages(self):
        self.element("observations").send_keys(OBSERVATIONS)
        self.element("reduce").click()
        self.reduced()
        rows, messages = self.shown()
        out = self.expect(OBSERVATIONS.encode(), rows, messages)
        self.assertEqual([r[0] for r in rows[1:]], ["HD100000", "HD100002"])
        self.assertEqual(len(messages), 1)
        self.assertTrue(messages[0].startswith("pasted text, line 2: "), messages[0])
        self.assertEqual(self.element("summary").text, "2 rows, 1 error.")
        self.assertEqual(self.saved("save-tsv", "zenicorr.tsv"), out)
        self.assertEqual(self.saved("save-csv", "zenicorr.csv"),
                         reference(["--csv"], OBSERVATIONS.encode())[0])
        self.assertEqual(self.saved("save-decimal-comma", "zenicorr-decimal-comma.csv"),
                         reference(["--csv", "--decimal-comma"], OBSERVATIONS.encode())[0])

    def test_cells_pasted_from_a_spreadsheet(self):
        # Five rows as a spreadsheet copies them: tabs between cells, names with blanks, an
        # empty notes column, and one row whose figures cannot describe the sky.
        cells = ("star\talpha1\talpha2\tm1\tm2\tnotes\n"
                 "Alpha Lyr\t30.58\t41.44\t4.778\t4.803\thazy\n"
                 "51 Peg\t12.5\t55.25\t6.301\t6.412\t\n"
                 "NGC 6705 star 12\t10\t50\t6.2\t6.5\t\n"
                 "Beta Lyr\t60\t30\t5\t5.3\t\n"
                 "Gamma Lyr\t30\t60\t5\t\t\n")
        self.paste(cells)
        self.element("reduce").click()
        self.reduced()
        rows, messages = self.shown()
        self.expect(cells.encode(), rows, messages)
        self.assertEqual([r[0] for r in rows[1:]], ["Alpha Lyr", "51 Peg", "NGC 6705 star 12",
                                                    "Beta Lyr"])
        self.assertEqual([m.split(": ")[0] for m in messages], ["pasted text, line 5", "pasted text, line 6"])
        self.assertEqual(self.element("summary").text, "4 rows, 1 error, 1 warning.")

    def test_warnings_are_shown_as_the_program_writes_them(self):
        data = "A 30 30 5 5.3\nB 90 60 5 5.3\nC 30 60 5 5.3\n"
        self.paste(data)
        self.element("reduce").click()
        self.reduced()
        rows, messages = self.shown()
        self.expect(data.encode(), rows, messages)
        self.assertEqual(len(rows), 4)  # the rows are written all the same
        self.assertEqual([m.split(": ")[:2] for m in messages],
                         [["pasted text, line 1", "warning"], ["pasted text, line 2", "warning"]])
        self.assertEqual(self.element("summary").text, "3 rows, 2 warnings.")

    def test_the_name_and_results_come_first_and_numbers_stand_right(self):
        self.paste(OBSERVATIONS)
        self.element("reduce").click()
        self.reduced()
        header = [th.text for th in self.element("results").find_elements(By.TAG_NAME, "th")]
        self.assertEqual(header[:4], ["name", "B.C.", "m0", "m_bol"])
        aligned = browser.execute_script("""
            return Array.from(document.querySelectorAll("#results th, #results tr[data-row] td"),
                              (c) => [c.cellIndex, getComputedStyle(c).textAlign]);""")
        self.assertEqual({a for i, a in aligned if i == 0}, {"left"})
        self.assertEqual({a for i, a in aligned if i > 0}, {"right"})
        # On a phone, the name and the three results are in view without scrolling.
        for th in self.element("results").find_elements(By.TAG_NAME, "th")[:4]:
            box = th.rect
            self.assertLessEqual(box["x"] + box["width"], PHONE["width"], th.text)
        self.shot("table")

    def test_a_chosen_row_is_plotted_with_its_figures(self):
        self.paste(OBSERVATIONS)
        self.element("reduce").click()
        self.reduced()
        out = reference(["--table"], OBSERVATIONS.encode())[0].splitlines()
        for i, text in [(1, out[2]), (0, out[1])]:
            row = dict(zip(out[0].split("\t"), text.split("\t")))
            browser.find_elements(By.CSS_SELECTOR, "#results tr[data-row]")[i].click()
            svg = self.element("table-plot").find_element(By.TAG_NAME, "svg")
            g = self.check_plot(svg, [(float(row["sec1"]), float(row["m1"])),
                                      (float(row["sec2"]), float(row["m2"]))],
                                float(row["B.C."]), float(row["m0"]), float(row["m_bol"]))
            self.assertEqual(g["labels"], [f"m_bol = {row['m_bol']}", f"m0 = {row['m0']}"])
            self.assertIn(f"B.C. = {row['B.C.']}", g["alternative"])
        self.shot("plot", self.element("table-plot"))

    def test_an_opened_file_is_read_as_its_bytes(self):
        for name, data in [
                ("night.txt", OBSERVATIONS.encode()),
                # UTF-16 with its byte order mark, as PowerShell writes, and CRLF line ends.
                ("powershell.txt", b"\xff\xfe" + OBSERVATIONS.replace("\n", "\r\n").encode("utf-16-le")),
                ("comma.csv", b"\xef\xbb\xbfname,alpha1,alpha2,m1,m2\r\n\"Vega, a Lyr\",30,60,0.03,0.3\r\n"),
                # As a spreadsheet in a German or French locale saves it.
                ("semicolon.csv", "\ufeffstar;notes;m2;m1;alpha2;alpha1\r\n"
                                  "Vega, a Lyr;;0,3;0,03;60;30\r\n".encode()),
                # Latin-1, as an old spreadsheet saves: reduced as its bytes, names and all.
                ("latin1.txt", "Gl\u00e4nzend 30 60 5 5.3\nZw\u00f6lf 30 60 5 5,3\n".encode("latin-1")),
        ]:
            with self.subTest(name=name):
                self.open_file(name, data)
                rows, messages = self.shown()
                out = self.expect(data, rows, messages, name)
                self.assertGreater(len(rows), 1)
                stem = name.rsplit(".", 1)[0]
                path = pathlib.Path(self.downloads) / (stem + ".tsv")
                self.element("save-tsv").click()
                self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
                self.assertEqual(path.read_bytes(), reference_bytes(["--table"], data))
                field = self.element("observations")
                self.assertEqual(field.get_attribute("readOnly") is not None, name == "latin1.txt")
                self.assertEqual(self.element("observations-note").is_displayed(), name == "latin1.txt")
                self.load()
                self.element("table-tab").click()

    def test_a_file_that_is_not_utf8_is_edited_only_when_asked_twice(self):
        data = "Gl\u00e4nzend 30 60 5 5.3\n".encode("latin-1")
        self.open_file("latin1.txt", data)
        note = self.element("observations-note")
        self.assertIn("not UTF-8", note.text)
        field = self.element("observations")
        field.send_keys("x")  # read-only: nothing changes
        self.assertEqual(field.get_attribute("value"), "Gl\ufffdnzend 30 60 5 5.3\n")
        button = note.find_element(By.TAG_NAME, "button")
        button.click()
        self.assertIn("replaces each byte", note.text)
        self.assertIsNotNone(field.get_attribute("readOnly"))
        button.click()
        self.assertIsNone(field.get_attribute("readOnly"))
        field.send_keys(Keys.END, "HD2 30 60 5 5.3\n")
        self.element("reduce").click()
        self.wait_for(lambda: browser.execute_script(
            "return performance.getEntriesByName('reduced').length") == 2)
        rows, messages = self.shown()
        self.expect("Gl\ufffdnzend 30 60 5 5.3\nHD2 30 60 5 5.3\n".encode(), rows, messages,
                    "latin1.txt (edited)")

    def test_a_click_on_a_message_selects_its_line(self):
        data = OBSERVATIONS + "HD100003 30 60 5\nHD100004 30 60 5 5.3\n"
        self.open_file("night.txt", data.encode())
        buttons = self.element("messages").find_elements(By.CSS_SELECTOR, "button.message")
        self.assertEqual([b.text.split(":")[0] for b in buttons], ["night.txt, line 2", "night.txt, line 5"])
        lines = data.split("\n")
        for button, n in zip(reversed(buttons), [5, 2]):
            button.click()
            field = self.element("observations")
            start, end = browser.execute_script(
                "const f = arguments[0]; return [f.selectionStart, f.selectionEnd];", field)
            self.assertEqual(field.get_attribute("value")[start:end], lines[n - 1])
            self.assertEqual(browser.switch_to.active_element, field)

    def test_a_long_night_is_drawn_as_scrolled_and_saves_all(self):
        data = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(6000))
        self.paste(data)
        self.element("reduce").click()
        self.reduced()
        self.assertEqual(self.element("summary").text, "6,000 rows.")
        drawn = lambda: browser.execute_script(
            "return Array.from(document.querySelectorAll('#results tr[data-row]'), (r) => r.cells[0].textContent)")
        self.assertLess(len(drawn()), 100)
        self.assertEqual(drawn()[0], "S0")
        browser.execute_script("const s = document.getElementById('results-scroll'); s.scrollTop = s.scrollHeight;")
        self.wait_for(lambda: drawn()[-1] == "S5999")
        self.assertEqual(self.saved("save-tsv", "zenicorr.tsv"), reference(["--table"], data.encode())[0])

    def test_a_long_file_is_not_put_into_the_field(self):
        data = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(60000)).encode()
        data += b"bad line\n"
        self.open_file("long.txt", data)
        field = self.element("observations")
        self.assertEqual(field.get_attribute("value").count("\n"), 2000)
        self.assertIn("lines 1 to 2,000", self.element("observations-note").text)
        self.assertEqual(self.element("summary").text, "60,000 rows, 1 error.")
        self.element("messages").find_element(By.CSS_SELECTOR, "button.message").click()
        start, end = browser.execute_script(
            "const f = arguments[0]; return [f.selectionStart, f.selectionEnd];", field)
        self.assertEqual(field.get_attribute("value")[start:end], "bad line")
        self.assertIn("60,001 lines", self.element("observations-note").text)
        self.assertIn("lines 58,002 to 60,001", self.element("observations-note").text)

    def test_an_edit_after_opening_a_file_is_what_is_reduced(self):
        self.open_file("night.txt", OBSERVATIONS.encode())
        self.element("observations").send_keys(Keys.END, "HD100003 0 60 5 5.3\n")
        self.element("reduce").click()
        edited = OBSERVATIONS + "HD100003 0 60 5 5.3\n"
        self.wait_for(lambda: len(self.shown()[0]) == 4)
        self.expect(edited.encode(), *self.shown(), "night.txt (edited)")


class Whole(Page):
    def test_nothing_is_loaded_and_nothing_refused(self):
        self.type_lines("30 60 5 5.3", "0")
        self.element("table-tab").click()
        self.element("observations").send_keys(OBSERVATIONS)
        self.element("reduce").click()
        self.wait_for(lambda: self.element("summary").text)
        requested = [json.loads(e["message"])["message"] for e in browser.get_log("performance")]
        urls = [m["params"]["request"]["url"] for m in requested
                if m["method"] == "Network.requestWillBeSent"]
        self.assertEqual([u for u in urls if not u.startswith(("data:", "blob:"))], [PAGE.as_uri()])
        self.assertEqual(browser.execute_script("return window.refused"), [])
        self.assertEqual([e for e in browser.get_log("browser") if e["level"] == "SEVERE"], [])
        policy = browser.find_element(By.CSS_SELECTOR, 'meta[http-equiv="Content-Security-Policy"]')
        self.assertIn("default-src 'none'", policy.get_attribute("content"))

    def test_it_fits_a_phone(self):
        self.assertIn("width=device-width",
                      browser.find_element(By.CSS_SELECTOR, 'meta[name="viewport"]').get_attribute("content"))
        self.type_lines("30 60 5 5.3")
        self.element("table-tab").click()
        self.element("observations").send_keys(OBSERVATIONS)
        self.element("reduce").click()
        self.wait_for(lambda: self.element("summary").text)
        for tab in ["console-tab", "table-tab"]:
            self.element(tab).click()
            self.assertLessEqual(browser.execute_script("return document.documentElement.scrollWidth"),
                                 PHONE["width"], tab)
        # The answer's field at 16 px or more, so that a phone does not zoom into it.
        self.element("console-tab").click()
        size = browser.execute_script(
            "return parseFloat(getComputedStyle(document.getElementById('line')).fontSize)")
        self.assertGreaterEqual(size, 16)

    def test_a_screen_reader_finds_a_name_for_every_control_and_hears_new_output(self):
        for tab in ["console-tab", "table-tab"]:
            self.element(tab).click()
            unnamed = browser.execute_script("""
                return Array.from(document.querySelectorAll("input, textarea, button, select"))
                    .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute("aria-label")
                                   && !e.textContent.trim())
                    .map((e) => e.outerHTML);""")
            self.assertEqual(unnamed, [], tab)
        for id, role in [("screen", "log"), ("summary", "status"), ("failure", "alert")]:
            self.assertEqual(self.element(id).get_attribute("role"), role, id)
        # Named for what they do, not for what they show.
        for tab in ["table-tab", "night-tab"]:
            self.element(tab).click()
            for table in browser.find_elements(By.CSS_SELECTOR, f"#{tab[:-4]}-pane table"):
                self.assertTrue(table.accessible_name, table.get_attribute("id"))
        self.element("console-tab").click()
        self.assertEqual(self.element("letters").accessible_name, "Letters and blanks on the keyboard")
        self.type_lines("30 60 5 5.3")
        for control in browser.find_elements(By.CSS_SELECTOR, "#screen .card button"):
            self.assertTrue(control.accessible_name, control.get_attribute("outerHTML"))

    def scheme(self, name):
        """Shows the page in the scheme `name`: dark or light as the system asks, or red."""
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "light" if name == "light" else "dark"}]})
        browser.execute_script("arguments[0] !== document.documentElement.classList.contains('red') && "
                               "document.getElementById('red').click()", name == "red")

    def test_button_borders_stand_at_three_to_one_in_every_scheme(self):
        self.type_lines("30 60 5 5.3")
        for name in ["dark", "light", "red"]:
            with self.subTest(scheme=name):
                self.scheme(name)
                pairs = browser.execute_script("""
                    const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
                    return Array.from(document.querySelectorAll("button, select, label.file, textarea"))
                        .filter((e) => e.getClientRects().length && getComputedStyle(e).borderTopStyle !== "none")
                        .map((e) => [e.id || e.textContent.trim(), rgb(getComputedStyle(e).borderTopColor),
                                     rgb(getComputedStyle(document.body).backgroundColor)]);""")
                self.assertTrue(pairs)
                for id, border, back in pairs:
                    self.assertGreaterEqual(contrast(border, back), 3, f"{id}: {border} on {back}")
        self.scheme("dark")

    def test_the_red_scheme_is_red_and_remembered(self):
        self.element("red").click()
        self.assertEqual(self.element("red").get_attribute("aria-pressed"), "true")
        self.load()
        self.assertEqual(self.element("red").get_attribute("aria-pressed"), "true")
        self.type_lines("30 60 5 5.3")
        colours = browser.execute_script("""
            return Array.from(document.querySelectorAll("body, body *"))
                .filter((e) => e.getClientRects().length)
                .flatMap((e) => { const s = getComputedStyle(e);
                                  return [s.color, s.backgroundColor, s.borderTopColor, s.fill, s.stroke]; })""")
        for c in set(colours):
            parts = re.findall(r"[\d.]+", c)
            if len(parts) < 3 or (len(parts) == 4 and float(parts[3]) == 0):
                continue
            self.assertEqual(parts[1:3], ["0", "0"], c)  # no green, no blue
        self.element("red").click()
        self.assertEqual(self.element("red").get_attribute("aria-pressed"), "false")

    def test_on_paper_only_the_log_the_results_and_the_plot_in_black_on_white(self):
        self.type_lines("30 60 5 5.3")
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            seen = browser.execute_script("""
                const shown = (s) => Array.from(document.querySelectorAll(s)).some((e) => e.getClientRects().length);
                return { log: shown("#screen pre"), card: shown("#screen .card dl"), plot: shown("#screen .card svg"),
                         tabs: shown("[role=tablist]"), buttons: shown("button"), field: shown("#line"),
                         header: shown("header"), back: getComputedStyle(document.body).backgroundColor,
                         text: getComputedStyle(document.querySelector("#screen pre")).color };""")
            self.assertEqual(seen, {"log": True, "card": True, "plot": True, "tabs": False, "buttons": False,
                                    "field": False, "header": False, "back": "rgb(255, 255, 255)",
                                    "text": "rgb(0, 0, 0)"})
        finally:
            browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)

    def test_dark_unless_the_system_asks_for_light(self):
        for scheme, background in [("dark", "rgb(0, 0, 0)"), ("light", "rgb(255, 255, 255)")]:
            with self.subTest(scheme=scheme):
                browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.assertEqual(browser.execute_script(
                    "return getComputedStyle(document.body).backgroundColor"), background)
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)

    def test_a_browser_without_webassembly_is_told_so(self):
        script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                          {"source": "delete window.WebAssembly;"})
        try:
            browser.get(PAGE.as_uri())
            self.wait_for(lambda: self.element("failure").is_displayed())
            self.assertIn("zenicorr cannot run in this browser", self.element("failure").text)
        finally:
            browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)

    def test_the_version_and_the_licence(self):
        version = reference(["--version"], b"")[0].splitlines()[0]  # "zenicorr VERSION"
        self.assertIn(version + ",", self.element("licence-link").find_element(By.XPATH, "..").text)
        self.element("licence-link").click()
        self.assertEqual(self.element("licence").find_element(By.TAG_NAME, "pre").text.strip(),
                         LICENSE.read_text().strip())


NIGHT = ("# star zenith_angle magnitude\n"
         "HD100000 30 4.778\nHD100001 20 6.301\nHD100000 45 4.840\nHD100001 50 6.402\n"
         "HD100000 60 4.953\nHD100001 65 6.520\nHD100000 70 5.101\n")

# The order in which the page gives a night's options to the program.
NIGHT_ORDER = ["--common", "--altitude", "--standard-names", "--clip=2"]

# A night's saves are named for the slope, the air-mass model and the angles the fit took, and
# the page says them in words beside the results (and on paper).
NAMED = {(): "own-slopes-secant", ("--common",): "common-slope-secant",
         ("--airmass=kasten-young",): "own-slopes-kasten-young",
         ("--airmass=hardie", "--altitude"): "own-slopes-hardie-altitudes"}
USED = {(): "Fitted with each star's own slope, air masses by secant, from zenith angles (zenicorr --fit).",
        ("--common",): "Fitted with one slope for the night, air masses by secant, from zenith angles "
                       "(zenicorr --fit --common).",
        ("--airmass=kasten-young",): "Fitted with each star's own slope, air masses by Kasten and Young (1989), "
                                     "from zenith angles (zenicorr --fit --airmass=kasten-young).",
        ("--airmass=hardie", "--altitude"): "Fitted with each star's own slope, air masses by Hardie (1962), "
                                            "from altitudes (zenicorr --fit --airmass=hardie --altitude)."}


class Night(Plotted):
    def setUp(self):
        if "unknown option --fit" in reference(["--fit"], b"")[1]:
            self.skipTest("this build of the program has no --fit")
        super().setUp()
        self.element("night-tab").click()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": self.downloads})

    def fit(self, text, common=False, airmass="secant", altitude=False):
        browser.execute_script("""
            const field = document.getElementById("night");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", text)
        if common:
            browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="common"]').click()
        Select(self.element("airmass")).select_by_value(airmass)
        if altitude:
            self.element("night-altitude").click()
        before = browser.execute_script("return performance.getEntriesByName('fitted').length")
        self.element("fit").click()
        self.wait_for(lambda: browser.execute_script(
            "return performance.getEntriesByName('fitted').length") > before)

    def saved(self, button, name):
        self.element(button).click()
        path = pathlib.Path(self.downloads) / name
        self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
        data = path.read_bytes()
        path.unlink()
        return data

    def test_the_saves_are_the_fit_modes_bytes(self):
        for options, args in [({}, []), ({"common": True}, ["--common"]),
                              ({"airmass": "kasten-young"}, ["--airmass=kasten-young"]),
                              ({"airmass": "hardie", "altitude": True}, ["--airmass=hardie", "--altitude"])]:
            with self.subTest(args=args):
                self.load()
                self.element("night-tab").click()
                self.fit(NIGHT, **options)
                data = NIGHT.encode()
                stem = "zenicorr-fit-" + NAMED[tuple(args)]
                self.assertEqual(self.saved("night-save-tsv", stem + ".tsv"),
                                 reference_bytes(["--fit", *args], data))
                self.assertEqual(self.saved("night-save-csv", stem + ".csv"),
                                 reference_bytes(["--fit", *args, "--csv"], data))
                self.assertEqual(self.saved("night-save-decimal-comma", stem + "-decimal-comma.csv"),
                                 reference_bytes(["--fit", *args, "--csv", "--decimal-comma"], data))
                self.assertEqual(self.element("night-used").text, USED[tuple(args)])
                out, err = reference(["--fit", *args], data)
                warnings = sum(": warning: " in m for m in err.splitlines())
                self.assertEqual(self.element("night-summary").text,
                                 f"{len(out.splitlines()) - 1} stars" +
                                 (f", {warnings} warning{'s' * (warnings != 1)}" if warnings else "") + ".")

    def test_each_star_is_plotted_with_its_observations_and_residuals(self):
        self.fit(NIGHT)
        stars = [dict(zip(*(l.split("\t") for l in pair)))
                 for pair in zip_header(reference(["--fit"], NIGHT.encode())[0])]
        residuals = [dict(zip(*(l.split("\t") for l in pair)))
                     for pair in zip_header(reference(["--fit", "--residuals"], NIGHT.encode())[0])]
        figures = self.element("night-plots").find_elements(By.CSS_SELECTOR, "figure.plot")
        self.assertEqual(len(figures), len(stars))
        for figure, star in zip(figures, stars):
            own = [r for r in residuals if r["name"] == star["name"]]
            svg = figure.find_element(By.TAG_NAME, "svg")
            self.check_plot(svg, [(float(r["airmass"]), float(r["m"])) for r in own],
                            float(star["B.C."]), float(star["m0"]), float(star["m_bol"]))
            self.assertEqual(len(svg.find_elements(By.CSS_SELECTOR, "line.residual")), len(own))
            # The residuals' strip: a point for each, above its zero line where positive.
            zero = float(svg.find_element(By.CSS_SELECTOR, ".residuals line.guide").get_attribute("y1"))
            strip = [(float(c.get_attribute("cx")), float(c.get_attribute("cy")))
                     for c in svg.find_elements(By.CSS_SELECTOR, "circle.residual-point")]
            self.assertEqual(len(strip), len(own))
            for (cx, cy), r in zip(sorted(strip), sorted(own, key=lambda r: float(r["airmass"]))):
                self.assertEqual(cy < zero, float(r["residual"]) > 0, r)
            alternative = plot_geometry(svg)["alternative"]
            for r in own:
                self.assertIn(f"X = {r['airmass']}, m = {r['m']}, residual {r['residual']}", alternative)
        self.shot("night-plots", self.element("night-plots"))

    def test_a_message_of_the_night_selects_its_line(self):
        night = NIGHT + "HD100002 30 5.1\nHD100003 30 x\n"
        self.fit(night)
        buttons = self.element("night-messages").find_elements(By.CSS_SELECTOR, "button.message")
        _, err = reference(["--fit"], night.encode())
        self.assertEqual([b.text for b in buttons], page_messages(err, "pasted text"))
        lines = night.split("\n")
        for button in buttons:
            button.click()
            field = self.element("night")
            start, end = browser.execute_script(
                "const f = arguments[0]; return [f.selectionStart, f.selectionEnd];", field)
            self.assertEqual(field.get_attribute("value")[start:end], lines[int(button.get_attribute("data-line")) - 1])

    def test_observers_files_opened_show_the_programs_columns_saves_and_plots(self):
        # An AAVSO Extended file (two filters of one star) and an AstroImageJ table (stars as
        # columns, errors, a filter), each fitted by the module as the program fits the file.
        files = pathlib.Path(__file__).resolve().parent.parent / "tests" / "files"
        for name in ["aavso.txt", "aij.tsv"]:
            data = (files / name).read_bytes()
            for args in [[], ["--standard-names"], ["--clip=2"], ["--common", "--clip=2", "--standard-names"]]:
                with self.subTest(file=name, args=args):
                    self.load()
                    self.element("night-tab").click()
                    if "--common" in args:
                        browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="common"]').click()
                    if "--standard-names" in args:
                        self.element("night-standard").click()
                    clip = next((a[7:] for a in args if a.startswith("--clip=")), "")
                    browser.execute_script("arguments[0].value = arguments[1]", self.element("night-clip"), clip)
                    path = pathlib.Path(self.downloads) / "in" / name
                    path.parent.mkdir(exist_ok=True)
                    path.write_bytes(data)
                    before = browser.execute_script("return performance.getEntriesByName('fitted').length")
                    self.element("night-file").send_keys(str(path))
                    self.wait_for(lambda: browser.execute_script(
                        "return performance.getEntriesByName('fitted').length") > before)
                    out = reference(["--fit", *args], data)[0]
                    header, *rows = browser.execute_script("""
                        return Array.from(document.querySelectorAll("#night-results thead tr, #night-results tr[data-row]"),
                            (r) => Array.from(r.cells, (c) => c.textContent));""")
                    program = [l.split("\t") for l in out.splitlines()]
                    self.assertEqual(sorted(header), sorted(program[0]))
                    order = [header.index(h) for h in program[0]]
                    self.assertEqual([program[0]] + [[r[i] for i in order] for r in rows], program)
                    # The star, its filter and its three results first, where a phone shows them.
                    results = ["k", "m_zenith", "m_outside"] if "--standard-names" in args else ["B.C.", "m0", "m_bol"]
                    self.assertEqual(header[:5], ["name", "filter", *results])
                    for column in ["filter", "chi2", "dof"] + (["clipped"] if clip else []):
                        self.assertIn(column, header)
                    self.assertIn(" ".join(["zenicorr", "--fit", *sorted(args, key=NIGHT_ORDER.index)]),
                                  self.element("night-used").text)
                    stem = name.rsplit(".", 1)[0] + "-fit-" + "-".join(
                        ["common-slope" if "--common" in args else "own-slopes", "secant"] +
                        ([f"clip-{clip}"] if clip else []) + (["standard-names"] if "--standard-names" in args else []))
                    self.assertEqual(self.saved("night-save-tsv", stem + ".tsv"), out.encode())
                    self.assertEqual(self.saved("night-save-csv", stem + ".csv"),
                                     reference_bytes(["--fit", *args, "--csv"], data))
                    # Each star and filter plotted with its own observations.
                    residuals = [dict(zip(*(l.split("\t") for l in pair)))
                                 for pair in zip_header(reference(["--fit", *args, "--residuals"], data)[0])]
                    figures = self.element("night-plots").find_elements(By.CSS_SELECTOR, "figure.plot")
                    self.assertEqual(len(figures), len(program) - 1)
                    for figure, row in zip(figures, program[1:]):
                        star = dict(zip(program[0], row))
                        own = [r for r in residuals if (r["name"], r["filter"]) == (star["name"], star["filter"])]
                        self.assertGreater(len(own), 1)
                        bc, m0, mbol = ((-float(star["k"]), float(star["m_zenith"]), float(star["m_outside"]))
                                        if "k" in star else
                                        (float(star["B.C."]), float(star["m0"]), float(star["m_bol"])))
                        self.check_plot(figure.find_element(By.TAG_NAME, "svg"),
                                        [(float(r["airmass"]), float(r["m"])) for r in own], bc, m0, mbol)
                        self.assertIn(f"{star['name']} ({star['filter']})", figure.text)


def zip_header(out):
    """Each row of a table with its header: [(header, row)...]."""
    lines = out.splitlines()
    return [(lines[0], line) for line in lines[1:]]


class Screens(Page):
    """A screenshot of each pane and of a plot, at a phone's size and a desktop's, in each scheme,
    and of the printed page, left in SHOTS to be looked at."""
    SIZES = {"phone": PHONE, "phone-360": {**PHONE, "width": 360},
             "desktop": {"width": 1366, "height": 768, "deviceScaleFactor": 1, "mobile": False}}

    def scheme(self, name):
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "light" if name == "light" else "dark"}]})
        browser.execute_script("arguments[0] !== document.documentElement.classList.contains('red') && "
                               "document.getElementById('red').click()", name == "red")

    def into_view(self, selector):
        browser.execute_script("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })", selector)

    def pane(self, tab, size):
        """Shows the pane of `tab`, and checks that it is the one shown: a page wider than a
        phone is zoomed out by its browser, and a click at an element's place then lands on
        another (a shot of the night called the table's)."""
        wide = browser.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(wide, self.SIZES[size]["width"], f"{size}: the page is wider than the screen")
        self.element(f"{tab}-tab").click()
        self.assertEqual(browser.execute_script("""
            return [...document.querySelectorAll('[role="tabpanel"]')].filter((p) => !p.hidden)
                .map((p) => p.id);"""), [f"{tab}-pane"], size)

    def test_screenshots(self):
        self.type_lines("30.58 41.44 4.778 4.803", "1", "30 60 5 5.3")
        self.element("table-tab").click()
        browser.execute_script("""
            const field = document.getElementById("observations");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", OBSERVATIONS + "HD100003 30 30 5 5.3\n")
        self.element("reduce").click()
        self.wait_for(lambda: browser.execute_script("return performance.getEntriesByName('reduced').length"))
        browser.find_elements(By.CSS_SELECTOR, "#results tr[data-row]")[1].click()
        self.element("night-tab").click()
        browser.execute_script("""
            const field = document.getElementById("night");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", NIGHT)
        self.element("fit").click()
        self.wait_for(lambda: browser.execute_script("return performance.getEntriesByName('fitted').length"))
        try:
            for size, metrics in self.SIZES.items():
                browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
                for scheme in ["dark", "light", "red"]:
                    self.scheme(scheme)
                    self.pane("console", size)
                    self.into_view("#screen .card:last-of-type")
                    self.shot(f"console-{size}-{scheme}")
                    self.pane("table", size)
                    self.into_view("#results-scroll")
                    browser.execute_script("document.getElementById('results-scroll').scrollLeft = 0")
                    self.shot(f"table-{size}-{scheme}")
                    browser.execute_script("document.getElementById('table-plot').scrollIntoView()")
                    self.shot(f"plot-{size}-{scheme}", self.element("table-plot"))
                    self.pane("night", size)
                    self.into_view("#night-scroll")
                    self.shot(f"night-{size}-{scheme}")
            # On paper, from the dialogue, as a phone's browser would print it.
            browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", self.SIZES["desktop"])
            self.scheme("red")  # whatever the screen's scheme, black on white
            self.element("console-tab").click()
            pdf = browser.execute_cdp_cmd("Page.printToPDF", {"printBackground": True})["data"]
            (SHOTS / "zenicorr-print.pdf").write_bytes(base64.b64decode(pdf))
            browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            browser.execute_script("window.scrollTo(0, 0)")
            self.shot("print")
            self.into_view("#screen .card:last-of-type")
            self.shot("print-results")
        finally:
            self.scheme("dark")
            browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)
            browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)


AXE = pathlib.Path(__file__).resolve().parent / "node_modules" / "axe-core" / "axe.min.js"


def phone(width):
    return {"width": width, "height": 800, "deviceScaleFactor": 2, "mobile": True}


class AsObserversMeetIt(Plotted):
    """What an observer meets on a phone, with files and pastes, on paper and after a reload."""

    def setUp(self):
        super().setUp()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": self.downloads})

    def at_width(self, width):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", phone(width))
        self.addCleanup(browser.execute_cdp_cmd, "Emulation.setDeviceMetricsOverride", PHONE)
        self.load()

    def paste(self, id, text):
        browser.execute_script("""
            const field = document.getElementById(arguments[0]);
            field.value = arguments[1];
            field.dispatchEvent(new Event("input"));""", id, text)

    def marks(self, name):
        return browser.execute_script(f"return performance.getEntriesByName('{name}').length")

    def run_pane(self, button, mark):
        before = self.marks(mark)
        self.element(button).click()
        self.wait_for(lambda: self.marks(mark) > before, 60)

    def open_file(self, input_id, name, data):
        path = pathlib.Path(self.downloads) / "in" / name
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(data)
        self.element(input_id).send_keys(str(path))

    def saved(self, button, name):
        self.element(button).click()
        path = pathlib.Path(self.downloads) / name
        self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
        data = path.read_bytes()
        path.unlink()
        return data

    def table_rows(self, table="results"):
        return browser.execute_script(f"""
            return Array.from(document.querySelectorAll("#{table} tr[data-row]"),
                              (r) => r.cells[0].textContent);""")

    def test_on_a_phone_every_line_starts_at_its_first_character_and_is_readable(self):
        for width in [360, 412]:
            with self.subTest(width=width):
                self.at_width(width)
                self.type_lines("30 60 5 5.3", "1", "30")
                seen = browser.execute_script("""
                    const console = document.getElementById("console");
                    const left = console.getBoundingClientRect().left + console.clientLeft;
                    const starts = [];
                    for (const pre of document.querySelectorAll("#screen pre.text")) {
                        const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
                        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
                            for (let at = 0; at < n.length; at = n.data.indexOf("\\n", at) + 1) {
                                if (at >= n.length || n.data[at] === "\\n") { if (at < 0) break; continue; }
                                const r = document.createRange();
                                r.setStart(n, at); r.setEnd(n, at + 1);
                                starts.push([n.data.slice(at, at + 12), r.getBoundingClientRect().left - left]);
                                if (n.data.indexOf("\\n", at) < 0) break;
                            }
                        }
                    }
                    const svg = document.querySelector("#screen .card svg");
                    const line = document.getElementById("line").getBoundingClientRect();
                    return { starts, scrolled: console.scrollLeft + Array.from(document.querySelectorAll(
                                 "#screen pre"), (p) => p.scrollLeft).reduce((a, b) => a + b, 0),
                             font: parseFloat(getComputedStyle(document.querySelector("#screen pre")).fontSize),
                             label: parseFloat(getComputedStyle(svg.querySelector("text")).fontSize) *
                                    svg.getBoundingClientRect().width / svg.viewBox.baseVal.width,
                             whiteSpace: getComputedStyle(document.querySelector("#screen pre")).whiteSpace,
                             lineRight: line.right, lineLeft: line.left, width: innerWidth };""")
                self.assertGreater(len(seen["starts"]), 10)
                for text, left in seen["starts"]:
                    self.assertGreaterEqual(left, -0.5, f"{text!r} starts {left:.1f} px out of view")
                self.assertEqual(seen["scrolled"], 0)
                self.assertGreaterEqual(seen["font"], 11)
                self.assertGreaterEqual(seen["label"], 10)
                self.assertEqual(seen["whiteSpace"], "pre")
                # The answer's field is in view, where the question leaves it no room.
                self.assertGreaterEqual(seen["lineLeft"], 0)
                self.assertLessEqual(seen["lineRight"], seen["width"])
                self.shot(f"console-{width}")

    def test_a_new_file_or_paste_cancels_the_reduction_under_way(self):
        self.element("table-tab").click()
        big = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(1000000)).encode()
        small = b"A 30 60 5 5.3\nB 10 50 6.2 6.5\n"
        for second in ["file", "paste"]:
            with self.subTest(second=second):
                self.load()
                self.element("table-tab").click()
                # The second comes as soon as the first's rows are drawn, by the page's own turn.
                browser.execute_script("""
                    const [second, text] = arguments;
                    new PerformanceObserver((list, observer) => {
                        if (!list.getEntriesByName("first-rows --table").length) return;
                        observer.disconnect();
                        if (second === "file") {
                            const files = new DataTransfer();
                            files.items.add(new File([text], "sheet.txt"));
                            const input = document.getElementById("file");
                            input.files = files.files;
                            input.dispatchEvent(new Event("change"));
                        } else {
                            const field = document.getElementById("observations");
                            field.value = text;
                            field.dispatchEvent(new Event("input"));
                            document.getElementById("reduce").click();
                        }
                    }).observe({ type: "mark" });""", second, small.decode())
                self.open_file("file", "big.txt", big)
                self.wait_for(lambda: self.marks("reduced"), 60)
                time.sleep(0.5)  # any rows of the first run would have come by now
                self.assertEqual(self.marks("reduced"), 1, browser.execute_script("return performance.getEntries().filter(e => e.entryType == 'mark').map(e => e.name + ' ' + e.startTime)"))
                self.assertEqual(self.table_rows(), ["A", "B"])
                self.assertEqual(self.element("summary").text, "2 rows.")
                stem = "sheet" if second == "file" else "big"  # an edit keeps the file's name
                self.assertEqual(self.saved("save-tsv", stem + ".tsv"), reference_bytes(["--table"], small))
                self.assertEqual(self.saved("save-csv", stem + ".csv"), reference_bytes(["--csv"], small))

    def test_the_saves_follow_what_is_shown(self):
        self.element("table-tab").click()
        for id in ["save-tsv", "save-csv", "save-decimal-comma"]:
            self.assertFalse(self.element(id).is_enabled(), id)
        self.paste("observations", "x y z\n")  # no row
        self.run_pane("reduce", "reduced")
        self.assertFalse(self.element("save-tsv").is_enabled())
        # Edited after its reduction, the field is not what the saves write: they write the rows.
        self.paste("observations", OBSERVATIONS)
        self.run_pane("reduce", "reduced")
        self.paste("observations", "Z 30 60 5 5.3\n")
        self.assertEqual(self.saved("save-csv", "zenicorr.csv"), reference_bytes(["--csv"], OBSERVATIONS.encode()))

    def test_printed_every_row_every_star_and_the_options_or_said_what_is_left_out(self):
        rows = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(60))
        night = "".join(f"T{i} {a} {5 + i / 100 + a / 1000:.3f}\n" for i in range(60) for a in (20, 50))
        self.element("table-tab").click()
        self.paste("observations", rows)
        self.run_pane("reduce", "reduced")
        self.element("night-tab").click()
        self.paste("night", night)
        self.run_pane("fit", "fitted")
        try:
            for tab, table, count in [("table-tab", "results", 60), ("night-tab", "night-results", 60)]:
                self.element(tab).click()
                browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
                self.wait_for(lambda: len(self.table_rows(table)) == count)
                shown = lambda id: self.element(id).is_displayed()
                if tab == "night-tab":
                    self.assertTrue(shown("night-summary") and shown("night-used"))
                    self.assertIn("each star's own slope", self.element("night-used").text)
                    label = browser.execute_script(
                        "return document.querySelector('label.select').getClientRects().length")
                    self.assertEqual(label, 0)  # no "Air mass" without its choice
                else:
                    self.assertTrue(shown("summary"))
                browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)
                self.wait_for(lambda: len(self.table_rows(table)) < count)
            many = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(5010))
            self.element("table-tab").click()
            self.paste("observations", many)
            self.run_pane("reduce", "reduced")
            browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            self.wait_for(lambda: len(self.table_rows()) == 5000)
            self.assertEqual(self.element("table-print-note").text,
                             "The first 5,000 of 5,010 rows are printed; the others are left out. "
                             "Save as TSV or CSV to have them all.")
        finally:
            browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)

    def test_the_night_fits_again_when_its_options_change(self):
        self.element("night-tab").click()
        self.paste("night", NIGHT)
        self.run_pane("fit", "fitted")
        for change, args in [
                (lambda: browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="common"]').click(),
                 ["--common"]),
                (lambda: Select(self.element("airmass")).select_by_value("young"), ["--common", "--airmass=young"]),
                (lambda: self.element("night-altitude").click(), ["--common", "--airmass=young", "--altitude"]),
                (lambda: browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="star"]').click(),
                 ["--airmass=young", "--altitude"])]:
            with self.subTest(args=args):
                before = self.marks("fitted")
                change()
                self.wait_for(lambda: self.marks("fitted") > before)
                out = reference(["--fit", *args], NIGHT.encode())[0]
                shown = browser.execute_script("""
                    return Array.from(document.querySelectorAll("#night-results tr[data-row]"),
                        (r) => r.cells[1].textContent);""")
                self.assertEqual(shown, [l.split("\t")[4] for l in out.splitlines()[1:]])  # B.C.
                self.assertIn(f"(zenicorr --fit {' '.join(args)})", self.element("night-used").text)

    def test_a_reload_keeps_the_passes_the_fields_the_options_and_the_pane(self):
        self.type_lines("30 60 5 5.3", "1", "10")
        log = self.log()
        self.element("table-tab").click()
        self.paste("observations", OBSERVATIONS)
        self.run_pane("reduce", "reduced")
        self.element("night-tab").click()
        self.paste("night", NIGHT)
        browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="common"]').click()
        Select(self.element("airmass")).select_by_value("hardie")
        time.sleep(0.6)  # kept a moment after the last change
        browser.get(PAGE.as_uri() + "#keep")
        self.wait_for(lambda: self.marks("first-question") and self.marks("reduced"))
        self.assertEqual(self.log(), log)
        self.assertEqual(self.element("night-tab").get_attribute("aria-selected"), "true")
        self.assertEqual(self.element("night").get_attribute("value"), NIGHT)
        self.assertEqual(self.element("observations").get_attribute("value"), OBSERVATIONS)
        self.assertTrue(browser.find_element(By.CSS_SELECTOR, 'input[name="slope"][value="common"]').is_selected())
        self.assertEqual(self.element("airmass").get_attribute("value"), "hardie")
        self.assertEqual(self.table_rows(), ["HD100000", "HD100002"])
        # The answer goes on where it was: m1 of the second pass.
        self.assertEqual(self.element("line").get_attribute("aria-label"), QUESTIONS[1].strip())
        # Forgotten when asked: the page starts afresh.
        self.element("forget").click()
        self.wait_for(lambda: self.marks("first-question"))
        browser.get(PAGE.as_uri() + "#keep")
        self.wait_for(lambda: self.marks("first-question"))
        self.assertEqual(self.element("console-tab").get_attribute("aria-selected"), "true")
        self.assertEqual(self.element("night").get_attribute("value"), "")
        self.assertEqual([t for kind, t in self.screen() if kind == "typed"], [])

    def test_a_file_the_program_cannot_take_as_it_is(self):
        text = "HD1 30 60 5 5.3\nHD2 10 50 6.2 6.5\n"
        for name, data, given in [
                # UTF-16 without a byte order mark: read as the program reads it with one.
                ("le.txt", text.encode("utf-16-le"), b"\xff\xfe" + text.encode("utf-16-le")),
                ("be.txt", text.encode("utf-16-be"), b"\xfe\xff" + text.encode("utf-16-be")),
        ]:
            with self.subTest(name=name):
                self.load()
                self.element("table-tab").click()
                self.open_file("file", name, data)
                self.wait_for(lambda: self.marks("reduced"))
                self.assertEqual(self.element("observations").get_attribute("value"), text)
                self.assertEqual(self.table_rows(), ["HD1", "HD2"])
                self.assertEqual(self.saved("save-tsv", name[:-4] + ".tsv"), reference_bytes(["--table"], given))
                self.assertIn("without a byte order mark", self.element("observations-note").text)
        # A binary file: one message that says so, no rows, nothing to save.
        self.load()
        self.element("table-tab").click()
        self.open_file("file", "image.png", bytes(range(256)) * 40)
        self.wait_for(lambda: self.marks("reduced"))
        messages = [m.text for m in self.element("messages").find_elements(By.TAG_NAME, "li")]
        self.assertEqual(len(messages), 1)
        self.assertTrue(messages[0].startswith("image.png is no table of observations"), messages[0])
        self.assertEqual(self.table_rows(), [])
        self.assertFalse(self.element("save-tsv").is_enabled())

    def test_the_keyboard_keeps_its_place_and_sees_it(self):
        self.element("table-tab").click()
        self.paste("observations", OBSERVATIONS)
        self.run_pane("reduce", "reduced")
        rows = browser.find_elements(By.CSS_SELECTOR, "#results tr[data-row]")
        rows[1].send_keys(Keys.ENTER)
        active = browser.switch_to.active_element
        self.assertEqual(active.get_attribute("data-row"), "1")
        self.assertIn("chosen", active.get_attribute("class"))
        # The answer's field when focused: an outline at 3:1 or more against the page.
        self.element("console-tab").click()
        browser.execute_script("document.getElementById('line').focus()")
        style = browser.execute_script("""
            const s = getComputedStyle(document.getElementById("line"));
            return [s.outlineStyle, parseFloat(s.outlineWidth), s.outlineColor,
                    getComputedStyle(document.body).backgroundColor];""")
        rgb = lambda c: [float(v) for v in re.findall(r"[\d.]+", c)[:3]]
        self.assertNotEqual(style[0], "none")
        self.assertGreaterEqual(style[1], 2)
        self.assertGreaterEqual(contrast(rgb(style[2]), rgb(style[3])), 3)

    def test_a_pasted_row_stays_one_line_on_a_phone(self):
        self.at_width(360)
        self.element("table-tab").click()
        self.paste("observations", "HD100000_with_a_long_name 30.58 41.44 4.778 4.803 and a note\n")
        field = self.element("observations")
        # Not wrapped: wider than the field, which scrolls sideways to show the rest.
        self.assertGreater(*browser.execute_script("return [arguments[0].scrollWidth, arguments[0].clientWidth]", field))

    def test_axe_finds_nothing_serious(self):
        if not AXE.exists():
            self.skipTest("axe-core is not installed (tests/install-deps.sh installs it)")
        self.type_lines("30 60 5 5.3")
        self.element("table-tab").click()
        self.paste("observations", OBSERVATIONS)
        self.run_pane("reduce", "reduced")
        self.element("night-tab").click()
        self.paste("night", NIGHT)
        self.run_pane("fit", "fitted")
        browser.execute_script(AXE.read_text())
        browser.set_script_timeout(60)
        for width in [360, 1366]:
            browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", phone(width))
            for tab in ["console-tab", "table-tab", "night-tab"]:
                with self.subTest(width=width, tab=tab):
                    self.element(tab).click()
                    found = browser.execute_async_script("""
                        const done = arguments[0];
                        axe.run(document).then((r) => done(r.violations
                            .filter((v) => ["serious", "critical"].includes(v.impact))
                            .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))));""")
                    self.assertEqual(found, [])
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)


class FromAServer(Page):
    """The same file from a static server, as a phone opens it from one: the page works, and it
    is all that is asked of the server."""

    @classmethod
    def setUpClass(cls):
        cls.requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(PAGE.parent), **kwargs)

            def log_message(self, format, *args):
                cls.requests.append(self.path)

        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def url(self):
        return f"http://127.0.0.1:{self.server.server_port}/{PAGE.name}"

    def test_the_first_example_runs_and_only_the_page_is_asked_for(self):
        lines = ["30", "60", "5", "5.3", "0"]
        self.type_lines(*lines)
        expected, _ = reference([], "".join(l + "\n" for l in lines).encode())
        self.assertEqual("".join(t for kind, t in self.screen() if kind == "out"), expected)
        self.assertEqual(self.requests, ["/" + PAGE.name])


class MarksAndCounts(Page):
    """A file read by its byte order mark, and messages past the number shown counted as
    those left out."""
    # The table pane's own ways in, without its cases.
    reduced, shown, expect, paste, open_file = (
        Table.reduced, Table.shown, Table.expect, Table.paste, Table.open_file)

    def setUp(self):
        super().setUp()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)

    def test_a_utf16_file_shows_in_the_field_as_its_mark_says(self):
        text = "HD1 30 60 5 5.3\nVega \u00e4 20 50 0.03 0.2\n"
        for mark, encoding in [(b"\xfe\xff", "utf-16-be"), (b"\xff\xfe", "utf-16-le")]:
            with self.subTest(encoding=encoding):
                self.load()
                self.element("table-tab").click()
                data = mark + text.encode(encoding)
                self.open_file(f"night-{encoding}.txt", data)
                # Decoded here by Python's codec, the mark read and dropped as the field drops it.
                self.assertEqual(self.element("observations").get_attribute("value"),
                                 data[2:].decode(encoding))
                self.assertEqual(self.element("observations").get_attribute("value").split("\n")[0],
                                 "HD1 30 60 5 5.3")
                rows, messages = self.shown()
                self.expect(data, rows, messages, f"night-{encoding}.txt")

    def test_the_messages_left_out_are_counted(self):
        bad = "HD1 30 60 5 x\n"
        for lines, more in [(499, None), (500, None), (501, "and 1 more"), (502, "and 2 more"),
                            (1234, "and 734 more")]:
            with self.subTest(lines=lines):
                self.load()
                self.element("table-tab").click()
                self.paste(bad * lines)
                self.element("reduce").click()
                self.reduced()
                _, err = reference(["--table"], (bad * lines).encode())
                shown = page_messages(err, "pasted text")
                self.assertEqual(len(shown), lines)  # each bad line its message
                items = [li.text for li in self.element("messages").find_elements(By.TAG_NAME, "li")]
                self.assertEqual(items[:500], shown[:500])
                self.assertEqual(items[500:], [more] if more else [])
                self.assertEqual(self.element("summary").text, f"0 rows, {lines:,} errors.")


if __name__ == "__main__":
    if not REFERENCE:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1] + CASES, verbosity=2)
