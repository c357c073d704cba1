// The page in Firefox (Debian's firefox-esr, through WebDriver BiDi) and in Chromium, driven by
// puppeteer-core: the dialogue, a table, a night, a plot and the saves, each against what the
// reference program writes for the same input, and axe-core on every pane finding nothing
// serious or critical. The Chromium-only page test goes further; this one is what every
// browser must show alike.
//
// Usage: node page_browsers_test.mjs PAGE.html REFERENCE...
// where REFERENCE is the command that runs zenicorr. Exits 77 (skipped) where puppeteer-core
// or axe-core is not installed (tests/install-deps.sh installs both) or no browser is found.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { argv, exit } from "node:process";
import { pathToFileURL } from "node:url";
import assert from "node:assert/strict";

const [pagePath, ...reference] = argv.slice(2);
if (!pagePath || !reference.length) {
  console.error("usage: node page_browsers_test.mjs PAGE.html REFERENCE...");
  exit(2);
}
const require = createRequire(import.meta.url);
let puppeteer, axeSource;
try {
  puppeteer = (await import("puppeteer-core")).default;
  axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
} catch (e) {
  console.log(`skipped: ${e.message} (tests/install-deps.sh installs puppeteer-core and axe-core)`);
  exit(77);
}

const url = pathToFileURL(pagePath).href;
const BROWSERS = [
  { name: "firefox", path: "/usr/bin/firefox-esr", options: { browser: "firefox" } },
  { name: "chromium", path: "/usr/bin/chromium",
    options: { browser: "chrome", args: ["--no-sandbox", "--disable-gpu"] } },
];
const OBSERVATIONS = "HD100000 30 60 5 5.3\nHD100001 30 60 5 5,3\n# seen late\nHD100002 10 50 6.2 6.5\n";
const NIGHT = "HD100000 30 4.778\nHD100001 20 6.301\nHD100000 45 4.840\nHD100001 50 6.402\n" +
              "HD100000 60 4.953\nHD100001 65 6.520\nHD100000 70 5.101\n";

function run(args, input) {
  const [command, ...rest] = reference;
  const r = spawnSync(command, [...rest, ...args], { input, timeout: 60000 });
  return { out: r.stdout.toString(), err: r.stderr.toString() };
}

const tsv = (text) => text.split("\n").filter((l) => l).map((l) => l.split("\t"));

async function waitFor(page, condition, ...args) {
  await page.waitForFunction(condition, { timeout: 20000, polling: 20 }, ...args);
}

async function marks(page, name) {
  return page.evaluate((n) => performance.getEntriesByName(n).length, name);
}

// Every save is caught as it is made: its name and its bytes as text.
const CATCH_SAVES = () => {
  window.saves = [];
  const blobs = new Map();
  const make = URL.createObjectURL;
  URL.createObjectURL = (blob) => { const u = make(blob); blobs.set(u, blob); return u; };
  HTMLAnchorElement.prototype.click = function () {
    const blob = blobs.get(this.href);
    if (blob) blob.text().then((text) => window.saves.push([this.download, text]));
  };
};

async function saved(page, button) {
  const before = await page.evaluate(() => window.saves.length);
  await page.click(`#${button}`);
  await waitFor(page, (n) => window.saves.length > n, before);
  return page.evaluate(() => window.saves[window.saves.length - 1]);
}

async function paste(page, id, text) {
  await page.evaluate((i, t) => {
    const field = document.getElementById(i);
    field.value = t;
    field.dispatchEvent(new Event("input"));
  }, id, text);
}

async function typeLine(page, text) {
  const before = await page.evaluate(() => document.querySelectorAll("#screen .typed").length);
  await page.focus("#line");
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
  await waitFor(page, (n) => document.querySelectorAll("#screen .typed").length > n &&
                            document.getElementById("screen").getAttribute("aria-busy") === "false", before);
}

const CASES = {
  async dialogue(page) {
    for (const line of ["30 60 5 5.3", "0"]) await typeLine(page, line);
    const out = await page.evaluate(() => Array.from(document.querySelectorAll("#screen pre.text"),
      (pre) => Array.from(pre.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE)
                                        .map((n) => n.textContent).join("")).join(""));
    assert.equal(out, run([], "30 60 5 5.3\n0\n").out);
    const card = await page.evaluate(() => Array.from(document.querySelectorAll("#screen .card dd"), (d) => d.textContent));
    const printed = run([], "30 60 5 5.3\n0\n").out;
    const [, bc, m0, mbol] = printed.match(/B\.C\. = (\S+), m0 = (\S+), m_bol = (\S+)\./);
    assert.deepEqual(card.slice(0, 3), [bc, m0, mbol]);
  },

  async table(page) {
    await page.click("#table-tab");
    await paste(page, "observations", OBSERVATIONS);
    const before = await marks(page, "reduced");
    await page.click("#reduce");
    await waitFor(page, (n) => performance.getEntriesByName("reduced").length > n, before);
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll("#results thead tr, #results tr[data-row]"),
      (r) => Array.from(r.cells, (c) => c.textContent)));
    const expected = tsv(run(["--table"], OBSERVATIONS).out);
    // The page puts the name and the results first: compare by column name.
    const byName = (rows) => rows.slice(1).map((r) => Object.fromEntries(rows[0].map((h, i) => [h, r[i]])));
    assert.deepEqual(byName(shown), byName(expected));
    // The chosen row's plot: its two points and its marks' figures.
    const plot = await page.evaluate(() => ({
      points: document.querySelectorAll("#table-plot circle.point").length,
      labels: Array.from(document.querySelectorAll("#table-plot .mark-label"), (t) => t.textContent) }));
    const first = byName(expected)[0];
    assert.deepEqual(plot, { points: 2, labels: [`m_bol = ${first.m_bol}`, `m0 = ${first.m0}`] });
    for (const [button, name, args] of [["save-tsv", "zenicorr.tsv", ["--table"]], ["save-csv", "zenicorr.csv", ["--csv"]],
                                        ["save-decimal-comma", "zenicorr-decimal-comma.csv", ["--csv", "--decimal-comma"]]]) {
      assert.deepEqual(await saved(page, button), [name, run(args, OBSERVATIONS).out]);
    }
  },

  async night(page) {
    await page.click("#night-tab");
    await paste(page, "night", NIGHT);
    let before = await marks(page, "fitted");
    await page.click("#fit");
    await waitFor(page, (n) => performance.getEntriesByName("fitted").length > n, before);
    const names = () => page.evaluate(() => Array.from(document.querySelectorAll("#night-results tr[data-row]"),
      (r) => [r.cells[0].textContent, r.cells[1].textContent]));
    const expected = (args) => tsv(run(["--fit", ...args], NIGHT).out).slice(1).map((r) => [r[0], r[4]]);
    assert.deepEqual(await names(), expected([]));
    assert.equal(await page.evaluate(() => document.querySelectorAll("#night-plots circle.point").length), 7);
    // Another model fits again at once, and its saves say so in their names.
    before = await marks(page, "fitted");
    await page.select("#airmass", "hardie");
    await waitFor(page, (n) => performance.getEntriesByName("fitted").length > n, before);
    assert.deepEqual(await names(), expected(["--airmass=hardie"]));
    assert.deepEqual(await saved(page, "night-save-csv"),
                     ["zenicorr-fit-own-slopes-hardie.csv", run(["--fit", "--airmass=hardie", "--csv"], NIGHT).out]);
  },
};

async function axeViolations(page) {
  await page.evaluate(axeSource);
  const found = [];
  for (const tab of ["console-tab", "table-tab", "night-tab"]) {
    await page.click(`#${tab}`);
    found.push(...(await page.evaluate(async () => (await axe.run(document)).violations
      .filter((v) => ["serious", "critical"].includes(v.impact))
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`))).map((v) => `${tab}: ${v}`));
  }
  return found;
}

let failures = 0, ran = 0;
for (const { name, path, options } of BROWSERS) {
  if (!existsSync(path)) {
    console.log(`${name}: not installed at ${path}, skipped`);
    continue;
  }
  const browser = await puppeteer.launch({ ...options, executablePath: path, headless: true });
  try {
    for (const [width, height] of [[360, 800], [1366, 768]]) {
      for (const [label, test] of [...Object.entries(CASES), ["axe", null]]) {
        const page = await browser.newPage();
        await page.setViewport({ width, height });
        const what = `${name} at ${width} px: ${label}`;
        try {
          // Each case on a page with no work kept from the one before.
          await page.goto(url);
          await page.evaluate(() => localStorage.clear());
          await page.goto(url);
          await waitFor(page, () => performance.getEntriesByName("first-question").length);
          await page.evaluate(CATCH_SAVES);
          if (test) {
            await test(page);
          } else {
            for (const c of Object.values(CASES)) await c(page);
            assert.deepEqual(await axeViolations(page), []);
          }
          console.log(`ok: ${what}`);
        } catch (e) {
          failures++;
          console.log(`FAILED: ${what}: ${e.stack || e}`);
        } finally {
          ran++;
          await page.close();
        }
      }
    }
  } finally {
    await browser.close();
  }
}
if (!ran) exit(77);
console.log(`${ran - failures} of ${ran} passed`);
exit(failures ? 1 : 0);
