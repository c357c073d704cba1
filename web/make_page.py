"""Makes the whole web app one HTML file: the page, its style, its scripts, the licence and the
WebAssembly module, the last as base64 text, since a page opened from a file may fetch nothing.

Usage: make_page.py OUTPUT PAGE.html STYLE.css MODULE.wasm LICENSE VERSION SCRIPT.js...
"""
import base64
import hashlib
import html
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main(output, page, style, module, licence, version, *scripts):
    read = lambda path: open(path, encoding="utf-8").read()
    # The scripts in one function, run at once: what each defines is seen by those after it
    # and by nothing outside the page's code, and all of it is strict.
    script = ('(() => {\n"use strict";\n\n' + "\n".join(read(s) for s in scripts)
              + "\n})();\n")
    css = read(style)
    for name, text, end in (("script", script, "</script"), ("style", css, "</style")):
        if end in text.lower():
            sys.exit(f"make_page.py: the {name} holds {end}, which would end it early")
    # Only what is written here may run or style the page, and nothing may be loaded: not even
    # the module, which is compiled from the page's own text ('wasm-unsafe-eval').
    policy = ("default-src 'none'; "
              f"script-src {digest(script)} 'wasm-unsafe-eval'; "
              f"style-src {digest(css)}; "
              "img-src data:; "
              "form-action 'none'; base-uri 'none'")
    with open(module, "rb") as f:
        wasm = base64.b64encode(f.read()).decode()
    parts = {"@POLICY@": policy, "@STYLE@": css, "@SCRIPT@": script, "@MODULE@": wasm,
             "@VERSION@": html.escape(version), "@LICENCE@": html.escape(read(licence))}
    text = read(page)
    for key, value in parts.items():
        if text.count(key) != 1:
            sys.exit(f"make_page.py: {page} must hold {key} once")
    # In one pass, so that nothing inserted is taken for a placeholder.
    text = re.sub("|".join(parts), lambda m: parts[m.group(0)], text)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    main(*sys.argv[1:])
