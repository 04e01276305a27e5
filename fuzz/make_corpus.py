#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: every case of the golden tests
(tests/**/*.vx split at '// -----') and the examples, one file each, without
the runner's expectation comments, which only lengthen the inputs.

Usage: make_corpus.py OUT_DIR
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEPARATOR_RE = re.compile(r"^// -----[ \t\r]*$")
EXPECTATION_RE = re.compile(r"^\s*//\s*(RUN|ARGS|OUT|ERROR[^:\s]*):")


def cases(path):
    chunk = []
    for line in path.read_text(errors="replace").splitlines():
        if SEPARATOR_RE.match(line):
            yield chunk
            chunk = []
        elif not EXPECTATION_RE.match(line):
            # An expectation at the end of a line goes, the code stays.
            chunk.append(re.sub(r"\s*//\s*ERROR[^:\s]*:.*$", "", line))
    yield chunk


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        # An option is never an output directory: --help prints the usage.
        print(__doc__.strip())
        sys.exit(0 if sys.argv[1:] in (["-h"], ["--help"]) else 2)
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    sources = sorted((ROOT / "tests").rglob("*.vx")) + sorted((ROOT / "examples").rglob("*.vx"))
    count = 0
    for path in sources:
        stem = "_".join(path.relative_to(ROOT).with_suffix("").parts)
        for n, chunk in enumerate(cases(path)):
            text = "\n".join(chunk).strip("\n")
            if text.strip():
                (out / f"{stem}_{n}.vx").write_text(text + "\n")
                count += 1
    print(f"{count} seeds in {out}")


if __name__ == "__main__":
    main()
