// Usage: node --no-warnings wasi_run.mjs PROGRAM.wasm [ARG...]
// Runs a WASI module on this process's standard streams and exits with its status, as Wine
// runs a Windows program: the tests name it as the cross-compiling emulator.
import { mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { argv, cwd, env, exit } from "node:process";
import { WASI } from "node:wasi";

const [program, ...args] = argv.slice(2);
// The module sees the files a native program would. The whole tree is opened to it, as "/",
// and it starts in this process's directory (as PWD, the one variable it is given): its C
// library then makes every relative path absolute, so that `obs.in`, `../obs.in` and
// `/srv/obs.in` name what they name natively, through symbolic links as well. WASI has no
// temporary files of its own: the unit tests make theirs in a directory that is this run's
// alone, opened to the module as /scratch. Where WASI_RUN_MEMORY_FILE names a file, the size
// of the module's memory at its end (its largest, as a module's memory never shrinks) is
// written there in bytes: node's own memory, its heaps and compiled code, varies from run to
// run with the timing of its collector and compiler, the more so on a busy machine.
const scratch = mkdtempSync(join(tmpdir(), "wasi-run-"));

// Node 18's WASI (Debian 12's node) resolves the target of a relative symbolic link against
// the root of the preopened directory, not the link's own directory: with "/" opened, a link
// `here.txt` in /srv/w reads /here.txt. So a name opened from the tree, links followed, is
// resolved here first, as the system resolves it, and the module's call is given the path
// the link leads to. The path is written in a page of the module's memory grown for it,
// which its allocator, taking memory as it grows, never hands out.
function followLinksFromTheirDirectory(calls, instanceOf) {
  const open = calls.path_open;
  const kRootFd = 3, kFollowLinks = 1;  // the first preopen, "/"; WASI's lookup flag
  let page = -1;
  calls.path_open = (fd, lookup, at, length, ...rest) => {
    const memory = instanceOf().exports.memory;
    if (fd !== kRootFd || !(lookup & kFollowLinks)) return open(fd, lookup, at, length, ...rest);
    const name = "/" + new TextDecoder().decode(new Uint8Array(memory.buffer, at, length));
    let real;
    try {
      real = realpathSync(name);
    } catch {
      try {
        real = join(realpathSync(dirname(name)), basename(name));
      } catch {
        real = name;
      }
    }
    const bytes = new TextEncoder().encode(real.slice(1));
    if (real === name || bytes.length > 65536) return open(fd, lookup, at, length, ...rest);
    if (page < 0) page = memory.grow(1) * 65536;
    new Uint8Array(memory.buffer, page, bytes.length).set(bytes);
    return open(fd, lookup, page, bytes.length, ...rest);
  };
}
let status;
try {
  const wasi = new WASI({ version: "preview1", args: [program, ...args], env: { PWD: cwd() },
                          preopens: { "/": "/", "/scratch": scratch },
                          returnOnExit: true });
  const module = await WebAssembly.compile(readFileSync(program));
  // Node 18 (Debian 12's) gives the imports only as wasiImport; later ones by getImportObject.
  const imports = wasi.getImportObject ? wasi.getImportObject()
                                       : { wasi_snapshot_preview1: wasi.wasiImport };
  followLinksFromTheirDirectory(imports.wasi_snapshot_preview1, () => instance);
  const instance = await WebAssembly.instantiate(module, imports);
  status = wasi.start(instance);
  if (env.WASI_RUN_MEMORY_FILE)
    writeFileSync(env.WASI_RUN_MEMORY_FILE, `${instance.exports.memory.buffer.byteLength}\n`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
exit(status);
