#!/usr/bin/env python3
"""How much IR text the examples take for the C they become.

For each example (examples/*.vx), the bytes of its IR divided by the bytes of
the C++ that vexil-translate writes for it, both without indentation, blank
lines and comments; then the average of the ratios. The IR is measured as the
file is written and, with --printed, as the tool prints it in each form.

    scripts/ir-size-ratio.py --tool build/vexil-translate [--printed]
"""

import argparse
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def significant_bytes(text, comment):
    total = 0
    for line in text.splitlines():
        if comment:
            line = re.sub(r"(^|\s)" + re.escape(comment) + r".*$", "", line)
        line = line.strip()
        if line:
            total += len(line.encode()) + 1
    return total


def run(tool, args, path):
    return subprocess.run([tool] + args + [str(path)], check=True, capture_output=True,
                          text=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--printed", action="store_true",
                        help="also measure the short and generic forms the tool prints")
    args = parser.parse_args()
    rows = []
    for path in sorted((ROOT / "examples").glob("*.vx")):
        # The C as the example is translated by default; a program with
        # functions of several blocks needs --declare-variables-at-top.
        try:
            cpp = run(args.tool, ["--vexil-to-cpp"], path)
        except subprocess.CalledProcessError:
            cpp = run(args.tool, ["--vexil-to-cpp", "--declare-variables-at-top"], path)
        c_bytes = significant_bytes(cpp, "//")
        row = [path.stem, significant_bytes(path.read_text(), "//") / c_bytes]
        if args.printed:
            row.append(significant_bytes(run(args.tool, ["--vexil-to-vexil"], path), None) / c_bytes)
            row.append(significant_bytes(run(args.tool, ["--vexil-to-vexil", "--print-generic"], path),
                                         None) / c_bytes)
        rows.append(row)
    header = ["example", "as written"] + (["short", "generic"] if args.printed else [])
    print("  ".join(f"{h:>14}" for h in header))
    for row in rows:
        print(f"{row[0]:>14}  " + "  ".join(f"{v:14.3f}" for v in row[1:]))
    averages = [sum(r[i] for r in rows) / len(rows) for i in range(1, len(header))]
    print(f"{'average':>14}  " + "  ".join(f"{v:14.3f}" for v in averages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
