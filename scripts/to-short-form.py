#!/usr/bin/env python3
"""Rewrites golden test files in the short textual form, keeping their comments.

Each case (chunk between `// -----` lines) is printed by the tool in the short
form. The tool drops comments, so every comment line of the case (the RUN,
ARGS, OUT, ERROR lines and the prose among them) is put back before the first
printed operation that comes from a later line of the original: the tool
tells where each printed operation came from when it prints locations.

A case stays as it is when the tool cannot print it (it does not parse or
verify), when it states locations of its own (`loc(...)`), when a comment
follows code on one line, or when printing changes its meaning: the case
must translate (or fail) exactly as before, which is checked by running it
both ways with the tool's own arguments for it.

    scripts/to-short-form.py --tool build/vexil-translate FILE...
    scripts/to-short-form.py --tool build/vexil-translate --compare REV FILE...

Afterwards run tests/run_golden.py on the files; where only the places of
diagnostics moved, --update regenerates them. --compare REV then runs every
case of each file as it is and as it was at git revision REV, and reports
each case whose exit status, output or diagnostics (without their line and
column) differ.
"""

import argparse
import difflib
import re
import shlex
import subprocess
import sys

SEPARATOR_RE = re.compile(r"^// -----[ \t\r]*$")
RUN_RE = re.compile(r"^//\s*RUN:(.*)$")
ARGS_RE = re.compile(r"^\s*//\s*ARGS:(.*)$")
LOC_RE = re.compile(r' loc\("(?:[^"\\]|\\.)*":(\d+):\d+\)')
POSITION_RE = re.compile(r"^<stdin>:\d+:\d+: ", re.M)


def run(tool, args, text):
    return subprocess.run([tool] + args, input=text.encode(), capture_output=True, timeout=60)


def outcome(tool, args, text):
    """What the case does: exit status, output, and the diagnostics without
    their places."""
    r = run(tool, args, text)
    err = POSITION_RE.sub("<stdin>: ", r.stderr.decode(errors="replace"))
    # The source excerpt under each diagnostic repeats the input's text.
    err = "\n".join(l for l in err.splitlines() if not re.match(r"^\s*(\d+ )?\|", l))
    return r.returncode, r.stdout, err


def has_trailing_comment(line):
    in_string = False
    i = 0
    while i < len(line):
        c = line[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif line.startswith("//", i):
            return line[:i].strip() != ""
        i += 1
    return False


def source_lines(printed_with_locs):
    """The original line of each printed line that starts an operation: a
    line with a location, or a line opening regions, which takes the location
    printed after its closing brace."""
    lines = printed_with_locs.splitlines()
    origin = [None] * len(lines)
    stack = []
    for i, line in enumerate(lines):
        body = LOC_RE.sub("", line).rstrip()
        m = LOC_RE.search(line)
        starts_closed = body.lstrip().startswith("}")
        opens = body.endswith("{")
        if starts_closed and opens:
            continue
        if opens:
            stack.append(i)
            continue
        if starts_closed and stack:
            start = stack.pop()
            if m:
                origin[start] = int(m.group(1))
            continue
        if m:
            origin[i] = int(m.group(1))
    return [LOC_RE.sub("", l) for l in lines], origin


def convert_case(tool, base_args, case_lines, first):
    text = "\n".join(case_lines) + "\n"
    code = [l for l in case_lines if l.strip() and not l.lstrip().startswith("//")]
    if not code or "loc(" in text or any(has_trailing_comment(l) for l in case_lines):
        return None
    extra = []
    for l in case_lines:
        m = ARGS_RE.match(l)
        if m:
            extra += shlex.split(m.group(1))
    args = base_args + extra
    print_args = ["--vexil-to-vexil"] + [a for a in args if a == "--allow-unregistered-ops"]
    plain = run(tool, print_args, text)
    located = run(tool, print_args + ["--print-locations"], text)
    if plain.returncode or located.returncode:
        return None
    plain_lines = plain.stdout.decode().splitlines()
    loc_lines, loc_origin = source_lines(located.stdout.decode())
    # Match the plain print to the located one (which also writes the top
    # module and the yields the short form leaves out).
    origin = [None] * len(plain_lines)
    # A region the plain print closes on its line (`for ... {}`) holds the
    # yield that the located one writes.
    def key(line):
        line = line.strip()
        return line[:-1] if line.endswith("{}") else line

    matcher = difflib.SequenceMatcher(None, [key(l) for l in plain_lines],
                                      [key(l) for l in loc_lines], autojunk=False)
    for a, b, size in matcher.get_matching_blocks():
        for k in range(size):
            origin[a + k] = loc_origin[b + k]

    # Comments, by the line they stood on (1-based within the case).
    # A blank line before a comment stays with it.
    def is_comment(n):
        return n < len(case_lines) and case_lines[n].lstrip().startswith("//")

    def next_is_comment(n):
        while n < len(case_lines) and not case_lines[n].strip():
            n += 1
        return is_comment(n)

    comments = [(n + 1, l.strip() and l) for n, l in enumerate(case_lines)
                if is_comment(n) or (not l.strip() and n and next_is_comment(n))]
    out = []
    pending = list(comments)
    if first and pending and RUN_RE.match(pending[0][1]):
        out.append(pending.pop(0)[1])
    for line, where in zip(plain_lines, origin):
        if where is not None:
            indent = line[: len(line) - len(line.lstrip())]
            while pending and pending[0][0] < where:
                comment = pending.pop(0)[1].lstrip()
                out.append(indent + comment if comment else "")
        out.append(line)
    out += [l.lstrip() for _, l in pending]
    converted = "\n".join(out) + "\n"
    if outcome(tool, args, converted) != outcome(tool, args, text):
        return None
    # Blank lines between the case's parts, as the original had them.
    lead = len(case_lines) - len("\n".join(case_lines).lstrip("\n").split("\n"))
    return [""] * lead + out


def split_cases(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    m = RUN_RE.match(lines[0]) if lines else None
    base_args = shlex.split(m.group(1)) if m else []
    # An example of the documentation runs the tool by name, on itself.
    if base_args[:1] == ["vexil-translate"]:
        base_args = [a for a in base_args if a.startswith("--")]
    cases, current = [], []
    for l in lines:
        if SEPARATOR_RE.match(l):
            cases.append(current)
            current = []
            continue
        current.append(l)
    cases.append(current)
    return base_args, cases


def case_args(base_args, case):
    extra = []
    for l in case:
        m = ARGS_RE.match(l)
        if m:
            extra += shlex.split(m.group(1))
    return base_args + extra


def compare_file(tool, path, rev):
    old = subprocess.run(["git", "show", f"{rev}:{path}"], capture_output=True, text=True,
                         check=True).stdout
    old_args, old_cases = split_cases(old)
    new_args, new_cases = split_cases(open(path).read())
    if len(old_cases) != len(new_cases):
        print(f"DIFFERS {path}: {len(old_cases)} cases before, {len(new_cases)} now")
        return 1
    bad = 0
    for i, (a, b) in enumerate(zip(old_cases, new_cases)):
        before = outcome(tool, case_args(old_args, a), "\n".join(a) + "\n")
        after = outcome(tool, case_args(new_args, b), "\n".join(b) + "\n")
        if before != after:
            bad += 1
            print(f"DIFFERS {path}: case {i + 1}")
    print(f"{path}: {len(new_cases) - bad} of {len(new_cases)} cases translate as before")
    return bad


def convert_file(tool, path, dry_run):
    base_args, cases = split_cases(open(path).read())
    result, converted, kept = [], 0, 0
    for i, case in enumerate(cases):
        # Trailing blank lines stay where they were.
        body = case
        tail = 0
        while body and body[-1].strip() == "":
            body = body[:-1]
            tail += 1
        new = convert_case(tool, base_args, body, i == 0) if body else None
        if new is None:
            kept += 1
            new = body
        else:
            converted += 1
        if i:
            result.append("// -----")
        result += new + [""] * tail
    if not dry_run:
        with open(path, "w") as f:
            f.write("\n".join(result) + "\n")
    print(f"{path}: {converted} cases in the short form, {kept} kept")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--dry-run", action="store_true")
    parser.add_argument("--compare", metavar="REV")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if args.compare:
        return 1 if sum(compare_file(args.tool, p, args.compare) for p in args.files) else 0
    for path in args.files:
        convert_file(args.tool, path, args.dry_run)
    return 0


if __name__ == "__main__":
    sys.exit(main())
