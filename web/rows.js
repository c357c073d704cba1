// What the table and night panes share: the text they reduce (typed, pasted, or a file opened
// as its bytes), the program's messages about its lines, and its rows, drawn as scrolled.

import { encoder, decoder } from "./common.js";
import { joinBytes } from "./wasi.js";

// A file longer than this is not put into the field whole: a field of millions of lines takes
// the browser many seconds and gigabytes. The field then shows a stretch of its lines.
const kFieldBytes = 1 << 20;
const kFieldWindow = 2000;  // lines shown of such a file

const utf8Strict = new TextDecoder("utf-8", { fatal: true });

function bomEncoding(bytes) {
  return bytes[0] === 0xff && bytes[1] === 0xfe ? "utf-16le"
       : bytes[0] === 0xfe && bytes[1] === 0xff ? "utf-16be" : null;
}

// What a file's first bytes say it is, where it has no byte order mark: UTF-16 of one order
// (text of ASCII letters and digits has a zero byte every other byte, on one side only),
// "binary" (a zero byte anywhere else: no table of observations holds one), or null for text.
const kSniffed = 4096;
function sniff(bytes) {
  const n = Math.min(bytes.length, kSniffed) & ~1;
  let even = 0, odd = 0;
  for (let i = 0; i < n; i += 2) {
    if (bytes[i] === 0) even++;
    if (bytes[i + 1] === 0) odd++;
  }
  const half = n / 2;
  if (half >= 2 && odd >= half * 0.4 && even <= half * 0.05) return "utf-16le";
  if (half >= 2 && even >= half * 0.4 && odd <= half * 0.05) return "utf-16be";
  return bytes.subarray(0, kSniffed).includes(0) ? "binary" : null;
}
const kMarks = { "utf-16le": [0xff, 0xfe], "utf-16be": [0xfe, 0xff] };

// Where each line of `bytes` starts, found as far as line `upTo` (from 1) is asked for:
// `starts[i]` is where line i + 1 starts, and `done` says whether all are found.
function findLines(lines, bytes, upTo) {
  const starts = lines.starts;
  while (!lines.done && starts.length <= upTo) {
    const at = bytes.indexOf(10, starts[starts.length - 1]);
    if (at < 0 || at + 1 === bytes.length) lines.done = true;
    else starts.push(at + 1);
  }
  return lines;
}

// The text of a pane: its field, and the file opened into it, whose bytes are what the
// program reads until the field is edited.
export class Source {
  constructor(field, note, fileInput, onOpened) {
    Object.assign(this, { field, note, fileInput, opened: null, edited: false });
    field.addEventListener("input", () => {
      if (this.opened && !this.edited) {
        this.edited = true;
        this.showNote("");
      }
    });
    fileInput.addEventListener("change", async () => {
      const file = fileInput.files[0];
      if (!file) return;
      await this.open(file.name, new Uint8Array(await file.arrayBuffer()));
      fileInput.value = "";  // so that the same file, changed, can be opened again
      // The field drawn first, in a task of its own.
      setTimeout(onOpened, 0);
    });
    note.querySelector("button").addEventListener("click", () => this.askToEdit());
  }

  // What messages call the text.
  label() {
    return !this.opened ? "pasted text" : this.edited ? `${this.opened.name} (edited)` : this.opened.name;
  }

  stem() {
    return (this.opened && this.opened.name.replace(/\.[^.]*$/, "")) || "zenicorr";
  }

  // Why the text is no table at all, where the page can tell: "" where it may be one.
  refusal() {
    return this.opened && !this.edited && this.opened.binary
      ? `${this.opened.name} is no table of observations: it holds bytes that are not text ` +
        "(a zero byte among its first ones). Open the file of observations, saved as text."
      : "";
  }

  // The bytes the program reads: an opened file as it is, so that it reads UTF-16, byte order
  // marks and any other bytes itself, as it does from a file.
  bytes() {
    return this.opened && !this.edited ? this.opened.bytes : encoder.encode(this.field.value);
  }

  async open(name, bytes) {
    let encoding = bomEncoding(bytes);
    const sniffed = encoding ? null : sniff(bytes);
    if (sniffed === "binary") {
      this.opened = { name, bytes, binary: true, whole: false, lines: { starts: [0], done: false }, shown: 1 };
      this.edited = false;
      this.field.value = "";
      this.field.readOnly = false;
      this.showNote("");
      return;
    }
    // UTF-16 without its mark is given to the program with the mark, by which it reads UTF-16.
    if (sniffed) bytes = joinBytes([new Uint8Array(kMarks[sniffed]), bytes]), encoding = sniffed;
    let text = null, utf8 = true;
    if (bytes.length <= kFieldBytes) {
      if (encoding) {
        text = new TextDecoder(encoding).decode(bytes);
      } else {
        try { text = utf8Strict.decode(bytes); } catch { utf8 = false; }
      }
    }
    this.opened = { name, bytes, encoding, utf8, whole: text !== null, lines: { starts: [0], done: false }, shown: 1 };
    this.edited = false;
    if (text !== null) {
      this.field.value = text;
      this.field.readOnly = false;
      this.showNote(sniffed ? `${name} is UTF-16 (${sniffed === "utf-16le" ? "little" : "big"}-endian) ` +
                              "without a byte order mark: it is read as such." : "");
    } else if (!utf8) {
      this.field.value = decoder.decode(bytes);
      this.field.readOnly = true;
      this.showNote(`${name} is not UTF-8 text: it is reduced as its bytes, as the program reads ` +
                    `a file. The field shows it with � where a byte is not UTF-8, and only to read.`, true);
    } else {
      this.showWindow(1);
    }
  }

  // A long file: the field shows its lines around `center`, to read.
  showWindow(center) {
    const o = this.opened;
    const { starts, done } = findLines(o.lines, o.bytes, center + kFieldWindow);
    const lines = starts.length;  // as far as they are found
    const first = Math.max(1, Math.min(center - kFieldWindow / 2, lines - kFieldWindow + 1));
    const last = Math.min(lines, first + kFieldWindow - 1);
    const end = last < lines ? starts[last] : o.bytes.length;
    this.field.value = new TextDecoder(o.encoding || "utf-8").decode(o.bytes.subarray(starts[first - 1], end));
    this.field.readOnly = true;
    o.shown = first;
    const count = done ? `${lines.toLocaleString("en")} lines, ` : "";
    this.showNote(`${o.name}: ${count}${(o.bytes.length / 1e6).toFixed(1)} MB, reduced as opened. The ` +
                  `field shows lines ${first.toLocaleString("en")} to ${last.toLocaleString("en")}, ` +
                  "to read; a file this long is edited elsewhere.", false);
  }

  showNote(text, canEdit) {
    this.note.hidden = !text;
    this.note.querySelector("span").textContent = text;
    const button = this.note.querySelector("button");
    button.hidden = !canEdit;
    button.textContent = "Edit as text";
    delete button.dataset.asked;
  }

  // Editing a file that is not UTF-8 changes its bytes: the page asks first.
  askToEdit() {
    const button = this.note.querySelector("button");
    if (!button.dataset.asked) {
      this.note.querySelector("span").textContent =
          "Editing replaces each byte that is not UTF-8 with �, and the names that hold one change. ";
      button.textContent = "Edit all the same";
      button.dataset.asked = "yes";
      return;
    }
    this.field.readOnly = false;
    this.edited = true;
    this.showNote("");
    this.field.focus();
  }

  // Selects line `n` (from 1) of the text in the field, showing the stretch of a long file
  // that holds it.
  selectLine(n) {
    if (this.opened && !this.edited && !this.opened.whole && this.opened.utf8) {
      if (n < this.opened.shown || n >= this.opened.shown + kFieldWindow) this.showWindow(n);
      n -= this.opened.shown - 1;
    }
    const text = this.field.value;
    let start = 0;
    for (let i = 1; i < n; i++) {
      const end = text.indexOf("\n", start);
      if (end < 0) return;
      start = end + 1;
    }
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    this.field.focus({ preventScroll: true });
    this.field.setSelectionRange(start, end);
    const height = parseFloat(getComputedStyle(this.field).lineHeight) || 20;
    this.field.scrollTop = Math.max(0, (n - 1) * height - this.field.clientHeight / 2);
    this.field.scrollIntoView({ block: "nearest" });
  }
}

// The program's standard error as messages of a pane: each line it names is the source's,
// and a click on it selects that line in the field. Warnings are counted apart.
const kShownMessages = 500;

export function showMessages(list, errors, source) {
  const all = errors.split("\n").filter((m) => m !== "");
  const items = [];
  let warnings = 0;
  for (const [i, m] of all.entries()) {
    const at = m.match(/^zenicorr: standard input:(\d+): (.*)$/);
    const why = at ? at[2] : m.replace(/^zenicorr: (standard input: )?/, "");
    if (/^warning: /.test(why)) warnings++;
    if (i >= kShownMessages) continue;
    const li = document.createElement("li");
    if (at) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "message";
      button.dataset.line = at[1];
      button.textContent = `${source.label()}, line ${at[1]}: ${why}`;
      button.addEventListener("click", () => source.selectLine(+at[1]));
      li.append(button);
    } else {
      li.textContent = `${source.label()}: ${why}`;
    }
    if (/^warning: /.test(why)) li.className = "warning";
    items.push(li);
  }
  if (all.length > kShownMessages) {
    const li = document.createElement("li");
    li.textContent = `and ${all.length - kShownMessages} more`;
    items.push(li);
  }
  list.replaceChildren(...items);
  return { errors: all.length - warnings, warnings };
}

// The rows the program writes, kept as its bytes and drawn only where scrolled to: a million
// rows of table cells would take the browser minutes and gigabytes. The name (and the filter)
// and the three results, by either set of names, come first, where a phone shows them; the
// saved files keep the program's order.
const kFirstColumns = ["name", "filter", "B.C.", "m0", "m_bol", "k", "m_zenith", "m_outside"];
// The columns of words; every other one holds numbers, set right.
const kTextColumns = ["name", "filter"];

// Lines of the program's output, kept as its bytes with where each starts.
export class Lines {
  constructor() { this.clear(); }

  clear() {
    this.data = new Uint8Array(1 << 16);
    this.length = 0;
    this.starts = new Uint32Array(1 << 12);
    this.lines = 0;  // complete lines, the header among them
  }

  append(bytes) {
    if (this.length + bytes.length > this.data.length) {
      let size = this.data.length * 2;
      while (size < this.length + bytes.length) size *= 2;
      const data = new Uint8Array(size);
      data.set(this.data.subarray(0, this.length));
      this.data = data;
    }
    this.data.set(bytes, this.length);
    const from = this.length;
    this.length += bytes.length;
    // Searched in what is written only: past it, the buffer's spare room would be searched too.
    const written = this.data.subarray(0, this.length);
    for (let at = written.indexOf(10, from); at >= 0; at = written.indexOf(10, at + 1)) {
      if (this.lines + 2 > this.starts.length) {
        const starts = new Uint32Array(this.starts.length * 2);
        starts.set(this.starts);
        this.starts = starts;
      }
      this.starts[++this.lines] = at + 1;
    }
  }

  bytes() { return this.data.subarray(0, this.length); }
  line(i) {  // 0 is the header
    return decoder.decode(this.data.subarray(this.starts[i], this.starts[i + 1] - 1)).split("\t");
  }
  // The first `n` fields of line i, as they are written, with their tabs: the star's name (and
  // its filter), in the fit mode's output.
  first(i, n = 1) {
    const start = this.starts[i], end = this.starts[i + 1] - 1, line = this.data.subarray(start, end);
    let tab = -1;
    for (let k = 0; k < n && (tab = line.indexOf(9, tab + 1)) >= 0; k++);
    return decoder.decode(this.data.subarray(start, tab < 0 ? end : start + tab));
  }
}

export class Rows extends Lines {
  constructor(scroll, table, onChoose) {
    super();
    Object.assign(this, { scroll, table, onChoose, rowHeight: 0 });
    this.reset();
    scroll.addEventListener("scroll", () => this.draw());
    new ResizeObserver(() => this.draw()).observe(scroll);
    table.tBodies[0].addEventListener("click", (e) => {
      const tr = e.target.closest("tr[data-row]");
      if (tr) this.choose(+tr.dataset.row);
    });
    table.tBodies[0].addEventListener("keydown", (e) => {
      const tr = e.target.closest("tr[data-row]");
      if (tr && (e.key === "Enter" || e.key === " ")) this.choose(+tr.dataset.row), e.preventDefault();
    });
  }

  reset() {
    this.clear();
    this.header = null;
    this.order = null;
    this.chosen = -1;
    this.drawn = "";
    this.printing = false;
    this.table.tHead.replaceChildren();
    this.table.tBodies[0].replaceChildren();
  }

  count() { return Math.max(this.lines - 1, 0); }
  row(i) { return this.line(i + 1); }
  field(row, name) { return row[this.header.indexOf(name)]; }

  drawHeader() {
    this.header = this.line(0);
    const first = kFirstColumns.map((n) => this.header.indexOf(n)).filter((i) => i >= 0);
    this.order = [...first, ...this.header.keys()].filter((i, at, all) => all.indexOf(i) === at);
    const tr = document.createElement("tr");
    for (const i of this.order) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = this.header[i];
      if (!kTextColumns.includes(this.header[i])) th.className = "number";
      tr.append(th);
    }
    this.table.tHead.replaceChildren(tr);
  }

  // Draws the rows in view, and a spacer above and below them for the rest.
  draw() {
    // On paper every row stands drawn: the new layout's resize must not draw them as scrolled.
    if (this.lines < 1 || this.printing) return;
    if (!this.header) this.drawHeader();
    const body = this.table.tBodies[0];
    const count = this.count();
    if (!this.rowHeight) {
      body.replaceChildren(this.rowElement(0));
      this.rowHeight = body.firstChild.getBoundingClientRect().height || 24;
    }
    const h = this.rowHeight;
    // Past a few million pixels a browser stops laying out: the spacers then stand for the
    // rows in proportion.
    const full = count * h, capped = Math.min(full, 1.5e7);
    const seen = Math.ceil(this.scroll.clientHeight / h) + 1;
    const fraction = capped > this.scroll.clientHeight ? this.scroll.scrollTop / (capped - this.scroll.clientHeight) : 0;
    const first = Math.max(0, Math.min(count - seen, Math.floor(fraction * (count - seen))));
    const from = Math.max(0, first - 5), to = Math.min(count, first + seen + 5);
    const key = `${from} ${to} ${count} ${this.chosen}`;
    if (key === this.drawn) return;
    this.drawn = key;
    const rows = [];
    const spacer = (height) => {
      const tr = document.createElement("tr");
      tr.className = "spacer";
      tr.setAttribute("aria-hidden", "true");
      tr.style.height = `${height}px`;
      return tr;
    };
    const above = count > seen ? (capped - (to - from) * h) * (from / Math.max(1, count - (to - from))) : 0;
    rows.push(spacer(Math.max(0, above)));
    for (let i = from; i < to; i++) rows.push(this.rowElement(i));
    rows.push(spacer(Math.max(0, capped - above - (to - from) * h)));
    body.replaceChildren(...rows);
    this.table.setAttribute("aria-rowcount", String(count + 1));
  }

  rowElement(i) {
    const row = this.row(i);
    const tr = document.createElement("tr");
    tr.dataset.row = i;
    tr.tabIndex = 0;
    tr.setAttribute("aria-rowindex", String(i + 2));
    if (i === this.chosen) tr.className = "chosen";
    for (const c of this.order) {
      const td = document.createElement("td");
      td.textContent = row[c] === undefined ? "" : row[c];
      if (!kTextColumns.includes(this.header[c])) td.className = "number";
      tr.append(td);
    }
    return tr;
  }

  choose(i) {
    const focused = this.table.tBodies[0].contains(document.activeElement);
    this.chosen = i;
    this.drawn = "";
    this.draw();
    // The rows were drawn anew: the focus goes to the chosen one's new element.
    if (focused) {
      const tr = this.table.tBodies[0].querySelector(`tr[data-row="${i}"]`);
      if (tr) tr.focus({ preventScroll: true });
    }
    this.onChoose(i, this.row(i));
  }

  // For paper: every row up to `most` drawn, no spacers; false where some are left out.
  drawForPrint(most) {
    if (this.lines < 1) return true;
    if (!this.header) this.drawHeader();
    const count = Math.min(this.count(), most);
    const rows = [];
    for (let i = 0; i < count; i++) rows.push(this.rowElement(i));
    this.table.tBodies[0].replaceChildren(...rows);
    this.printing = true;
    return count === this.count();
  }
}
