"""The web page in a real browser: headless Chromium, driven through chromedriver, on file://
(and once from a static server on this machine).
The page must show the bytes that the reference program writes for the same input, and the
table that its table mode writes; it must load nothing. A screenshot of each pane, as a phone
shows it, is left in SHOTS.

Usage: page_test.py PAGE.html SHOTS REFERENCE...
where REFERENCE is the command that runs zenicorr (the module under node, or a native build).
"""
import http.server
import json
import os
import pathlib
import re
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "support"))
from texts import QUESTIONS  # noqa: E402

PAGE = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 3 else None
SHOTS = pathlib.Path(sys.argv[2]) if len(sys.argv) > 3 else None
REFERENCE = sys.argv[3:]
LICENSE = pathlib.Path(__file__).resolve().parent.parent / "LICENSE"
PHONE = {"width": 412, "height": 915, "deviceScaleFactor": 2, "mobile": True}
DARK = {"features": [{"name": "prefers-color-scheme", "value": "dark"}]}  # at night
# Observations as a user pastes them: one line has a decimal comma.
OBSERVATIONS = "HD100000 30 60 5 5.3\nHD100001 30 60 5 5,3\n# seen late\nHD100002 10 50 6.2 6.5\n"

browser = None
seen_at_first_question = []


def reference(args, data):
    """What the reference program writes for `data` on standard input: (stdout, stderr)."""
    run = subprocess.run(REFERENCE + args, input=data, capture_output=True, timeout=60)
    return run.stdout.decode(), run.stderr.decode()


def setUpModule():
    global browser
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.add_argument("--headless=new")
    # The sandbox needs user namespaces that root may not create in a container.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    browser = webdriver.Chrome(service=Service(shutil.which("chromedriver") or
                                               "/usr/bin/chromedriver"), options=options)
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", DARK)
    # Registered before any page script runs, so that a refusal while loading is seen too.
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.refused = [];
        document.addEventListener("securitypolicyviolation",
            (e) => window.refused.push(e.violatedDirective + " " + e.blockedURI));"""})


def tearDownModule():
    if browser:
        browser.quit()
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
            return Array.from(document.getElementById("screen").childNodes,
                (n) => [n.nodeType === Node.TEXT_NODE ? "out" : n.className, n.textContent]);""")

    def type_lines(self, *lines):
        for text in lines:
            before = len(self.screen())
            self.element("line").send_keys(text, Keys.ENTER)
            # The echo comes at once; the run after it is over when the log is no longer busy.
            self.wait_for(lambda: len(self.screen()) > before and
                          self.element("screen").get_attribute("aria-busy") == "false")

    def shot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        browser.save_screenshot(str(SHOTS / f"zenicorr-{name}.png"))


class Console(Page):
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
        self.assertEqual(self.element("screen").get_attribute("textContent"), screen)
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
        self.assertEqual(self.element("screen").get_attribute("textContent"), first)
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


class Table(Page):
    def setUp(self):
        super().setUp()
        self.element("table-tab").click()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": self.downloads})

    def shown(self):
        """The table on the page as rows of cells, its header first, and the messages."""
        rows = browser.execute_script("""
            return Array.from(document.getElementById("results").rows,
                (r) => Array.from(r.cells, (c) => c.textContent));""")
        messages = [m.text for m in self.element("messages").find_elements(By.TAG_NAME, "li")]
        return rows, messages

    def saved(self, button, name):
        self.element(button).click()
        path = pathlib.Path(self.downloads) / name
        self.wait_for(lambda: path.exists() and path.stat().st_size > 0)
        return path.read_bytes().decode()

    def expect(self, data, rows, messages):
        out, err = reference(["--table"], data)
        self.assertEqual(rows, [r.split("\t") for r in out.splitlines()])
        # The page names the lines of what was pasted or opened by their numbers alone.
        self.assertEqual(messages, [re.sub(r"^zenicorr: standard input(:(\d+))?: ",
                                           lambda m: f"line {m[2]}: " if m[2] else "", e)
                                    for e in err.splitlines()])
        return out

    def test_pasted_observations_give_the_programs_rows_and_messages(self):
        self.element("observations").send_keys(OBSERVATIONS)
        self.element("reduce").click()
        self.wait_for(lambda: self.shown()[0])
        rows, messages = self.shown()
        out = self.expect(OBSERVATIONS.encode(), rows, messages)
        self.assertEqual(len(rows), 3)
        self.assertEqual([r[0] for r in rows[1:]], ["HD100000", "HD100002"])
        self.assertEqual(len(messages), 1)
        self.assertTrue(messages[0].startswith("line 2: field 5 "), messages[0])
        self.assertEqual(self.element("summary").text, "2 rows, 1 error.")
        self.shot("table")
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
        browser.execute_script("""
            const field = document.getElementById("observations");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", cells)
        self.element("reduce").click()
        self.wait_for(lambda: self.shown()[0])
        rows, messages = self.shown()
        self.expect(cells.encode(), rows, messages)
        self.assertEqual([r[0] for r in rows[1:]], ["Alpha Lyr", "51 Peg", "NGC 6705 star 12",
                                                    "Beta Lyr"])
        self.assertEqual([m.split(": ")[0] for m in messages], ["line 5", "line 6"])
        self.assertEqual(self.element("summary").text, "4 rows, 1 error, 1 warning.")

    def test_an_opened_file_is_read_as_its_bytes(self):
        for name, data in [
                ("night.txt", OBSERVATIONS.encode()),
                # UTF-16 with its byte order mark, as PowerShell writes, and CRLF line ends.
                ("powershell.txt", b"\xff\xfe" + OBSERVATIONS.replace("\n", "\r\n").encode("utf-16-le")),
                ("comma.csv", b"\xef\xbb\xbfname,alpha1,alpha2,m1,m2\r\n\"Vega, a Lyr\",30,60,0.03,0.3\r\n"),
                # As a spreadsheet in a German or French locale saves it.
                ("semicolon.csv", "\ufeffstar;notes;m2;m1;alpha2;alpha1\r\n"
                                  "Vega, a Lyr;;0,3;0,03;60;30\r\n".encode()),
        ]:
            with self.subTest(name=name):
                path = pathlib.Path(self.downloads) / "in" / name
                path.parent.mkdir(exist_ok=True)
                path.write_bytes(data)
                self.element("file").send_keys(str(path))
                self.wait_for(lambda: self.element("observations").get_attribute("value"))
                self.wait_for(lambda: self.shown()[0])
                rows, messages = self.shown()
                out = self.expect(data, rows, messages)
                self.assertGreater(len(rows), 1)
                stem = name.rsplit(".", 1)[0]
                self.assertEqual(self.saved("save-tsv", stem + ".tsv"), out)
                self.load()
                self.element("table-tab").click()

    def test_a_long_night_shows_its_first_rows_and_saves_all(self):
        data = "".join(f"S{i} {i % 60} 60 5 5.3\n" for i in range(6000))
        browser.execute_script("""
            const field = document.getElementById("observations");
            field.value = arguments[0];
            field.dispatchEvent(new Event("input"));""", data)
        self.element("reduce").click()
        self.wait_for(lambda: self.element("summary").text)
        self.assertEqual(self.element("summary").text,
                         "6000 rows. The first 5000 are shown; the saved files hold all.")
        self.assertEqual(browser.execute_script(
            "return document.getElementById('results').tBodies[0].rows.length"), 5000)
        self.assertEqual(self.saved("save-tsv", "zenicorr.tsv"), reference(["--table"], data.encode())[0])

    def test_an_edit_after_opening_a_file_is_what_is_reduced(self):
        path = pathlib.Path(self.downloads) / "night.txt"
        path.write_bytes(OBSERVATIONS.encode())
        self.element("file").send_keys(str(path))
        self.wait_for(lambda: self.shown()[0])
        self.element("observations").send_keys("HD100003 0 60 5 5.3\n")
        self.element("reduce").click()
        edited = OBSERVATIONS + "HD100003 0 60 5 5.3\n"
        self.wait_for(lambda: len(self.shown()[0]) == 4)
        self.expect(edited.encode(), *self.shown())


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
        size = browser.execute_script(
            "return parseFloat(getComputedStyle(document.getElementById('console')).fontSize)")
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


if __name__ == "__main__":
    if not REFERENCE:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
