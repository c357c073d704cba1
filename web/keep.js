// The page's work kept across a reload, in the browser's own storage on this machine only:
// the lines typed in the dialogue (run again on reload), the two fields' text, the night's
// options, the pane in view, and whether each pane's results were shown (made again).

import { $, onWorkChanged } from "./common.js";
import { dialogue, startDialogue } from "./dialogue.js";
import { table, night, tableSource, nightSource, kAirmassModels, reduceTable, fitNight, tabs, select }
  from "./panes.js";

const kKept = "zenicorr-work";
// Kept up to these sizes, in characters, so that the storage (some megabytes a page) is never
// full: a field longer than this, or an opened file not shown whole, is not kept; a dialogue
// of more typed text is kept to its first lines within this.
const kKeptField = 256 * 1024;
const kKeptTyped = 64 * 1024;

let keepTimer = 0, forgotten = false;

function fieldKept(source) {
  const o = source.opened;
  if (o && !source.edited && (!o.whole || o.binary)) return null;
  return source.field.value.length <= kKeptField ? source.field.value : null;
}

function typedKept() {
  const kept = [];
  let size = 0;
  for (const text of dialogue.typed) {
    size += text.length + 1;
    if (size > kKeptTyped) break;
    kept.push(text);
  }
  return kept;
}

function workNow() {
  return {
    pane: tabs.find((t) => t.getAttribute("aria-selected") === "true").id,
    typed: typedKept(),
    table: fieldKept(tableSource), reduced: !!table.reduced,
    night: fieldKept(nightSource), fitted: !!night.reduced,
    slope: document.querySelector('input[name="slope"]:checked').value,
    airmass: $("airmass").value, altitude: $("night-altitude").checked,
    standard: $("night-standard").checked, clip: $("night-clip").value.slice(0, 32),
  };
}

// Kept a moment after the last change, so that typing is not slowed by it.
function keepWork() {
  if (forgotten || keepTimer) return;
  keepTimer = setTimeout(() => {
    keepTimer = 0;
    if (forgotten) return;
    try { localStorage.setItem(kKept, JSON.stringify(workNow())); } catch { /* not kept */ }
  }, 300);
}

function keptWork() {
  try {
    const work = JSON.parse(localStorage.getItem(kKept) || "null");
    return work && typeof work === "object" ? work : null;
  } catch {
    return null;
  }
}

// Starts the page with the work kept, if any.
export function startWork() {
  const work = keptWork();
  if (!work) return startDialogue();
  if (typeof work.table === "string") tableSource.field.value = work.table;
  if (typeof work.night === "string") nightSource.field.value = work.night;
  const slope = document.querySelector(`input[name="slope"][value="${work.slope === "common" ? "common" : "star"}"]`);
  slope.checked = true;
  if (work.airmass in kAirmassModels) $("airmass").value = work.airmass;
  $("night-altitude").checked = work.altitude === true;
  $("night-standard").checked = work.standard === true;
  if (typeof work.clip === "string") $("night-clip").value = work.clip.slice(0, 32);
  const tab = tabs.find((t) => t.id === work.pane);
  if (tab && tab !== tabs[0]) select(tab);
  if (work.reduced && tableSource.field.value) reduceTable();
  if (work.fitted && nightSource.field.value) fitNight();
  startDialogue(Array.isArray(work.typed) ? work.typed.filter((t) => typeof t === "string") : []);
}

for (const field of [tableSource.field, nightSource.field]) field.addEventListener("input", keepWork);
onWorkChanged(keepWork);
$("forget").addEventListener("click", () => {
  forgotten = true;
  try { localStorage.removeItem(kKept); } catch { /* nothing kept */ }
  location.reload();
});
