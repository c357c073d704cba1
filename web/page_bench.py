"""How the web page holds up on real sizes, in headless Chromium on file://: the time an Enter
takes to answer after 5,000 and after 50,000 passes of the dialogue, the time from opening a
file of 1,000,000 observations to its first rows on the page and to its whole table, the
same for a night of 1,000,000 observations in the night pane (to its stars and its plots), the
longest task the page ran meanwhile, and the renderer's peak memory. Measurements only: the
page test asserts the behaviour.

Usage: page_bench.py PAGE.html [--passes=5000,50000] [--typed=5000] [--lines=1000000]
                    [--night=1000000]
(--typed: passes typed one Enter at a time before the measured ones, rather than on one line)
"""
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from page_test import chromium  # noqa: E402

# Registered before the page's own scripts: every task over 50 ms the browser reports.
LONG_TASKS = """
    window.longTasks = [];
    new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longTasks.push(e.duration);
    }).observe({ type: "longtask", buffered: true });"""

# One Enter, as typed: the time from the key to the program's next question shown, and on to
# the frame that draws it.
ENTER = """
    const [text, done] = arguments;
    const line = document.getElementById("line");
    const last = () => (performance.getEntriesByName("waiting")[0] || { startTime: -1 }).startTime;
    const before = last();
    const start = performance.now();
    line.value = text;
    line.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    const check = () => {
        if (last() === before) return setTimeout(check, 0);
        const answered = performance.now() - start;
        requestAnimationFrame(() => setTimeout(() => done([answered, performance.now() - start]), 0));
    };
    check();"""


def renderer_peak(user_data_dir, field="VmHWM:"):
    """The largest peak resident size of this browser's renderers, in MB (Linux /proc); with
    `field` "VmRSS:", the largest resident size now."""
    parents, commands = {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            # Chromium's children rewrite their command line into one string.
            commands[pid] = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
            parents[pid] = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1]
        except OSError:
            pass
    ours = {p for p, c in commands.items() if f"--user-data-dir={user_data_dir} ".encode() in c}

    def of_ours(pid):
        while pid in parents and pid != "0":
            if pid in ours:
                return True
            pid = parents[pid]
        return False

    peak = 0
    for pid, command in commands.items():
        if b"--type=renderer" in command and of_ours(pid):
            try:
                for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
                    if line.startswith(field):
                        peak = max(peak, int(line.split()[1]) / 1024)
            except OSError:
                pass
    return peak


def fresh(page):
    browser, profile = chromium()
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": LONG_TASKS})
    browser.get(page.as_uri())
    deadline = time.monotonic() + 30
    while not browser.execute_script("return performance.getEntriesByName('first-question').length"):
        if time.monotonic() > deadline:
            sys.exit("page_bench.py: the page did not start")
        time.sleep(0.05)
    return browser, profile


def enters(page, passes, typed=False):
    browser, profile = fresh(page)
    try:
        browser.set_script_timeout(600)
        start = time.monotonic()
        if typed:  # the passes before, each typed as two lines, as a person would
            browser.execute_async_script("""
                const [count, done] = arguments;
                const line = document.getElementById("line");
                const last = () => performance.getEntriesByName("waiting")[0].startTime;
                const once = (text) => new Promise((resolve) => {
                    const before = last();
                    line.value = text;
                    line.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
                    const check = () => last() !== before
                        ? resolve() : setTimeout(check, 0);
                    check();
                });
                (async () => {
                    for (let i = 0; i < count; i++) {
                        if (i) await once("1");
                        await once("30 60 5 5.3");
                    }
                    done();
                })();""", passes)
        else:  # the passes before, typed on one line: the program answers them all at once
            browser.execute_async_script(ENTER, "30 60 5 5.3 1 " * (passes - 1) + "30 60 5 5.3")
        built = time.monotonic() - start
        browser.execute_script("window.longTasks.length = 0")
        times = []
        for i in range(20):  # the closing answer, then the four numbers of the next pass
            for text in ["1", "30 60 5 5.3"]:
                times.append(browser.execute_async_script(ENTER, text))
        shown = browser.execute_script(
            "return document.querySelectorAll('#screen .card').length")
        answered = [a for a, _ in times]
        drawn = [d for _, d in times]
        print(f"Enter after {passes} passes{' typed one by one' if typed else ''} "
              f"({shown} results cards on the page, built in "
              f"{built:.1f} s): answered in {statistics.median(answered):.1f} ms median, "
              f"{max(answered):.1f} max; drawn in {statistics.median(drawn):.1f} ms median, "
              f"{max(drawn):.1f} max, of {len(times)} Enters; longest task "
              f"{max(browser.execute_script('return window.longTasks') or [0]):.0f} ms; "
              f"renderer peak {renderer_peak(profile):.0f} MB, now "
              f"{renderer_peak(profile, 'VmRSS:'):.0f} MB")
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def big_file(page, lines):
    folder = tempfile.mkdtemp()
    try:
        path = pathlib.Path(folder) / "night.txt"
        with open(path, "w") as f:
            for i in range(lines):
                f.write(f"S{i} {i % 55 + 0.5} 60 5 5.3\n")  # no warnings
        browser, profile = fresh(page)
        try:
            browser.find_element(By.ID, "table-tab").click()
            browser.execute_script("""
                window.longTasks.length = 0;
                document.getElementById("file").addEventListener("change",
                    () => performance.mark("opened"), { capture: true });""")
            start = time.monotonic()
            browser.find_element(By.ID, "file").send_keys(str(path))
            mark = lambda name: browser.execute_script(
                f"return performance.getEntriesByName('{name}').map((e) => e.startTime)[0]")
            while not mark("reduced"):
                time.sleep(0.05)
            whole = time.monotonic() - start
            opened, first, reduced = mark("opened"), mark("first-rows --table"), mark("reduced")
            rows = browser.execute_script(
                "return document.getElementById('summary').textContent")
            # Scrolled to the end, the last rows are drawn.
            browser.execute_script("""
                const s = document.getElementById("results-scroll");
                s.scrollTop = s.scrollHeight;""")
            time.sleep(0.3)
            last = browser.execute_script("""
                const r = document.querySelectorAll("#results tbody tr[data-row]");
                return r[r.length - 1].cells[0].textContent;""")
            print(f"{lines} lines ({path.stat().st_size / 1e6:.1f} MB) opened: first rows "
                  f"{(first - opened) / 1000:.2f} s after the file was read, the whole table "
                  f"{(reduced - opened) / 1000:.2f} s ({whole:.2f} s from the file's choice); "
                  f"\"{rows}\"; the last row drawn when scrolled: {last}; longest task "
                  f"{max(browser.execute_script('return window.longTasks') or [0]):.0f} ms; "
                  f"renderer peak {renderer_peak(profile):.0f} MB")
        finally:
            browser.quit()
            shutil.rmtree(profile, ignore_errors=True)
    finally:
        shutil.rmtree(folder)


def big_night(page, observations):
    """A night of `observations` lines of 10,000 stars opened in the night pane: the time to
    its stars' rows and to its plots, and the longest task meanwhile."""
    folder = tempfile.mkdtemp()
    try:
        path = pathlib.Path(folder) / "night.txt"
        with open(path, "w") as f:
            for i in range(observations):
                angle = 10 + (i * 7) % 60
                f.write(f"S{i % 10000} {angle} {5 + (i % 10000) / 10000 + angle / 1000:.4f}\n")
        browser, profile = fresh(page)
        try:
            browser.find_element(By.ID, "night-tab").click()
            browser.execute_script("""
                window.longTasks.length = 0;
                document.getElementById("night-file").addEventListener("change",
                    () => performance.mark("opened"), { capture: true });""")
            browser.find_element(By.ID, "night-file").send_keys(str(path))
            mark = lambda name: browser.execute_script(
                f"return performance.getEntriesByName('{name}').map((e) => e.startTime)[0]")
            while not mark("fitted"):
                time.sleep(0.05)
            opened, first, fitted = mark("opened"), mark("first-rows --fit"), mark("fitted")
            stars = browser.execute_script("return document.getElementById('night-summary').textContent")
            plots = browser.execute_script("return document.querySelectorAll('#night-plots svg').length")
            print(f"night of {observations} observations ({path.stat().st_size / 1e6:.1f} MB) opened: "
                  f"stars' rows {(first - opened) / 1000:.2f} s after the file was read, plots "
                  f"{(fitted - opened) / 1000:.2f} s; \"{stars}\", {plots} plots; longest task "
                  f"{max(browser.execute_script('return window.longTasks') or [0]):.0f} ms; "
                  f"renderer peak {renderer_peak(profile):.0f} MB")
        finally:
            browser.quit()
            shutil.rmtree(profile, ignore_errors=True)
    finally:
        shutil.rmtree(folder)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    page = pathlib.Path(sys.argv[1]).resolve()
    options = dict(a[2:].split("=", 1) for a in sys.argv[2:])
    for passes in map(int, filter(None, options.get("passes", "5000,50000").split(","))):
        enters(page, passes)
    for passes in map(int, filter(None, options.get("typed", "").split(","))):
        enters(page, passes, typed=True)
    if int(options.get("lines", "1000000")):
        big_file(page, int(options.get("lines", "1000000")))
    if int(options.get("night", "1000000")):
        big_night(page, int(options.get("night", "1000000")))


if __name__ == "__main__":
    main()
