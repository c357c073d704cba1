// The smallest host a WASI module of zenicorr needs in a browser: its arguments, standard
// input from bytes given, standard output and error collected. One call is one run of the
// program, on a fresh instance, so nothing is left over from the run before.
"use strict";

// The errors of WASI preview 1 that this host returns, by their names there: success, badf,
// nosys and spipe.
const kSuccess = 0, kBadDescriptor = 8, kNotImplemented = 52, kNotSeekable = 70;

// Thrown out of a read for which the input holds nothing yet, when more may be typed: the run
// stops where a terminal would wait, with everything shown before that already written.
const kWaiting = Symbol("waiting");

class Exit {
  constructor(status) { this.status = status; }
}

// Runs `module` with `args` (argv[0] included) and `input`, a list of byte arrays that the
// program reads in turn, at most one a read, as a terminal hands over one line at a time.
// Past the last, the input ends, or, with `waitAtEnd`, the run stops as if waiting for more.
// Returns { stdout, stderr } as bytes, and `status`: the exit status, or null while waiting;
// where the module trapped (a stack overflow, say), status 1 and the error as `trap`.
async function runWasi(module, { args, input = [], waitAtEnd = false }) {
  const encoder = new TextEncoder();
  const argBytes = args.map((a) => encoder.encode(a + "\0"));
  const out = { 1: [], 2: [] };
  let next = 0, offset = 0;  // the input array being read, and how much of it is taken
  let memory = null;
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
      let n = 0;
      while (next < input.length && input[next].length === 0) next++;
      if (next < input.length) {
        for (const [at, length] of buffers(list, count)) {
          const part = input[next].subarray(offset, offset + length);
          bytes(at, part.length).set(part);
          n += part.length;
          offset += part.length;
          if (part.length < length) break;
        }
        if (offset === input[next].length) next++, offset = 0;
      } else if (waitAtEnd) {
        throw kWaiting;
      }
      view().setUint32(read, n, true);
      return kSuccess;
    },
    fd_write(fd, list, count, written) {
      if (!out[fd]) return kBadDescriptor;
      let n = 0;
      for (const [at, length] of buffers(list, count)) {
        out[fd].push(bytes(at, length).slice());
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
  };
  // Whatever else the module asks for (a clock, random bytes, files) the page has not got: the
  // call says so, and the program reports it as it would any failed call.
  const imports = {};
  for (const { module: name, name: field } of WebAssembly.Module.imports(module)) {
    imports[name] = imports[name] || {};
    imports[name][field] = host[field] || (() => kNotImplemented);
  }
  const instance = await WebAssembly.instantiate(module, imports);
  memory = instance.exports.memory;
  let status = 0, trap = null;
  try {
    instance.exports._start();
  } catch (e) {
    if (e === kWaiting) status = null;
    else if (e instanceof Exit) status = e.status;
    else if (e instanceof WebAssembly.RuntimeError || e instanceof RangeError) status = 1, trap = e;
    else throw e;
  }
  const join = (parts) => {
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) all.set(p, at), at += p.length;
    return all;
  };
  return { stdout: join(out[1]), stderr: join(out[2]), status, trap };
}
