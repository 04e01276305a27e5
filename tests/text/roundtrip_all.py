#!/usr/bin/env python3
"""Checks that printing is a fixed point on every golden input.

For each case of every golden file that the tool accepts, the IR is printed
with --vexil-to-vexil, the printed text is parsed and printed again, and the
two prints must be identical. Cases that expect errors are skipped: they are
not valid IR.
"""

import argparse
import pathlib
import re
import subprocess
import sys

SEPARATOR_RE = re.compile(r"^// -----[ \t\r]*$")
ERROR_RE = re.compile(r"//\s*ERROR(@[^:\s]*)?:")


def chunks(path):
    lines = path.read_text(encoding="utf-8", errors="surrogateescape").split("\n")
    current, start = [], 1
    for number, line in enumerate(lines, 1):
        if SEPARATOR_RE.match(line):
            yield start, "\n".join(current)
            current, start = [], number + 1
        else:
            current.append(line)
    yield start, "\n".join(current)


def print_ir(tool, text):
    return subprocess.run([tool, "--vexil-to-vexil", "--allow-unregistered-ops"],
                          input=text.encode("utf-8", "surrogateescape"),
                          capture_output=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("roots", nargs="+")
    args = parser.parse_args()
    files = sorted(f for root in args.roots for f in pathlib.Path(root).rglob("*.vx"))
    checked = failures = 0
    for path in files:
        for start, text in chunks(path):
            if ERROR_RE.search(text):
                continue
            first = print_ir(args.tool, text)
            if first.returncode != 0:
                continue  # e.g. a case the C++ translation rejects but that is valid IR elsewhere
            second = print_ir(args.tool, first.stdout.decode("utf-8", "surrogateescape"))
            checked += 1
            if second.returncode != 0 or second.stdout != first.stdout:
                failures += 1
                print(f"{path}:{start}: printing is not a fixed point", file=sys.stderr)
                print(second.stderr.decode(errors="replace"), file=sys.stderr)
    print(f"{checked} cases printed twice, {failures} not a fixed point")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
