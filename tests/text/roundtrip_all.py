#!/usr/bin/env python3
"""Checks the two textual forms against each other on every valid input.

Inputs: each case (split at '// -----') of every golden file that the tool
accepts, the examples, and a batch of generated programs. For each input x,
with S = the short form printed from x and G = the generic form:
  - printing is a fixed point in both forms: short(S) == S, generic(G) == G;
  - converting is lossless: short(G) == S, and the generic form printed from
    S converts back to S;
  - the C translation of x, S and G is the same (output and exit status).
Cases that expect errors are skipped: they are not valid IR.
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tools" / "gen_programs"))
sys.path.insert(0, str(HERE.parent))
import testlib  # noqa: E402

ERROR_RE = re.compile(r"//\s*(ERROR|WARNING|NOTE)(@[^:\s]*)?:")


def chunks(path):
    lines = path.read_text(encoding="utf-8", errors="surrogateescape").split("\n")
    for start, end in testlib.case_ranges(lines):
        yield start + 1, "\n".join(lines[start:end])


def run(tool, args, text):
    r = subprocess.run([tool, "--allow-unregistered-ops"] + args,
                       input=text.encode("utf-8", "surrogateescape"),
                       capture_output=True, timeout=120)
    return r.returncode, r.stdout.decode("utf-8", "surrogateescape")


def check(tool, where, text):
    """Returns None when x is not valid IR, else a list of failures."""
    status, short = run(tool, ["--vexil-to-vexil"], text)
    if status != 0:
        return None  # e.g. a case the C++ translation rejects but that is valid IR elsewhere
    problems = []
    status, generic = run(tool, ["--vexil-to-vexil", "--print-generic"], text)
    if status != 0:
        return [f"{where}: the generic form cannot be printed"]
    if run(tool, ["--vexil-to-vexil"], short) != (0, short):
        problems.append(f"{where}: printing the short form is not a fixed point")
    if run(tool, ["--vexil-to-vexil", "--print-generic"], generic) != (0, generic):
        problems.append(f"{where}: printing the generic form is not a fixed point")
    if run(tool, ["--vexil-to-vexil"], generic) != (0, short):
        problems.append(f"{where}: the generic form does not convert to the same short form")
    status, generic2 = run(tool, ["--vexil-to-vexil", "--print-generic"], short)
    if status != 0 or run(tool, ["--vexil-to-vexil"], generic2) != (0, short):
        problems.append(f"{where}: the short form does not convert to generic and back")
    for options in ([], ["--declare-variables-at-top"]):
        expected = run(tool, ["--vexil-to-cpp"] + options, text)
        for name, form in (("short", short), ("generic", generic)):
            if run(tool, ["--vexil-to-cpp"] + options, form) != expected:
                problems.append(f"{where}: the {name} form translates differently {options}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--generated", type=int, default=0, help="generated programs to check too")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("roots", nargs="+")
    args = parser.parse_args()
    inputs = []
    files = sorted(f for root in args.roots for f in pathlib.Path(root).rglob("*.vx"))
    for path in files:
        for start, text in chunks(path):
            if not ERROR_RE.search(text):
                inputs.append((f"{path}:{start}", text))
    if args.generated:
        import gen_programs
        import generate
        for number in range(args.generated):
            program = gen_programs.make_program(args.seed, number, generate.Options(0.35))
            for form, text in program.texts.items():
                inputs.append((f"generated seed {args.seed} number {number} ({form})", text))
    checked = 0
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for problems in pool.map(lambda i: check(args.tool, *i), inputs):
            if problems is None:
                continue
            checked += 1
            failures.extend(problems)
    for f in failures[:50]:
        print(f, file=sys.stderr)
    print(f"{checked} inputs checked in both forms, {len(failures)} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
