"""Reads llvm-cov's export of a coverage run and prints, for the files of a source folder (their
unit tests left out), the lines and branches covered, each branch never taken, and last the
figures of the whole folder.

Usage: coverage_report.py EXPORT.json SOURCE_DIR EXCEPTIONS

EXCEPTIONS lists the branches no test can take. An entry is a line "FILE: CODE", CODE being
text of the line the branch stands on as FILE holds it (the entry follows the line when others
move), and below it, indented, why the branch cannot be taken; every branch never taken on a
line of FILE that holds CODE is excused. Lines starting with # are comments. An entry that
gives no reason, or whose CODE FILE no longer holds, is an error.
"""
import json
import os
import sys


def exceptions(path):
    entries, entry = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            if line[0].isspace():
                if entry is None:
                    sys.exit(f"{path}:{number}: a reason with no branch above it")
                entry[2].append(line.strip())
            else:
                file, sep, code = line.rstrip("\n").partition(": ")
                if not sep or not code.strip():
                    sys.exit(f"{path}:{number}: not FILE: CODE")
                entry = (file, code.strip(), [], number)
                entries.append(entry)
    for file, code, reason, number in entries:
        if not reason:
            sys.exit(f"{path}:{number}: the branch at {file}: {code} gives no reason")
    return entries


def main(export, source_dir, exceptions_path):
    root = os.path.abspath(source_dir) + os.sep
    excused = exceptions(exceptions_path)
    used = set()
    files = [f for f in json.load(open(export))["data"][0]["files"]
             if f["filename"].startswith(root) and not f["filename"].endswith("_test.cc")]
    totals = {"lines": [0, 0], "branches": [0, 0]}
    never = []
    print(f"{'file':28} {'lines':>16} {'branches':>16}")
    for f in sorted(files, key=lambda f: f["filename"]):
        name = os.path.join(source_dir, f["filename"][len(root):])
        shown = []
        for kind in totals:
            s = f["summary"][kind]
            totals[kind][0] += s["covered"]
            totals[kind][1] += s["count"]
            shown.append(f"{s['covered']:5}/{s['count']:<5} {s['percent']:5.1f}%" if s["count"]
                         else f"{'-':>16}")
        print(f"{name:28} {shown[0]:>16} {shown[1]:>16}")
        with open(f["filename"], encoding="utf-8") as source:
            text = source.read().split("\n")
        # A template's branch is listed once for each of its instances: taken if any takes it.
        branches = {}
        for line, column, _, _, taken, not_taken, *_ in f["branches"]:
            counts = branches.setdefault((line, column), [0, 0])
            counts[0] += taken
            counts[1] += not_taken
        for (line, column), (taken, not_taken) in sorted(branches.items()):
            for count, what in ((taken, "never true"), (not_taken, "never false")):
                if count:
                    continue
                why = next((i for i, e in enumerate(excused)
                            if e[0] == name and e[1] in text[line - 1]), None)
                if why is not None:
                    used.add(why)
                never.append(f"{name}:{line}:{column}: {what}"
                             + ("" if why is None else " (listed: cannot be taken)"))
    for i, (file, code, _, number) in enumerate(excused):
        if i not in used:
            print(f"{exceptions_path}:{number}: {file}: {code}: no branch never taken there",
                  file=sys.stderr)
    listed = sum(line.endswith("(listed: cannot be taken)") for line in never)
    print(f"\nBranches never taken: {len(never)}, {listed} of them listed in {exceptions_path}")
    for line in never:
        print("  " + line)
    figures = {k: 100 * c / n if n else 100 for k, (c, n) in totals.items()}
    print(f"coverage of {source_dir}/: lines {figures['lines']:.1f}%, "
          f"branches {figures['branches']:.1f}%")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
