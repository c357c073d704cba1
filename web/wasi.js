// The smallest host a WASI module of zenicorr needs in a browser: its arguments, standard
// input from bytes given as they come, standard output and error handed on as written. One
// call is one run of the program, on a fresh instance, so nothing is left over from the run
// before.
//
// The module is built with binaryen's asyncify transform, which lets a call of fd_read leave
// the module with its whole stack saved and enter it again later where it was: the program
// waits at its read for a line to be typed, as at a terminal, and a long file is read in
// slices, between which the page draws and answers. Its output is the same program's.

// The errors of WASI preview 1 that this host returns, by their names there: success, badf,
// nosys and spipe.
const kSuccess = 0, kBadDescriptor = 8, kNotImplemented = 52, kNotSeekable = 70;
// asyncify's states, as asyncify_get_state tells them.
const kUnwinding = 1, kRewinding = 2;
// Where the saved stack goes while the program waits: the bottom of its 64 KiB stack, which
// the linker puts first in memory, below everything else; a program at its read uses only the
// top few hundred bytes of it. The first word is where asyncify writes next, the second where
// it must stop (past it, the module traps rather than overwrite anything).
const kSaved = 16, kSavedStart = 24, kSavedEnd = 16384;

class Exit {
  constructor(status) { this.status = status; }
}

// A source of standard input, as a terminal or a file gives it: `take(n)` returns up to n
// bytes at once, an empty array at the end of the input, or a promise of one of the two when
// there is nothing yet.
export class Input {
  constructor() { this.chunks = []; this.offset = 0; this.ended = false; this.waiting = null; }
  push(bytes) {
    if (bytes.length) this.chunks.push(bytes);
    this.wake();
  }
  end() { this.ended = true; this.wake(); }
  wake() {
    if (!this.waiting) return;
    const resolve = this.waiting;
    this.waiting = null;
    resolve();
  }
  take(n) {
    if (this.chunks.length) {
      const first = this.chunks[0];
      const part = first.subarray(this.offset, this.offset + n);
      this.offset += part.length;
      if (this.offset === first.length) this.chunks.shift(), this.offset = 0;
      return part;
    }
    if (this.ended) return new Uint8Array(0);
    return new Promise((resolve) => { this.waiting = resolve; }).then(() => this.take(n));
  }
}

// The whole of some bytes as input, handed over `slice` bytes a read; after `budget`
// milliseconds of the program's running, the next read waits for the page's next turn.
export function inputOf(bytes, { slice = 1 << 16, budget = 0 } = {}) {
  let at = 0, since = performance.now();
  return {
    take(n) {
      if (budget && performance.now() - since > budget) {
        return new Promise((resolve) => setTimeout(resolve, 0)).then(() => {
          since = performance.now();
          return this.take(n);
        });
      }
      const part = bytes.subarray(at, at + Math.min(n, slice));
      at += part.length;
      return part;
    },
  };
}

// Runs `module` with `args` (argv[0] included), reading standard input from `input` (as
// Input's take) and giving what it writes to `write(fd, bytes)` as it writes it; `waiting()`
// is called each time the program waits at a read. Resolves to the exit status; where the
// module trapped (a stack overflow, say), status 1 and the error as `trap`.
export async function startProgram(module, { args, input, write, waiting = () => {}, budget = 0 }) {
  const encoder = new TextEncoder();
  const argBytes = args.map((a) => encoder.encode(a + "\0"));
  let memory = null, exports = null, pending = null;
  const view = () => new DataView(memory.buffer);
  const bytes = (at, n) => new Uint8Array(memory.buffer, at, n);
  // The buffers of a scatter or gather list, as [address, length] pairs.
  const buffers = (list, count) => {
    const v = view(), all = [];
    for (let i = 0; i < count; i++) {
      all.push([v.getUint32(list + 8 * i, true), v.getUint32(list + 8 * i + 4, true)]);
    }
    return all;
  };
  let delivered = null;  // what a read that waited is given when the program is entered again
  let since = performance.now();  // when the program last took its turn
  const host = {
    args_sizes_get(count, size) {
      view().setUint32(count, argBytes.length, true);
      view().setUint32(size, argBytes.reduce((n, a) => n + a.length, 0), true);
      return kSuccess;
    },
    args_get(pointers, text) {
      for (const [i, a] of argBytes.entries()) {
        view().setUint32(pointers + 4 * i, text, true);
        bytes(text, a.length).set(a);
        text += a.length;
      }
      return kSuccess;
    },
    // No environment: without PWD the module stays in "/", where it opens nothing.
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return kSuccess;
    },
    environ_get() { return kSuccess; },
    fd_read(fd, list, count, read) {
      if (fd !== 0) return kBadDescriptor;
      const all = buffers(list, count).filter(([, length]) => length > 0);
      let part;
      if (exports.asyncify_get_state() === kRewinding) {
        exports.asyncify_stop_rewind();
        part = delivered;
        delivered = null;
      } else {
        part = input.take(all.reduce((n, [, length]) => n + length, 0));
        if (part instanceof Promise) {
          // Out of the module with its stack saved; entered again once the bytes are here.
          view().setUint32(kSaved, kSavedStart, true);
          view().setUint32(kSaved + 4, kSavedEnd, true);
          exports.asyncify_start_unwind(kSaved);
          pending = part;
          return kSuccess;
        }
      }
      let n = 0;
      for (const [at, length] of all) {
        const piece = part.subarray(n, n + length);
        bytes(at, piece.length).set(piece);
        n += piece.length;
        if (n === part.length) break;
      }
      view().setUint32(read, n, true);
      return kSuccess;
    },
    fd_write(fd, list, count, written) {
      if (fd !== 1 && fd !== 2) return kBadDescriptor;
      // A program that writes much without reading (a fit's residuals, all at its end) leaves
      // the module here too after `budget` milliseconds, and writes when entered again.
      if (exports.asyncify_get_state() === kRewinding) {
        exports.asyncify_stop_rewind();
        delivered = null;
      } else if (budget && performance.now() - since > budget) {
        view().setUint32(kSaved, kSavedStart, true);
        view().setUint32(kSaved + 4, kSavedEnd, true);
        exports.asyncify_start_unwind(kSaved);
        pending = new Promise((resolve) => setTimeout(resolve, 0)).then(() => { since = performance.now(); });
        return kSuccess;
      }
      let n = 0;
      for (const [at, length] of buffers(list, count)) {
        if (length) write(fd, bytes(at, length).slice());
        n += length;
      }
      view().setUint32(written, n, true);
      return kSuccess;
    },
    // No directory is open to the program: it reads no file but its standard input.
    fd_prestat_get() { return kBadDescriptor; },
    fd_prestat_dir_name() { return kBadDescriptor; },
    fd_seek(fd) { return fd <= 2 ? kNotSeekable : kBadDescriptor; },
    fd_close(fd) { return fd <= 2 ? kSuccess : kBadDescriptor; },
    proc_exit(status) { throw new Exit(status); },
    // The fit seeds its table of stars from these, so that no input can choose names that
    // collide; its std::random_device ends the program where random bytes are refused.
    random_get(at, n) {
      // getRandomValues fills at most 65,536 bytes a call, and not memory that may grow.
      const out = new Uint8Array(Math.min(n, 65536));
      for (let done = 0; done < n; done += out.length) {
        const part = out.subarray(0, Math.min(out.length, n - done));
        crypto.getRandomValues(part);
        bytes(at + done, part.length).set(part);
      }
      return kSuccess;
    },
    // Every clock is the page's own, in nanoseconds: the time of day, or since the page opened.
    clock_time_get(id, precision, at) {
      const ns = id === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(at, ns, true);
      return kSuccess;
    },
  };
  // Whatever else the module asks for (files, above all) the page has not got: the
  // call says so, and the program reports it as it would any failed call.
  const imports = {};
  for (const { module: name, name: field } of WebAssembly.Module.imports(module)) {
    imports[name] = imports[name] || {};
    imports[name][field] = host[field] || (() => kNotImplemented);
  }
  const instance = await WebAssembly.instantiate(module, imports);
  memory = instance.exports.memory;
  exports = instance.exports;
  try {
    exports._start();
    while (exports.asyncify_get_state() === kUnwinding) {
      exports.asyncify_stop_unwind();
      waiting();
      delivered = await pending;
      pending = null;
      exports.asyncify_start_rewind(kSaved);
      exports._start();
    }
    return { status: 0 };
  } catch (e) {
    if (e instanceof Exit) return { status: e.status };
    if (e instanceof WebAssembly.RuntimeError || e instanceof RangeError) return { status: 1, trap: e };
    throw e;
  }
}

// One whole run on bytes given: { stdout, stderr } as bytes, `status`, and `trap` if any.
export async function runWasi(module, { args, input = new Uint8Array(0), budget = 0 }) {
  const out = { 1: [], 2: [] };
  const run = await startProgram(module, {
    args, input: inputOf(input, { budget }), write: (fd, bytes) => out[fd].push(bytes), budget });
  return { stdout: joinBytes(out[1]), stderr: joinBytes(out[2]), ...run };
}

export function joinBytes(parts) {
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) all.set(p, at), at += p.length;
  return all;
}
