// The table pane (zenicorr --table), the night pane (zenicorr --fit), printing, the tabs and
// the red scheme.

import { $, decoder, compiled, showFailure, saveBytes, workChanged } from "./common.js";
import { inputOf, runWasi, startProgram, joinBytes } from "./wasi.js";
import { plotFigure } from "./plot.js";
import { Source, Lines, Rows, showMessages } from "./rows.js";

// A run of the program on a pane's bytes, in slices, so that a long file leaves the page
// answering: the program's rows go to `rows` as written and are drawn between slices. A run
// is a pane's `job`: a newer one cancels it, its input then ending at once and whatever it
// still writes going nowhere, so that two files' rows are never mixed.
const kSlice = 25;  // milliseconds of the program's running before the page's next turn

function newJob(pane) {
  if (pane.job) pane.job.cancelled = true;
  pane.job = { cancelled: false };
  return pane.job;
}

function cancellable(input, job) {
  const end = new Uint8Array(0);
  return {
    take(n) {
      if (job.cancelled) return end;
      const part = input.take(n);
      return part instanceof Promise ? part.then((p) => (job.cancelled ? end : p)) : part;
    },
  };
}

// Runs the program with `args` on `bytes`, its output to `into` (as Lines's append) and its
// messages returned as text; `between()` is called at each pause. Null where cancelled.
async function runSliced(args, bytes, job, into, between = () => {}) {
  const errors = [];
  const run = await startProgram(await compiled, {
    args, input: cancellable(inputOf(bytes, { budget: kSlice }), job),
    write: (fd, b) => job.cancelled || (fd === 1 ? into.append(b) : errors.push(b)),
    waiting: () => job.cancelled || between(), budget: kSlice,
  });
  if (job.cancelled) return null;
  return decoder.decode(joinBytes(errors)) + (run.trap ? `zenicorr: stopped: ${run.trap.message}\n` : "");
}

async function runOnRows(args, bytes, rows, summary, job) {
  await compiled;
  if (job.cancelled) return null;
  rows.reset();
  let drawn = 0;
  const stderr = await runSliced(args, bytes, job, rows, () => {
    if (rows.lines > drawn) {
      rows.draw();
      if (!drawn) performance.mark(`first-rows ${args[1]}`);
      drawn = rows.lines;
      summary.textContent = `${rows.count().toLocaleString("en")} rows so far…`;
    }
  });
  if (stderr === null) return null;
  rows.draw();
  if (rows.lines && !drawn) performance.mark(`first-rows ${args[1]}`);
  return stderr;
}

function summarize(element, count, noun, told) {
  const plural = (n, word) => `${n.toLocaleString("en")} ${n === 1 ? word : word + "s"}`;
  element.textContent = plural(count, noun) +
      (told.errors ? `, ${plural(told.errors, "error")}` : "") +
      (told.warnings ? `, ${plural(told.warnings, "warning")}` : "") + ".";
}

// A pane's saves: TSV is the rows as written; CSV, or CSV with decimal commas, is what the
// program writes with the same arguments and those of the format, run again on the bytes the
// rows are of (not on the field as edited since).
const kCsvOptions = { tsv: [], csv: ["--csv"], "decimal-comma": ["--csv", "--decimal-comma"] };
const kFormats = Object.keys(kCsvOptions);

async function saveAs(format, pane) {
  let bytes = pane.rows.bytes();
  if (format !== "tsv") {
    const args = [...pane.args, ...kCsvOptions[format]];
    bytes = (await runWasi(await compiled, { args, input: pane.reduced, budget: kSlice })).stdout;
  }
  const stem = pane.stem();
  const name = format === "tsv" ? `${stem}.tsv` : format === "csv" ? `${stem}.csv` : `${stem}-decimal-comma.csv`;
  saveBytes(bytes, name, format === "tsv" ? "text/tab-separated-values" : "text/csv");
}

// The saves follow what is shown: enabled only while complete rows of a finished run stand.
function enableSaves(pane, on) {
  for (const format of kFormats) $(`${pane.prefix}save-${format}`).disabled = !on;
}

// A text the page knows is no table is not run: one message says so.
function refuse(pane, list, summary) {
  const li = document.createElement("li");
  li.textContent = pane.source.refusal();
  list.replaceChildren(li);
  summary.textContent = "No rows: 1 error.";
  pane.rows.reset();
}

// ---- The table -------------------------------------------------------------------------------

export const tableSource = new Source($("observations"), $("observations-note"), $("file"), () => reduceTable());
const tableRows = new Rows($("results-scroll"), $("results"), (i, row) => plotRow(row));
export const table = { source: tableSource, rows: tableRows, job: null, reduced: null, prefix: "",
                args: ["zenicorr"], stem: () => tableSource.stem() };
const kTableArgs = ["zenicorr", "--table"];

function plotRow(row) {
  const f = (name) => tableRows.field(row, name);
  const fit = {
    name: f("name"), file: tableSource.stem(),
    points: [[+f("sec1"), +f("m1"), undefined, f("sec1"), f("m1")], [+f("sec2"), +f("m2"), undefined, f("sec2"), f("m2")]],
    bc: +f("B.C."), m0: +f("m0"), mbol: +f("m_bol"), texts: { bc: f("B.C."), m0: f("m0"), mbol: f("m_bol") } };
  $("table-plot").replaceChildren(plotFigure(fit, $("table-pane").clientWidth));
}

export async function reduceTable() {
  const job = newJob(table);
  table.reduced = null;
  enableSaves(table, false);
  $("summary").textContent = "Reducing…";
  $("messages").replaceChildren();
  $("table-plot").replaceChildren();
  if (tableSource.refusal()) {
    refuse(table, $("messages"), $("summary"));
  } else {
    const bytes = tableSource.bytes();
    const stderr = await runOnRows(kTableArgs, bytes, tableRows, $("summary"), job);
    if (stderr === null) return;
    table.reduced = bytes;
    summarize($("summary"), tableRows.count(), "row", showMessages($("messages"), stderr, tableSource));
    enableSaves(table, tableRows.count() > 0);
    if (tableRows.count()) plotRow(tableRows.row(0));
  }
  workChanged();
  performance.mark("reduced");
}

$("reduce").addEventListener("click", reduceTable);
for (const format of kFormats) $(`save-${format}`).addEventListener("click", () => saveAs(format, table));

// ---- The night -------------------------------------------------------------------------------

export const nightSource = new Source($("night"), $("night-note"), $("night-file"), () => fitNight());
const nightRows = new Rows($("night-scroll"), $("night-results"), (i, row) => showStarPlot(row, true));
// `residuals`: each star's observations, as the numbers of their lines in `observed`, the
// output of the same fit with --residuals.
export const night = { source: nightSource, rows: nightRows, job: null, reduced: null, prefix: "night-",
                args: ["zenicorr", "--fit"], observed: new Lines(), residuals: new Map(),
                stem: () => `${nightSource.stem()}-fit-${optionsNamed(night.args)}` };
const kNightPlots = 24;  // stars drawn at once; a row's click draws any other
export const kAirmassModels = { secant: "secant", hardie: "Hardie (1962)", young: "Young (1994)",
                         "kasten-young": "Kasten and Young (1989)" };

function nightArgs() {
  const args = ["zenicorr", "--fit"];
  if (document.querySelector('input[name="slope"]:checked').value === "common") args.push("--common");
  if ($("airmass").value !== "secant") args.push(`--airmass=${$("airmass").value}`);
  if ($("night-altitude").checked) args.push("--altitude");
  if ($("night-standard").checked) args.push("--standard-names");
  const clip = clipOf($("night-clip").value);
  if (clip) args.push(`--clip=${clip}`);
  return args;
}

// The clipping asked for, as the program takes it, or "" for none: a field the page cannot
// read as a positive number clips nothing, and says so.
function clipOf(text) {
  const t = text.trim();
  const ok = t === "" || (/^\d*\.?\d+$|^\d+\.$/.test(t) && +t > 0);
  $("night-clip").setAttribute("aria-invalid", String(!ok));
  return ok ? t : "";
}

// The options of a fit as a saved file's name says them: the slope, the model, the angles.
function optionsNamed(args) {
  const model = (args.find((a) => a.startsWith("--airmass=")) || "--airmass=secant").slice(10);
  const clip = args.find((a) => a.startsWith("--clip="));
  return [args.includes("--common") ? "common-slope" : "own-slopes", model,
          ...(args.includes("--altitude") ? ["altitudes"] : []),
          ...(clip ? [`clip-${clip.slice(7)}`] : []),
          ...(args.includes("--standard-names") ? ["standard-names"] : [])].join("-");
}

// The same in words, shown (and printed) with the results.
function optionsSaid(args) {
  const clip = args.find((a) => a.startsWith("--clip="));
  const model = (args.find((a) => a.startsWith("--airmass=")) || "--airmass=secant").slice(10);
  return `Fitted with ${args.includes("--common") ? "one slope for the night" : "each star's own slope"}, ` +
      `air masses by ${kAirmassModels[model]}, from ${args.includes("--altitude") ? "altitudes" : "zenith angles"}` +
      (clip ? `, leaving out round by round what lies beyond ${clip.slice(7)} times the scatter` : "") +
      (args.includes("--standard-names") ? ", with k = -B.C., m_zenith and m_outside for B.C., m0 and m_bol" : "") +
      ` (${args.join(" ")}).`;
}

// A figure's text with the other sign, as the program would print it: k is -B.C.
function negated(text) {
  return text.startsWith("-") ? text.slice(1) : /^[0-9.]/.test(text) ? `-${text}` : text;
}

function starFit(row) {
  const f = (name) => nightRows.field(row, name);
  const name = f("name"), filter = f("filter");
  // By the astronomers' names the same figures: k = -B.C., m_zenith = m0, m_outside = m_bol.
  const standard = nightRows.header.includes("k");
  const texts = standard ? { bc: negated(f("k")), m0: f("m_zenith"), mbol: f("m_outside") }
                         : { bc: f("B.C."), m0: f("m0"), mbol: f("m_bol") };
  const o = night.observed, head = o.lines ? o.line(0) : [];
  const col = (h) => head.indexOf(h);
  const key = filter === undefined ? name : `${name}\t${filter}`;
  const points = (night.residuals.get(key) || []).map((i) => {
    const r = o.line(i);
    const [x, m, residual] = [r[col("airmass")], r[col("m")], r[col("residual")]];
    return [+x, +m, +residual, x, m, residual];
  });
  const title = filter === undefined ? name : `${name} (${filter})`;
  return {
    name: title, file: `${nightSource.stem()}-${name || "star"}${filter ? `-${filter}` : ""}`.replace(/[^\w.-]+/g, "_"),
    points, bc: +texts.bc, m0: +texts.m0, mbol: +texts.mbol, texts };
}

// The width one plot of the night's grid has.
function nightPlotPixels() {
  const columns = getComputedStyle($("night-plots")).gridTemplateColumns.split(" ");
  return parseFloat(columns[0]) || $("night-pane").clientWidth;
}

function showStarPlot(row, first) {
  const figure = plotFigure(starFit(row), nightPlotPixels());
  if (first) {
    $("night-plots").prepend(figure);
    figure.scrollIntoView({ block: "nearest" });
  } else {
    $("night-plots").append(figure);
  }
}

// Each star's observations, found in the residuals' lines a slice at a time: a night of a
// million observations would otherwise hold the page for seconds. False where cancelled.
async function indexResiduals(job) {
  const o = night.observed, index = new Map();
  // A star is its name and filter, where the rows have filters.
  const fields = o.lines && o.line(0)[1] === "filter" ? 2 : 1;
  let since = performance.now();
  for (let i = 1; i < o.lines; i++) {
    if ((i & 1023) === 0 && performance.now() - since > kSlice) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (job.cancelled) return false;
      since = performance.now();
    }
    const name = o.first(i, fields);
    const all = index.get(name);
    if (all) all.push(i);
    else index.set(name, [i]);
  }
  night.residuals = index;
  return true;
}

export async function fitNight() {
  const job = newJob(night);
  night.reduced = null;
  enableSaves(night, false);
  $("night-summary").textContent = "Fitting…";
  $("night-used").textContent = "";
  $("night-messages").replaceChildren();
  $("night-plots").replaceChildren();
  night.residuals = new Map();
  night.observed = new Lines();
  if (nightSource.refusal()) {
    refuse(night, $("night-messages"), $("night-summary"));
    workChanged();
    performance.mark("fitted");
    return;
  }
  const args = nightArgs(), bytes = nightSource.bytes();
  const stderr = await runOnRows(args, bytes, nightRows, $("night-summary"), job);
  if (stderr === null) return;
  night.args = args;
  summarize($("night-summary"), nightRows.count(), "star", showMessages($("night-messages"), stderr, nightSource));
  $("night-used").textContent = optionsSaid(args);
  // Each observation's residual, for the plots: the same fit, a row an observation.
  if (await runSliced([...args, "--residuals"], bytes, job, night.observed) === null) return;
  if (!await indexResiduals(job)) return;
  const plots = [];
  const pixels = nightPlotPixels();
  for (let i = 0; i < Math.min(nightRows.count(), kNightPlots); i++) {
    plots.push(plotFigure(starFit(nightRows.row(i)), pixels));
  }
  if (nightRows.count() > kNightPlots) {
    const note = document.createElement("p");
    note.textContent = `The first ${kNightPlots} stars are drawn; choose a row to draw any other. ` +
                       "The saves hold every star.";
    plots.push(note);
  }
  $("night-plots").replaceChildren(...plots);
  night.reduced = bytes;
  enableSaves(night, nightRows.count() > 0);
  workChanged();
  performance.mark("fitted");
}

$("fit").addEventListener("click", fitNight);
for (const format of kFormats) $(`night-save-${format}`).addEventListener("click", () => saveAs(format, night));
// A fit shown is never of options other than those shown: a change fits again.
for (const control of [...document.querySelectorAll('input[name="slope"]'), $("airmass"), $("night-altitude"),
                       $("night-standard"), $("night-clip")]) {
  control.addEventListener("change", () => {
    workChanged();
    if (night.job) fitNight();
  });
}

// ---- On paper --------------------------------------------------------------------------------
// The rows are drawn as scrolled to: printed, every row is drawn, up to a number a printer
// can take, and a note says plainly what is left out and how to have it all.
const kPrintedRows = 5000;

function printRows(on) {
  for (const [rows, note, noun] of [[tableRows, $("table-print-note"), "rows"], [nightRows, $("night-print-note"), "stars"]]) {
    note.textContent = "";
    if (!on) {
      rows.printing = false;
      rows.drawn = "";
      rows.draw();
      continue;
    }
    if (!rows.drawForPrint(kPrintedRows)) {
      note.textContent = `The first ${kPrintedRows.toLocaleString("en")} of ${rows.count().toLocaleString("en")} ` +
                         `${noun} are printed; the others are left out. Save as TSV or CSV to have them all.`;
    }
  }
}
window.addEventListener("beforeprint", () => printRows(true));
window.addEventListener("afterprint", () => printRows(false));
// Where print is only a medium asked for (a PDF made by the browser itself), the same.
matchMedia("print").addEventListener("change", (e) => printRows(e.matches));

// ---- Tabs, the red scheme and the rest -------------------------------------------------------

export const tabs = [$("console-tab"), $("table-tab"), $("night-tab")];
export function select(tab) {
  for (const t of tabs) {
    const on = t === tab;
    t.setAttribute("aria-selected", String(on));
    t.tabIndex = on ? 0 : -1;
    $(t.getAttribute("aria-controls")).hidden = !on;
  }
  tab.focus();
  workChanged();
  tableRows.draw();
  nightRows.draw();
}
for (const t of tabs) {
  t.addEventListener("click", () => select(t));
  t.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    const step = e.key === "ArrowRight" ? 1 : tabs.length - 1;
    select(tabs[(tabs.indexOf(t) + step) % tabs.length]);
    e.preventDefault();
  });
}
$("licence-link").addEventListener("click", () => { $("licence").open = true; });

// Red at the eyepiece: chosen once, kept for the next visit.
function setRed(on) {
  document.documentElement.classList.toggle("red", on);
  $("red").setAttribute("aria-pressed", String(on));
  try { localStorage.setItem("zenicorr-red", on ? "1" : ""); } catch { /* not kept */ }
}
$("red").addEventListener("click", () => setRed(!document.documentElement.classList.contains("red")));
try { setRed(localStorage.getItem("zenicorr-red") === "1"); } catch { setRed(false); }

// Where the browser cannot run the module at all (WebAssembly turned off, as a phone's
// lockdown mode does), the page says so instead of sitting blank.
window.addEventListener("unhandledrejection", (e) => {
  showFailure(`zenicorr cannot run in this browser: ${e.reason}`);
});
