"""The program under test, as the end-to-end tests run it: the command from their arguments,
what it was built as, its transcript of an input, and reading what it shows as it shows it.

A test that imports this takes its arguments as [EMULATOR...] PATH/TO/zenicorr [-- CASES...],
where CASES are unittest's own arguments: test names (Class, Class.test_name) or -k PATTERN.
"""
import os
import select
import subprocess
import sys
import time
import unittest


def command(args):
    """The command that runs zenicorr: for a Windows build or a WebAssembly module, the
    emulator (Wine, node) and then the program, by a path that holds in any folder."""
    return args[:-1] + [os.path.abspath(args[-1])] if args else []


def split(argv):
    """The program's command and unittest's arguments, which follow a `--` of their own, so
    that a program's path is never taken for a test's name or a test's for a program."""
    if "--" in argv:
        at = argv.index("--")
        return argv[:at], argv[at + 1:]
    return argv, []


PROGRAM_ARGS, CASES = split(sys.argv[1:])
PROGRAM = command(PROGRAM_ARGS)
WINDOWS = bool(PROGRAM) and PROGRAM[-1].endswith(".exe")
WASM = bool(PROGRAM) and PROGRAM[-1].endswith(".wasm")


def main(**kwargs):
    """Runs the cases named after `--`, or all of them."""
    unittest.main(argv=sys.argv[:1] + CASES, **kwargs)


def sanitized(path):
    """Whether the program was built with the sanitizers, which cannot start under a limit on
    the address space."""
    with open(path, "rb") as f:
        return b"AddressSanitizer" in f.read()


SANITIZED = bool(PROGRAM) and sanitized(PROGRAM[-1])
# A build for clang's coverage writes its counts at exit to the file LLVM_PROFILE_FILE names.
# A test that gives the program an environment of its own passes that on; one that leaves it
# too little memory or file room to write them cannot run there.
PROFILE = {k: v for k, v in os.environ.items() if k == "LLVM_PROFILE_FILE"}
COVERAGE = bool(PROFILE)


def run(data, args=(), timeout=60, **kwargs):
    """Runs zenicorr with `args` on `data` (bytes) as its standard input."""
    return subprocess.run(PROGRAM + list(args), input=data, capture_output=True,
                          timeout=timeout, **kwargs)


def transcript(data):
    """All that zenicorr writes for `data`, through pipes; it must end well."""
    return run(data, check=True).stdout


class Output:
    """What a program shows on a descriptor, read as it comes, without waiting on it longer
    than a test allows. `seen` holds what has been shown and not yet handed over."""

    def __init__(self, fd):
        self.fd = fd
        self.seen = b""

    def read_some(self, seconds):
        """Adds what is shown within `seconds` to `seen`; False when the output has ended."""
        if select.select([self.fd], [], [], seconds)[0]:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                return True
            except OSError:  # a terminal whose other side has closed
                return False
            self.seen += chunk
            return bool(chunk)
        return True

    def read_until(self, wanted, seconds=10):
        """Waits until `wanted` (bytes) has shown, `seconds` at most; hands over all shown up to
        its end, and keeps what follows."""
        deadline = time.monotonic() + seconds
        while wanted not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{wanted!r} not shown; saw {self.seen[-300:]!r}")
            if not self.read_some(left):
                raise AssertionError(f"output ended before {wanted!r}; saw {self.seen[-300:]!r}")
        at = self.seen.index(wanted) + len(wanted)
        shown, self.seen = self.seen[:at], self.seen[at:]
        return shown
