// The dialogue as a console shows it, with each pass's results in a card of their own and
// their plot.

import { $, encoder, decoder, compiled, showFailure, copyText, workChanged } from "./common.js";
import { Input, startProgram } from "./wasi.js";
import { plotFigure } from "./plot.js";

// ---- The dialogue ----------------------------------------------------------------------------
// The program runs once for the whole dialogue: at each read it waits, out of the module (see
// wasi.js), for the line typed. Its output is shown in blocks, a pass each, so that the
// browser lays out only the block that grows; each pass's results get a card below them.

const screen = $("screen"), line = $("line");
export const dialogue = { asked: false, columns: 0, plotPixels: 0, input: null, history: [], recall: 0, busy: false,
                   ended: false, block: null, text: null, pending: "", passes: 0, question: "",
                   typed: [], replay: [] };
// The ends of the four questions of a pass, by which the page knows which one is asked.
const kQuestions = ["zenith angle for m1 in floating-point: ", "zenith angle for m2 in floating-point: ",
                    "magnitude at alpha1 in floating-point: ", "magnitude at alpha2 in floating-point: "];

// A new block of the log, into which the program's text and the typed lines go. Blocks are
// kept in groups of a hundred, so that as the log grows a block's change makes the browser
// look again at one group's blocks and the list of groups, not at every block.
const kGroup = 100;
// A group far out of view is folded: its passes are not drawn at all, the group keeping their
// height, so that the browser holds no layout or painting of thousands of passes; it unfolds
// when scrolled near. The last group, where the dialogue goes on, is never folded.
// A group never drawn (passes answered all at once, off screen) has no layout to let go of.
// The heights are all read before any group is folded, so that the browser lays out once.
const folds = new IntersectionObserver((entries) => {
  const folding = [];
  for (const { target: group, isIntersecting } of entries) {
    const folded = group.classList.contains("folded");
    if (isIntersecting) {
      group.dataset.drawn = "yes";
      if (folded) group.classList.remove("folded"), group.style.height = "";
    } else if (!folded && group.dataset.drawn && group !== screen.lastElementChild) {
      folding.push([group, group.getBoundingClientRect().height]);
    }
  }
  for (const [group, height] of folding) {
    group.style.height = `${height}px`;
    group.classList.add("folded");
  }
}, { rootMargin: "200% 0px" });
// How many characters of the console's font fit its width, measured in the block in view.
function measureColumns() {
  const probe = document.createElement("span");
  probe.textContent = "0".repeat(100);
  dialogue.text.append(probe);
  dialogue.columns = Math.floor(dialogue.text.clientWidth / (probe.getBoundingClientRect().width / 100));
  probe.remove();
  // A card's plot is drawn for the width it has: the log's, less the card's frame.
  dialogue.plotPixels = dialogue.text.clientWidth - 24;
}
window.addEventListener("resize", () => { dialogue.text && measureColumns(); });

function newBlock() {
  const block = document.createElement("div");
  block.className = "pass";
  const text = document.createElement("pre");
  text.className = "text";
  block.append(text);
  let group = screen.lastElementChild;
  if (!group || group.childElementCount >= kGroup) {
    group = document.createElement("div");
    group.className = "group";
    screen.append(group);
    folds.observe(group);
  }
  group.append(block);
  dialogue.block = block;
  dialogue.text = text;
}

function addTyped(text) {
  const span = document.createElement("span");
  span.className = "typed";
  span.textContent = text;
  dialogue.text.append(span);
}

// Hands the program's text, written so far, to the log: a pass's results end its block with
// the results card, and the closing question starts the next.
function showOutput() {
  const cards = [];
  let text = dialogue.pending;
  dialogue.pending = "";
  for (;;) {
    const results = text.indexOf("\nREF: ");
    const end = results < 0 ? -1 : text.indexOf("\n", results + 1);
    if (end < 0) break;
    dialogue.text.append(text.slice(0, end + 1));
    text = text.slice(end + 1);
    const card = resultsCard(dialogue.text.textContent);
    if (card) dialogue.block.append(card), cards.push(card);
    newBlock();
  }
  // Of the passes answered at once, only the last is drawn.
  if (cards.length) showPlot(cards[cards.length - 1], cards[cards.length - 1].plot, true);
  if (text) dialogue.text.append(text);
  const last = dialogue.text.lastChild;
  if (last && last.nodeType === Node.TEXT_NODE) {
    const all = last.textContent;
    dialogue.question = all.slice(all.lastIndexOf("\n") + 1);
  }
}

// The figures of a pass as the program printed them, read from its text.
function passFigures(text) {
  const get = (pattern) => (text.match(pattern) || [])[1];
  const f = {
    m1: get(/m1 = (\S+), alpha1 = /), alpha1: get(/, alpha1 = (\S+) degrees/),
    m2: get(/m2 = (\S+), alpha2 = /), alpha2: get(/, alpha2 = (\S+) degrees/),
    sec1: get(/sec\(alpha1\)= (\S+) \./), sec2: get(/sec\(alpha2\)= (\S+) \./),
    bc: get(/B\.C\. = (\S+), m0 = /), m0: get(/, m0 = (\S+), m_bol = /), mbol: get(/, m_bol = (\S+)\.\n/),
  };
  return Object.values(f).every((v) => v !== undefined) ? f : null;
}

// Plots are kept drawn for the latest passes only: a long dialogue would otherwise hold
// thousands of drawings. An older card draws its plot again when opened.
const kDrawnPlots = 8;
const drawnPlots = [];

function resultsCard(text) {
  const f = passFigures(text);
  if (!f) return null;
  dialogue.passes++;
  const card = document.createElement("section");
  card.className = "card";
  card.setAttribute("aria-label", `Results of pass ${dialogue.passes}`);
  const figures = document.createElement("dl");
  for (const [term, value, main] of [["B.C.", f.bc, true], ["m0", f.m0, true], ["m_bol", f.mbol, true],
                                     ["X1", f.sec1, false], ["X2", f.sec2, false]]) {
    const div = document.createElement("div");
    div.className = main ? "result" : "result airmass";
    const dt = document.createElement("dt"), dd = document.createElement("dd");
    dt.textContent = term;
    dd.textContent = value;
    div.append(dt, dd);
    figures.append(div);
  }
  const copy = document.createElement("button");
  copy.type = "button";
  copy.className = "copy";
  copy.textContent = "Copy";
  copy.setAttribute("aria-label", `Copy B.C., m0, m_bol, X1 and X2 of pass ${dialogue.passes}`);
  const line = [f.bc, f.m0, f.mbol, f.sec1, f.sec2].join("\t");
  copy.dataset.copy = line;
  copy.addEventListener("click", () => copyText(line, copy));
  // A button that shows the plot or hides it: a <details> of each of thousands of passes
  // would cost the browser a look at all of them each time one is added.
  const toggle = document.createElement("button");
  toggle.type = "button";
  toggle.className = "plot-toggle";
  toggle.setAttribute("aria-expanded", "false");
  toggle.textContent = "Show the plot";
  const fit = {
    name: "", file: "zenicorr",
    points: [[+f.sec1, +f.m1, undefined, f.sec1, f.m1], [+f.sec2, +f.m2, undefined, f.sec2, f.m2]],
    bc: +f.bc, m0: +f.m0, mbol: +f.mbol, texts: { bc: f.bc, m0: f.m0, mbol: f.mbol } };
  toggle.addEventListener("click", () => showPlot(card, fit, toggle.getAttribute("aria-expanded") !== "true"));
  card.plot = fit;
  card.append(figures, copy, toggle);
  return card;
}

function showPlot(card, fit, show) {
  const toggle = card.querySelector(".plot-toggle");
  toggle.setAttribute("aria-expanded", String(show));
  toggle.textContent = show ? "Hide the plot" : "Show the plot";
  const drawn = card.querySelector(".plot");
  if (!show) {
    if (drawn) drawn.remove();
    return;
  }
  if (drawn) return;
  card.append(plotFigure(fit, dialogue.plotPixels));
  if (drawnPlots.includes(card)) drawnPlots.splice(drawnPlots.indexOf(card), 1);
  drawnPlots.push(card);
  while (drawnPlots.length > kDrawnPlots) {
    const old = drawnPlots.shift();
    if (old.isConnected && old.querySelector(".plot")) showPlot(old, null, false);
  }
}

function waitForLine() {
  showOutput();
  screen.setAttribute("aria-busy", "false");
  dialogue.busy = false;
  // The answer is typed where the question ends, as on a terminal.
  if (!dialogue.columns) measureColumns();
  dialogue.text.append(line);
  // Where the question leaves too little of the line, the answer is typed under it: the
  // program's line stays whole from its first character, and the block is never scrolled
  // sideways but by the user.
  line.classList.toggle("below", dialogue.question.length + 8 > dialogue.columns);
  line.setAttribute("aria-label", dialogue.question.trim() || "Answer");
  line.disabled = false;
  showHint();
  if (dialogue.replay.length) return replayNext();
  line.focus({ preventScroll: true });
  const console = $("console"), sideways = console.scrollLeft;
  line.scrollIntoView({ block: "nearest" });
  console.scrollLeft = sideways;
  if (!dialogue.asked) performance.mark("first-question"), dialogue.asked = true;
  // One mark, moved to each wait: marks kept would be a list that grows with the log.
  performance.clearMarks("waiting");
  performance.mark("waiting");
}

function ended(run) {
  showOutput();
  showFailure(run.trap ? `zenicorr: stopped: ${run.trap.message}` : $("failure").textContent);
  dialogue.ended = true;
  line.hidden = true;
  $("console-pane").append(line);
  $("hint").textContent = "";
  $("keys").hidden = true;
  $("ended").hidden = false;
  screen.setAttribute("aria-busy", "false");
  $("again").focus();
  // A dialogue kept from before the reload may have ended: the page is ready all the same.
  if (!dialogue.asked) performance.mark("first-question"), dialogue.asked = true;
  dialogue.replay = [];
  performance.clearMarks("waiting");
  performance.mark("waiting");
}

// Lines typed before, sent again one at a wait as if typed (a reload's dialogue); between
// slices of them the page draws and answers.
let replayedSince = 0;
function replayNext() {
  if (performance.now() - replayedSince < kReplaySlice) return send(dialogue.replay.shift());
  setTimeout(() => {
    replayedSince = performance.now();
    if (!dialogue.ended && dialogue.replay.length) send(dialogue.replay.shift());
  }, 0);
}
const kReplaySlice = 25;  // milliseconds

export async function startDialogue(replay = []) {
  dialogue.replay = [...replay];
  dialogue.typed = [];
  replayedSince = performance.now();
  dialogue.input = new Input();
  dialogue.ended = false;
  dialogue.passes = 0;
  dialogue.busy = true;
  screen.replaceChildren();
  drawnPlots.length = 0;
  newBlock();
  line.value = "";
  line.hidden = false;
  $("keys").hidden = false;
  $("ended").hidden = true;
  let errors = "";
  const run = await startProgram(await compiled, {
    args: ["zenicorr"],
    input: dialogue.input,
    write: (fd, bytes) => {
      if (fd === 1) dialogue.pending += decoder.decode(bytes, { stream: true });
      else showFailure(errors += decoder.decode(bytes));
    },
    waiting: waitForLine,
  });
  ended(run);
}

function send(text = line.value) {
  if (dialogue.busy || dialogue.ended) return;
  dialogue.busy = true;
  screen.setAttribute("aria-busy", "true");
  line.value = "";
  $("hint").textContent = "";
  line.remove();
  // The line stays on the screen where it was typed, as a terminal's echo leaves it; a long
  // one is shown whole, the block scrolling sideways as the user chooses.
  addTyped(text + "\n");
  dialogue.typed.push(text);
  workChanged();
  if (text.trim() && text !== dialogue.history[dialogue.history.length - 1]) {
    dialogue.history.push(text);
  }
  dialogue.recall = dialogue.history.length;
  dialogue.input.push(encoder.encode(text + "\n"));
}

function recall(step) {
  const at = dialogue.recall + step;
  if (at < 0 || at > dialogue.history.length) return;
  dialogue.recall = at;
  line.value = at < dialogue.history.length ? dialogue.history[at] : "";
  line.setSelectionRange(line.value.length, line.value.length);
  showHint();
}

// ---- What the program will take of a line ----------------------------------------------------
// The program reads each answer as a word, the longest decimal number at its start (a sign,
// digits with at most one point, an exponent); the closing answer as an integer. Where it
// would take less than was typed, a line under the field says so; what is sent is what was
// typed.

const kDecimalStart = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

function readingOf(text, question) {
  const words = text.split(/[ \t\n\v\f\r]+/).filter((w) => w);
  const notes = [];
  // The questions of a pass are answered in turn by the words of a line: four numbers, then
  // the closing integer.
  let asked = question.endsWith("exit:") ? 4 : Math.max(0, kQuestions.findIndex((q) => question.endsWith(q)));
  const number = (word) => {
    const taken = (word.match(kDecimalStart) || [""])[0];
    if (taken === word) return "";
    const rest = word.slice(taken.length);
    if (!taken) return `“${word}” is no number: it is read as 0`;
    return `“${word}” is read as ${taken}` +
        (rest.startsWith(",") && /^\d/.test(rest.slice(1)) ? ": decimals take a point" : `; “${rest}” is passed over`);
  };
  for (const word of words) {
    if (asked < 4) {
      const note = number(word);
      if (note) notes.push(note);
      asked++;
      continue;
    }
    const integer = (word.match(/^[+-]?\d+/) || [""])[0];
    const more = /^\+?0*1$/.test(integer);
    if (!integer) {
      const note = number(word);
      notes.push(`“${word}” is no integer: another pass follows, and “${word}” is its first answer` +
                 (note ? `. ${note}` : ""));
      break;
    }
    if (integer !== word) {
      notes.push(`“${word}” is read as ${integer}` + (more
          ? `; “${word.slice(integer.length)}” is the next pass's first answer` : ", which ends the dialogue"));
      break;
    }
    if (!more) break;
    asked = 0;
  }
  return notes.join(". ") + (notes.length ? "." : "");
}

function showHint() {
  $("hint").textContent = dialogue.ended ? "" : readingOf(line.value, dialogue.question);
}

line.addEventListener("input", showHint);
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
$("send").addEventListener("click", () => send());
// A phone's keyboard for decimals may have no minus sign, and no blank for several numbers on
// one line.
$("minus").addEventListener("click", () => {
  line.setRangeText("-", line.selectionStart, line.selectionEnd, "end");
  line.focus();
  showHint();
});
$("letters").addEventListener("click", () => {
  const letters = line.inputMode === "decimal";
  line.inputMode = letters ? "text" : "decimal";
  $("letters").setAttribute("aria-pressed", String(letters));
  line.blur();
  line.focus();
});
$("again").addEventListener("click", () => { startDialogue(); workChanged(); });
$("console").addEventListener("click", (e) => {
  if (e.target.closest(".card")) return;
  if (!dialogue.ended && !window.getSelection().toString()) line.focus();
});
