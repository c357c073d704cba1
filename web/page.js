// The page around the module: the dialogue as a console shows it, and the table mode for a
// pasted or opened file of observations.
"use strict";

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The module is carried in the page itself: a page opened from a file may not fetch another.
const compiled = (async () => {
  const text = atob($("module").textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return WebAssembly.compile(bytes);
})();

function showFailure(text) {
  $("failure").textContent = text;
  $("failure").hidden = !text;
}

// ---- The dialogue ----------------------------------------------------------------------------
// A page cannot hold a program inside a read until a line is typed. Instead, each line typed
// runs the program again from its start on all the lines typed so far. It is deterministic, so
// its output repeats what the screen already shows and goes on from there to the next question,
// where the run stops; only that new part is added.

const screen = $("screen"), line = $("line");
const dialogue = { lines: [], shown: 0, history: [], recall: 0, busy: false };

function addToScreen(text, typed) {
  if (!text) return;
  if (typed) {
    const span = document.createElement("span");
    span.className = "typed";
    span.textContent = text;
    screen.append(span);
  } else {
    screen.append(text);
  }
}

async function replay() {
  dialogue.busy = true;
  screen.setAttribute("aria-busy", "true");
  const run = await runWasi(await compiled, {
    args: ["zenicorr"],
    input: dialogue.lines.map((l) => encoder.encode(l + "\n")),
    waitAtEnd: true,
  });
  addToScreen(decoder.decode(run.stdout.subarray(dialogue.shown)), false);
  dialogue.shown = run.stdout.length;
  showFailure(decoder.decode(run.stderr) + (run.trap ? `zenicorr: stopped: ${run.trap.message}` : ""));
  const ended = run.status !== null;
  line.hidden = ended;
  $("keys").hidden = ended;
  $("ended").hidden = !ended;
  if (ended) {
    $("again").focus();
  } else {
    // Read out on reaching the field, the question names what to type.
    const text = screen.textContent;
    line.setAttribute("aria-label", text.slice(text.lastIndexOf("\n") + 1).trim() || "Answer");
    line.disabled = false;
    line.focus({ preventScroll: true });
    line.scrollIntoView({ block: "nearest" });
  }
  dialogue.busy = false;
  screen.setAttribute("aria-busy", "false");
}

function send() {
  if (dialogue.busy || line.hidden) return;
  const text = line.value;
  // The line stays on the screen where it was typed, as a terminal's echo leaves it.
  addToScreen(text + "\n", true);
  dialogue.lines.push(text);
  if (text.trim() && text !== dialogue.history[dialogue.history.length - 1]) {
    dialogue.history.push(text);
  }
  dialogue.recall = dialogue.history.length;
  line.value = "";
  return replay();
}

function recall(step) {
  const at = dialogue.recall + step;
  if (at < 0 || at > dialogue.history.length) return;
  dialogue.recall = at;
  line.value = at < dialogue.history.length ? dialogue.history[at] : "";
  line.setSelectionRange(line.value.length, line.value.length);
}

function startDialogue() {
  dialogue.lines = [];
  dialogue.shown = 0;
  screen.textContent = "";
  line.value = "";
  return replay();
}

line.addEventListener("keydown", (e) => {
  if (e.key === "Enter") send();
  else if (e.key === "ArrowUp") recall(-1);
  else if (e.key === "ArrowDown") recall(+1);
  else return;
  e.preventDefault();
});
// The keys below the console leave the focus, and a phone's keyboard, on the line.
for (const id of ["minus", "letters", "send"]) {
  $(id).addEventListener("mousedown", (e) => e.preventDefault());
}
$("send").addEventListener("click", send);
// A phone's keyboard for decimals may have no minus sign, and no blank for several numbers on
// one line.
$("minus").addEventListener("click", () => {
  line.setRangeText("-", line.selectionStart, line.selectionEnd, "end");
  line.focus();
});
$("letters").addEventListener("click", () => {
  const letters = line.inputMode === "decimal";
  line.inputMode = letters ? "text" : "decimal";
  $("letters").setAttribute("aria-pressed", String(letters));
  line.blur();
  line.focus();
});
$("again").addEventListener("click", startDialogue);
$("console").addEventListener("click", () => {
  if (!line.hidden && !window.getSelection().toString()) line.focus();
});

// ---- The table -------------------------------------------------------------------------------

const table = { opened: null, name: "zenicorr", input: null, tsv: null };

function decodeFile(bytes) {
  const utf16 = bytes[0] === 0xff && bytes[1] === 0xfe ? "utf-16le"
              : bytes[0] === 0xfe && bytes[1] === 0xff ? "utf-16be" : "utf-8";
  return new TextDecoder(utf16).decode(bytes);
}

// Rows shown on the page at the most: a browser takes seconds to lay out a table of a hundred
// thousand. The saved files hold every row.
const kShownRows = 5000;

function showTable(tsv, errors) {  // errors: the text of standard error
  const rows = decoder.decode(tsv).split("\n").filter((r) => r !== "").map((r) => r.split("\t"));
  const head = $("results").tHead, body = $("results").tBodies[0];
  head.replaceChildren();
  body.replaceChildren();
  if (rows.length) {
    const tr = head.insertRow();
    for (const name of rows[0]) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = name;
      tr.append(th);
    }
  }
  for (const row of rows.slice(1, 1 + kShownRows)) {
    const tr = body.insertRow();
    row.forEach((field, i) => {
      const td = tr.insertCell();
      td.textContent = field;
      if (i > 0) td.className = "number";
    });
  }
  // The lines are those of the text pasted or opened: "line 3", not "standard input:3".
  const messages = errors.split("\n").filter((m) => m !== "")
      .map((m) => m.replace(/^zenicorr: standard input:(\d+): /, "line $1: ")
                   .replace(/^zenicorr: standard input: /, ""));
  const warnings = messages.filter((m) => /^(line \d+: )?warning: /.test(m)).length;
  const failures = messages.length - warnings;
  $("messages").replaceChildren(...messages.map((m) => {
    const li = document.createElement("li");
    li.textContent = m;
    return li;
  }));
  const count = Math.max(rows.length - 1, 0);
  $("summary").textContent = `${count} ${count === 1 ? "row" : "rows"}` +
      (failures ? `, ${failures} ${failures === 1 ? "error" : "errors"}` : "") +
      (warnings ? `, ${warnings} ${warnings === 1 ? "warning" : "warnings"}` : "") + "." +
      (count > kShownRows ? ` The first ${kShownRows} are shown; the saved files hold all.` : "");
}

async function reduceTable() {
  // An opened file goes to the program as its bytes, so that it reads UTF-16 and byte order
  // marks itself, as it does from a file.
  table.input = table.opened || encoder.encode($("observations").value);
  const run = await runWasi(await compiled, { args: ["zenicorr", "--table"], input: [table.input] });
  table.tsv = run.stdout;
  showTable(run.stdout, decoder.decode(run.stderr) + (run.trap ? `zenicorr: stopped: ${run.trap.message}\n` : ""));
  $("save-tsv").disabled = $("save-csv").disabled = $("save-decimal-comma").disabled = false;
}

// The table as TSV, as CSV, or as CSV for a spreadsheet whose decimal mark is a comma.
async function save(format) {
  let bytes = table.tsv;
  if (format !== "tsv") {
    const args = format === "csv" ? ["zenicorr", "--csv"] : ["zenicorr", "--csv", "--decimal-comma"];
    bytes = (await runWasi(await compiled, { args, input: [table.input] })).stdout;
  }
  const type = format === "tsv" ? "text/tab-separated-values" : "text/csv";
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = format === "tsv" ? `${table.name}.tsv` : format === "csv" ? `${table.name}.csv`
                                   : `${table.name}-decimal-comma.csv`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

$("reduce").addEventListener("click", reduceTable);
$("observations").addEventListener("input", () => { table.opened = null; });
$("file").addEventListener("change", async () => {
  const file = $("file").files[0];
  if (!file) return;
  table.opened = new Uint8Array(await file.arrayBuffer());
  table.name = file.name.replace(/\.[^.]*$/, "") || "zenicorr";
  $("observations").value = decodeFile(table.opened);
  $("file").value = "";  // so that the same file, changed, can be opened again
  await reduceTable();
});
$("save-tsv").addEventListener("click", () => save("tsv"));
$("save-csv").addEventListener("click", () => save("csv"));
$("save-decimal-comma").addEventListener("click", () => save("decimal-comma"));

// ---- Tabs and the rest -----------------------------------------------------------------------

const tabs = [$("console-tab"), $("table-tab")];
function select(tab) {
  for (const t of tabs) {
    const on = t === tab;
    t.setAttribute("aria-selected", String(on));
    t.tabIndex = on ? 0 : -1;
    $(t.getAttribute("aria-controls")).hidden = !on;
  }
  tab.focus();
}
for (const t of tabs) {
  t.addEventListener("click", () => select(t));
  t.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    select(tabs[(tabs.indexOf(t) + 1) % tabs.length]);
    e.preventDefault();
  });
}
$("licence-link").addEventListener("click", () => { $("licence").open = true; });

// Where the browser cannot run the module at all (WebAssembly turned off, as a phone's
// lockdown mode does), the page says so instead of sitting blank.
window.addEventListener("unhandledrejection", (e) => {
  showFailure(`zenicorr cannot run in this browser: ${e.reason}`);
});
startDialogue().then(() => performance.mark("first-question"));
