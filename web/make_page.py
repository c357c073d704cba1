"""Makes the whole web app one HTML file: the page, its style, its scripts, the licence and the
WebAssembly module, the last as base64 text, since a page opened from a file may fetch nothing.

Usage: make_page.py OUTPUT PAGE.html STYLE.css MODULE.wasm LICENSE VERSION MAIN.js MODULE.js...

The scripts are ES modules: MAIN.js starts the page, and the others are those it imports, at
any depth, each named once. An inline script can import nothing, so they are joined here, each
in a scope of its own that sees only what it imports, in the order their imports ask.
"""
import base64
import hashlib
import html
import os
import pathlib
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


# The forms of import and export the page's modules use, and no others: one import statement
# of named bindings from a file beside it, and `export` before a declaration.
IMPORT = re.compile(r'^import\s*\{([^}]*)\}\s*from\s*"\./([\w-]+\.js)";[ \t]*\n', re.M)
EXPORT = re.compile(r'^export\s+(?:(?:async\s+)?function\*?\s+([\w$]+)|class\s+([\w$]+)'
                    r'|(?:const|let)\s+([\w$]+))', re.M)
OTHER = re.compile(r'^\s*(?:import\b(?!\s*\()|export\b)', re.M)


def fail(why):
    sys.exit(f"make_page.py: {why}")


def parse(path, text):
    """A module's imports, as (file, [(name, local)]), its exported names, and its text
    without the import and export words."""
    imports = []
    for m in IMPORT.finditer(text):
        names = []
        for part in filter(None, (p.strip() for p in m.group(1).split(","))):
            words = part.split()
            if len(words) == 1:
                names.append((words[0], words[0]))
            elif len(words) == 3 and words[1] == "as":
                names.append((words[0], words[2]))
            else:
                fail(f"{path}: cannot read the import {part!r}")
        imports.append((m.group(2), names))
    body = IMPORT.sub("", text)
    exports = [next(filter(None, m.groups())) for m in EXPORT.finditer(body)]
    body = EXPORT.sub(lambda m: m.group(0)[len("export"):].lstrip(), body)
    if OTHER.search(body):
        fail(f"{path}:{body[:OTHER.search(body).start()].count(chr(10)) + 1}: an import or "
             "export of a form this joiner does not read")
    return imports, exports, body


def join(scripts):
    """The modules as one script: each in a function of its own, run once, in an order in
    which a module comes after every one it imports; what it imports are its only names from
    the others, read from what they return."""
    read = lambda path: pathlib.Path(path).read_text(encoding="utf-8")
    by_name = {os.path.basename(s): s for s in scripts}
    if len(by_name) != len(scripts):
        fail("two scripts of one name")
    parsed, order, state = {}, [], {}

    def visit(name, importer):
        if name not in by_name:
            fail(f"{importer} imports {name}, which is not among the scripts given")
        if state.get(name) == "open":
            fail(f"{name} imports, through others, itself: its start would need its own end")
        if state.get(name) == "done":
            return
        state[name] = "open"
        parsed[name] = parse(by_name[name], read(by_name[name]))
        for imported, _ in parsed[name][0]:
            visit(imported, name)
        state[name] = "done"
        order.append(name)

    main = os.path.basename(scripts[0])
    visit(main, "the command line")
    unused = [s for s in by_name if s not in state]
    if unused:
        fail(f"{', '.join(unused)}: not imported by {main} or by what it imports")
    variable = lambda name: "module_" + re.sub(r"\W", "_", name[:-3])
    parts = []
    for name in order:
        imports, exports, body = parsed[name]
        head = []
        for imported, names in imports:
            for exported, _ in names:
                if exported not in parsed[imported][1]:
                    fail(f"{name} imports {exported} from {imported}, which does not export it")
            pairs = ", ".join(e if e == l else f"{e}: {l}" for e, l in names)
            head.append(f"const {{ {pairs} }} = {variable(imported)};\n")
        tail = f"return {{ {', '.join(exports)} }};\n" if name != main else ""
        parts.append(f"// ---- {name}\nconst {variable(name)} = (() => {{\n{''.join(head)}"
                     f"{body.rstrip()}\n{tail}}})();\n")
    # All in one function, strict as modules are, so that nothing is seen outside the page's
    # code.
    return '(() => {\n"use strict";\n\n' + "\n".join(parts) + "})();\n"


def main(output, page, style, module, licence, version, *scripts):
    read = lambda path: pathlib.Path(path).read_text(encoding="utf-8")
    script = join(scripts)
    css = read(style)
    for name, text, end in (("script", script, "</script"), ("style", css, "</style")):
        if end in text.lower():
            fail(f"the {name} holds {end}, which would end it early")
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
            fail(f"{page} must hold {key} once")
    # In one pass, so that nothing inserted is taken for a placeholder.
    text = re.sub("|".join(parts), lambda m: parts[m.group(0)], text)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    main(*sys.argv[1:])
