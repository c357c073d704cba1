// The table pane (zenicorr --table), the night pane (zenicorr --fit), the tabs, the red scheme,
// and the start.

// A run of the program on a pane's bytes, in slices, so that a long file leaves the page
// answering: the program's rows go to `rows` as written and are drawn between slices.
const kSlice = 25;  // milliseconds of the program's running before the page's next turn

async function runOnRows(args, bytes, rows, summary) {
  const errors = [];
  rows.reset();
  let drawn = 0;
  const run = await startProgram(await compiled, {
    args, input: inputOf(bytes, { budget: kSlice }),
    write: (fd, b) => (fd === 1 ? rows.append(b) : errors.push(b)),
    waiting: () => {
      if (rows.lines > drawn) {
        rows.draw();
        if (!drawn) performance.mark(`first-rows ${args[1]}`);
        drawn = rows.lines;
        summary.textContent = `${rows.count().toLocaleString("en")} rows so far…`;
      }
    },
  });
  rows.draw();
  if (rows.lines && !drawn) performance.mark(`first-rows ${args[1]}`);
  const stderr = decoder.decode(joinBytes(errors)) + (run.trap ? `zenicorr: stopped: ${run.trap.message}\n` : "");
  return stderr;
}

function summarize(element, count, noun, told) {
  const plural = (n, word) => `${n.toLocaleString("en")} ${n === 1 ? word : word + "s"}`;
  element.textContent = plural(count, noun) +
      (told.errors ? `, ${plural(told.errors, "error")}` : "") +
      (told.warnings ? `, ${plural(told.warnings, "warning")}` : "") + ".";
}

// Saves a pane's result as TSV (the rows as written), or as what the program writes with
// `args` (CSV, or CSV with decimal commas), run again on the same bytes.
async function saveAs(format, args, source, rows, stem) {
  let bytes = rows.bytes();
  if (format !== "tsv") {
    bytes = (await runWasi(await compiled, { args, input: source.bytes(), budget: kSlice })).stdout;
  }
  const name = format === "tsv" ? `${stem}.tsv` : format === "csv" ? `${stem}.csv` : `${stem}-decimal-comma.csv`;
  saveBytes(bytes, name, format === "tsv" ? "text/tab-separated-values" : "text/csv");
}
const kCsvOptions = { tsv: [], csv: ["--csv"], "decimal-comma": ["--csv", "--decimal-comma"] };

// ---- The table -------------------------------------------------------------------------------

const tableSource = new Source($("observations"), $("observations-note"), $("file"), () => reduceTable());
const tableRows = new Rows($("results-scroll"), $("results"), (i, row) => plotRow(row));
const kTableArgs = ["zenicorr", "--table"];

function plotRow(row) {
  const f = (name) => tableRows.field(row, name);
  const fit = {
    name: f("name"), file: tableSource.stem(),
    points: [[+f("sec1"), +f("m1"), undefined, f("sec1"), f("m1")], [+f("sec2"), +f("m2"), undefined, f("sec2"), f("m2")]],
    bc: +f("B.C."), m0: +f("m0"), mbol: +f("m_bol"), texts: { bc: f("B.C."), m0: f("m0"), mbol: f("m_bol") } };
  $("table-plot").replaceChildren(plotFigure(fit));
}

async function reduceTable() {
  for (const id of ["save-tsv", "save-csv", "save-decimal-comma", "reduce"]) $(id).disabled = true;
  $("summary").textContent = "Reducing…";
  $("messages").replaceChildren();
  $("table-plot").replaceChildren();
  const stderr = await runOnRows(kTableArgs, tableSource.bytes(), tableRows, $("summary"));
  summarize($("summary"), tableRows.count(), "row", showMessages($("messages"), stderr, tableSource));
  for (const id of ["save-tsv", "save-csv", "save-decimal-comma", "reduce"]) $(id).disabled = false;
  if (tableRows.count()) plotRow(tableRows.row(0));
  performance.mark("reduced");
}

$("reduce").addEventListener("click", reduceTable);
for (const format of ["tsv", "csv", "decimal-comma"]) {
  $(`save-${format}`).addEventListener("click",
      () => saveAs(format, ["zenicorr", ...kCsvOptions[format]], tableSource, tableRows, tableSource.stem()));
}

// ---- The night -------------------------------------------------------------------------------

const nightSource = new Source($("night"), $("night-note"), $("night-file"), () => fitNight());
const nightRows = new Rows($("night-scroll"), $("night-results"), (i, row) => showStarPlot(row, true));
const night = { residuals: new Map(), args: ["zenicorr", "--fit"] };
const kNightPlots = 24;  // stars drawn at once; a row's click draws any other

function nightArgs() {
  const args = ["zenicorr", "--fit"];
  if (document.querySelector('input[name="slope"]:checked').value === "common") args.push("--common");
  if ($("airmass").value !== "secant") args.push(`--airmass=${$("airmass").value}`);
  if ($("night-altitude").checked) args.push("--altitude");
  return args;
}

function starFit(row) {
  const f = (name) => nightRows.field(row, name);
  const name = f("name");
  return {
    name, file: `${nightSource.stem()}-${name || "star"}`.replace(/[^\w.-]+/g, "_"),
    points: (night.residuals.get(name) || []).map((r) => [+r.airmass, +r.m, +r.residual, r.airmass, r.m, r.residual]),
    bc: +f("B.C."), m0: +f("m0"), mbol: +f("m_bol"), texts: { bc: f("B.C."), m0: f("m0"), mbol: f("m_bol") } };
}

function showStarPlot(row, first) {
  const figure = plotFigure(starFit(row));
  if (first) {
    $("night-plots").prepend(figure);
    figure.scrollIntoView({ block: "nearest" });
  } else {
    $("night-plots").append(figure);
  }
}

async function fitNight() {
  const ids = ["night-save-tsv", "night-save-csv", "night-save-decimal-comma", "fit"];
  for (const id of ids) $(id).disabled = true;
  $("night-summary").textContent = "Fitting…";
  $("night-messages").replaceChildren();
  $("night-plots").replaceChildren();
  night.args = nightArgs();
  const bytes = nightSource.bytes();
  const stderr = await runOnRows(night.args, bytes, nightRows, $("night-summary"));
  summarize($("night-summary"), nightRows.count(), "star", showMessages($("night-messages"), stderr, nightSource));
  // Each observation's residual, for the plots: the same fit, a row an observation.
  night.residuals = new Map();
  const run = await runWasi(await compiled, { args: [...night.args, "--residuals"], input: bytes, budget: kSlice });
  const lines = decoder.decode(run.stdout).split("\n").filter((l) => l);
  const head = (lines.shift() || "").split("\t");
  for (const l of lines) {
    const fields = l.split("\t");
    const r = Object.fromEntries(head.map((h, i) => [h, fields[i]]));
    if (!night.residuals.has(r.name)) night.residuals.set(r.name, []);
    night.residuals.get(r.name).push(r);
  }
  for (let i = 0; i < Math.min(nightRows.count(), kNightPlots); i++) showStarPlot(nightRows.row(i), false);
  if (nightRows.count() > kNightPlots) {
    const note = document.createElement("p");
    note.textContent = `The first ${kNightPlots} stars are drawn; choose a row to draw any other.`;
    $("night-plots").append(note);
  }
  for (const id of ids) $(id).disabled = false;
  performance.mark("fitted");
}

$("fit").addEventListener("click", fitNight);
for (const format of ["tsv", "csv", "decimal-comma"]) {
  $(`night-save-${format}`).addEventListener("click",
      () => saveAs(format, [...night.args, ...kCsvOptions[format]], nightSource, nightRows, `${nightSource.stem()}-fit`));
}

// ---- Tabs, the red scheme and the rest -------------------------------------------------------

const tabs = [$("console-tab"), $("table-tab"), $("night-tab")];
function select(tab) {
  for (const t of tabs) {
    const on = t === tab;
    t.setAttribute("aria-selected", String(on));
    t.tabIndex = on ? 0 : -1;
    $(t.getAttribute("aria-controls")).hidden = !on;
  }
  tab.focus();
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
startDialogue();
