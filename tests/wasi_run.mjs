// Usage: node --no-warnings wasi_run.mjs PROGRAM.wasm [ARG...]
// Runs a WASI module on this process's standard streams and exits with its status, as Wine
// runs a Windows program: the tests name it as the cross-compiling emulator.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { argv, cwd, exit } from "node:process";
import { WASI } from "node:wasi";

const [program, ...args] = argv.slice(2);
// The module sees the files a native program would. The whole tree is opened to it, as "/",
// and it starts in this process's directory (as PWD, the one variable it is given): its C
// library then makes every relative path absolute, so that `obs.in`, `../obs.in` and
// `/srv/obs.in` name what they name natively, through symbolic links as well. WASI has no
// temporary files of its own: the unit tests make theirs in a directory that is this run's
// alone, opened to the module as /scratch.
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
  status = wasi.start(await WebAssembly.instantiate(module, imports));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
exit(status);
