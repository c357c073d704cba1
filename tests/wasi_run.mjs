// Usage: node --no-warnings wasi_run.mjs PROGRAM.wasm [ARG...]
// Runs a WASI module on this process's standard streams and exits with its status, as Wine
// runs a Windows program: the tests name it as the cross-compiling emulator.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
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
let status;
try {
  const wasi = new WASI({ version: "preview1", args: [program, ...args], env: { PWD: cwd() },
                          preopens: { "/": "/", "/scratch": scratch },
                          returnOnExit: true });
  const module = await WebAssembly.compile(readFileSync(program));
  // Node 18 (Debian 12's) gives the imports only as wasiImport; later ones by getImportObject.
  const imports = wasi.getImportObject ? wasi.getImportObject()
                                       : { wasi_snapshot_preview1: wasi.wasiImport };
  const instance = await WebAssembly.instantiate(module, imports);
  status = wasi.start(instance);
  if (env.WASI_RUN_MEMORY_FILE)
    writeFileSync(env.WASI_RUN_MEMORY_FILE, `${instance.exports.memory.buffer.byteLength}\n`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
exit(status);
