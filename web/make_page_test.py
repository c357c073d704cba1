"""make_page.py's joining of the page's modules: each module sees what it imports and nothing
else, in an order its imports allow, and a join that could not run as modules is refused.
Each joined script is run under node, with no page around it.

Usage: make_page_test.py NODE [-- CASES...]
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_page  # noqa: E402

ARGS, CASES = ((sys.argv[1:sys.argv.index("--")], sys.argv[sys.argv.index("--") + 1:])
               if "--" in sys.argv else (sys.argv[1:], []))
NODE = ARGS[0] if ARGS else "node"


class Join(unittest.TestCase):
    def join(self, files):
        """The script joined from `files` ({name: text}, the first the start), run under node:
        (its output, or None where make_page refused it, and the refusal)."""
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for name, text in files.items():
                path = os.path.join(d, name)
                pathlib.Path(path).write_text(text)
                paths.append(path)
            try:
                script = make_page.join(paths)
            except SystemExit as e:
                return None, str(e)
            run = subprocess.run([NODE, "-e", script], capture_output=True, text=True, timeout=30)
            return run.stdout + run.stderr, ""

    def test_modules_see_what_they_import_in_the_order_imports_ask(self):
        for files, out in [
            # The start imports from b, which imports from c: c runs first, then b, then main.
            ({"main.js": 'import { b } from "./b.js";\nconsole.log("main", b());\n',
              "b.js": 'import { c } from "./c.js";\nconsole.log("b");\nexport function b() { return c + 1; }\n',
              "c.js": 'console.log("c");\nexport const c = 41;\n'}, "c\nb\nmain 42\n"),
            # A name imported under another; one module run once though imported twice.
            ({"main.js": 'import { c as seven } from "./c.js";\nimport { b } from "./b.js";\n'
                         'console.log(seven, b);\n',
              "b.js": 'import { c } from "./c.js";\nexport const b = c * 2;\n',
              "c.js": 'console.log("once");\nexport const c = 7;\n'}, "once\n7 14\n"),
            # An exported object is shared: a change by one module is seen by another.
            ({"main.js": 'import { state } from "./s.js";\nimport { bump } from "./b.js";\n'
                         'bump(); bump();\nconsole.log(state.n);\n',
              "b.js": 'import { state } from "./s.js";\nexport function bump() { state.n++; }\n',
              "s.js": 'export const state = { n: 0 };\n'}, "2\n"),
            # What a module declares and does not export is its own: the same name in two.
            ({"main.js": 'import { b } from "./b.js";\nconst k = "main";\nconsole.log(k, b);\n',
              "b.js": 'const k = "b";\nexport const b = k;\n'}, "main b\n"),
        ]:
            with self.subTest(files=list(files)):
                self.assertEqual(self.join(files), (out, ""))

    def test_a_name_not_imported_is_not_seen(self):
        out, _ = self.join({"main.js": 'import { b } from "./b.js";\nconsole.log(typeof hidden);\n',
                            "b.js": 'const hidden = 1;\nexport const b = 2;\n'})
        self.assertEqual(out, "undefined\n")

    def test_what_could_not_run_as_modules_is_refused(self):
        for files, why in [
            ({"main.js": 'import { a } from "./a.js";\n',
              "a.js": 'import { b } from "./b.js";\nexport const a = 1;\n',
              "b.js": 'import { a } from "./a.js";\nexport const b = 1;\n'}, "imports, through others, itself"),
            ({"main.js": 'import { nope } from "./a.js";\n', "a.js": 'export const a = 1;\n'},
             "imports nope from a.js, which does not export it"),
            ({"main.js": 'import { a } from "./gone.js";\n', "a.js": 'export const a = 1;\n'},
             "imports gone.js, which is not among the scripts given"),
            ({"main.js": 'console.log(1);\n', "a.js": 'export const a = 1;\n'},
             "a.js: not imported by main.js"),
            ({"main.js": 'import * as all from "./a.js";\n', "a.js": 'export const a = 1;\n'},
             "an import or export of a form this joiner does not read"),
            ({"main.js": 'import { a } from "./a.js";\n', "a.js": 'const a = 1;\nexport { a };\n'},
             "an import or export of a form this joiner does not read"),
        ]:
            with self.subTest(why=why):
                out, refused = self.join(files)
                self.assertIsNone(out)
                self.assertIn(why, refused)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + CASES, verbosity=2)
