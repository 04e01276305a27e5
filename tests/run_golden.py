#!/usr/bin/env python3
"""Runs the golden tests of vexil-translate and regenerates their expectations.

A golden file holds many small cases side by side:

    // RUN: --vexil-to-cpp                  first line: the tool's arguments
    emitc.include {include = "stdio.h"}
    // OUT: #include "stdio.h"              expected stdout, one line each
    // -----                                starts the next case (chunk)
    // ARGS: --declare-variables-at-top     extra arguments for this chunk only
    // ERROR@+1: some message               an error expected on the next line
    %x = emitc.bogus : i32
    %y = emitc.bad : i32 // ERROR: other    an error expected on this line
    // ERROR@-2: a third                    an error expected two lines above

Each chunk is run on its own, with the tool reading it from standard input
behind as many empty lines as precede it, so that its diagnostics carry the
line numbers of the golden file. A chunk with ERROR lines must exit with
status 1, print nothing on stdout, and report exactly the expected set of
(line, message) errors. Any other chunk must exit with status 0 and print
exactly its OUT lines ("// OUT:" alone is an empty line).

--update rewrites OUT and ERROR lines from what the tool does now and prints
the diff of each changed file: review every changed line, as a blindly
regenerated expectation only restates the code.
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

import testlib

RUN_RE = re.compile(r"^//\s*RUN:(.*)$")
ARGS_RE = re.compile(r"^\s*//\s*ARGS:(.*)$")
OUT_RE = re.compile(r"^(\s*)// OUT:(.*)$")
ERROR_RE = re.compile(r"//\s*ERROR(@[^:\s]*)?:(.*)$")
OFFSET_RE = re.compile(r"^@([+-]\d+)$")
# The tool's diagnostic lines; excerpt lines start with blanks and never match.
DIAGNOSTIC_RE = re.compile(r"^(\S[^:]*):(\d+):(\d+): error: (.*)$")

# Reports of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
# a chunk that triggers one fails even when its exit status looks right.
SANITIZER_RE = re.compile(r"^==\d+==ERROR: |: runtime error: ", re.M)

TIMEOUT_SECONDS = 300


@dataclass
class Chunk:
    start: int  # index of the chunk's first line
    end: int  # index one past its last line
    args: list = field(default_factory=list)
    out: list = field(default_factory=list)  # expected stdout lines
    errors: set = field(default_factory=set)  # expected (line number, message)
    problems: list = field(default_factory=list)  # malformed annotations

    @property
    def first_line(self):
        return self.start + 1


@dataclass
class RunResult:
    status: int
    stdout: str
    stderr: str
    errors: set  # reported (line number, message)


def split_lines(text):
    """Lines without their line ends, and whether the text ended with one."""
    lines = text.split("\n")
    ends_with_newline = lines[-1] == ""
    if ends_with_newline:
        lines.pop()
    return lines, ends_with_newline


def strip_message(text):
    return text.strip(" \t\r")


def find_chunks(lines):
    return [Chunk(start, end) for start, end in testlib.case_ranges(lines)]


def read_annotations(lines, chunk):
    for index in range(chunk.start, chunk.end):
        line = lines[index]
        number = index + 1
        match = ARGS_RE.match(line)
        if match:
            chunk.args += shlex.split(match.group(1))
            continue
        match = OUT_RE.match(line)
        if match:
            text = match.group(2)
            chunk.out.append(text[1:] if text.startswith(" ") else text)
            continue
        match = ERROR_RE.search(line)
        if not match:
            continue
        offset = 0
        if match.group(1):
            offset_match = OFFSET_RE.match(match.group(1))
            if not offset_match:
                chunk.problems.append(f"line {number}: malformed ERROR annotation, "
                                      "expected ERROR:, ERROR@+N: or ERROR@-N:")
                continue
            offset = int(offset_match.group(1))
        chunk.errors.add((number + offset, strip_message(match.group(2))))


def run_tool(tool, arguments, lines, chunk):
    text = "\n" * chunk.start + "".join(line + "\n" for line in lines[chunk.start:chunk.end])
    environment = dict(os.environ, NO_COLOR="1")
    try:
        process = subprocess.run([tool] + arguments, input=text.encode("utf-8", "surrogateescape"),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=TIMEOUT_SECONDS, env=environment)
    except subprocess.TimeoutExpired:
        return RunResult(-1, "", f"timed out after {TIMEOUT_SECONDS} s\n", set())
    stdout = process.stdout.decode("utf-8", "surrogateescape")
    stderr = process.stderr.decode("utf-8", "surrogateescape")
    errors = set()
    for line in stderr.splitlines():
        match = DIAGNOSTIC_RE.match(line)
        if match:
            errors.add((int(match.group(2)), strip_message(match.group(4))))
    return RunResult(process.returncode, stdout, stderr, errors)


def describe_status(status):
    if status < 0:
        return f"killed by signal {-status}"
    return f"exit status {status}"


def format_errors(errors):
    return [f"line {line}: {message}" for line, message in sorted(errors)]


def unified_diff(expected, actual, expected_name, actual_name):
    return "".join(difflib.unified_diff([line + "\n" for line in expected], [line + "\n" for line in actual],
                                        expected_name, actual_name))


def check_chunk(chunk, result):
    """A description of what went wrong, or None when the chunk passed."""
    report = []
    if SANITIZER_RE.search(result.stderr):
        report.append("the tool reported a memory or undefined-behaviour error")
    if chunk.errors:
        if result.status != 1:
            report.append(f"expected exit status 1, got {describe_status(result.status)}")
        if result.stdout:
            report.append("expected no output on failure, got:\n" + result.stdout)
        if result.errors != chunk.errors:
            report.append("diagnostics differ:\n" + unified_diff(
                format_errors(chunk.errors), format_errors(result.errors), "expected", "actual"))
    else:
        if result.status != 0:
            report.append(f"expected exit status 0, got {describe_status(result.status)}")
        actual = result.stdout
        expected = "".join(line + "\n" for line in chunk.out)
        if actual != expected:
            actual_lines, ends_with_newline = split_lines(actual)
            diff = unified_diff(chunk.out, actual_lines, "expected", "actual")
            if not ends_with_newline and actual:
                diff += "\\ the actual output does not end with a line end\n"
            report.append("output differs:\n" + diff)
    if not report:
        return None
    if result.stderr:
        report.append("stderr:\n" + result.stderr.rstrip("\n"))
    return "\n".join(report)


def is_annotation_line(line):
    stripped = line.lstrip()
    return bool(OUT_RE.match(line)) or (stripped.startswith("//") and ERROR_RE.match(stripped) is not None)


def strip_trailing_error(line):
    match = ERROR_RE.search(line)
    return line[:match.start()].rstrip() if match else line


def regenerate_chunk(lines, chunk, result):
    """The chunk's lines with OUT and ERROR lines from result, or a reason why not."""
    if SANITIZER_RE.search(result.stderr):
        return None, "the tool reported a memory or undefined-behaviour error:\n" + result.stderr
    if result.status == 0:
        new_out, new_errors = [line for line in split_lines(result.stdout)[0]], set()
    elif result.status == 1 and result.errors:
        new_out, new_errors = [], result.errors
    else:
        return None, f"cannot update from {describe_status(result.status)}:\n{result.stderr}"

    by_line = {}
    after_end = []
    for number, message in sorted(new_errors):
        if chunk.first_line <= number <= chunk.end:
            by_line.setdefault(number, []).append(message)
        elif number == chunk.end + 1:
            # Errors at the end of the input point past the chunk's last line.
            after_end.append(message)
        else:
            return None, f"cannot place an ERROR line for line {number}, outside the chunk"

    new_lines = []
    for index in range(chunk.start, chunk.end):
        line = lines[index]
        indent = line[:len(line) - len(line.lstrip())]
        for message in by_line.get(index + 1, []):
            new_lines.append(f"{indent}// ERROR@+1: {message}")
        if is_annotation_line(line):
            continue
        new_lines.append(strip_trailing_error(line))

    # OUT lines (and errors at the end) go after the last non-blank line, so
    # the blank lines that set the chunk off from the separator stay.
    insert_at = len(new_lines)
    while insert_at > 0 and not new_lines[insert_at - 1].strip():
        insert_at -= 1
    tail = [f"// OUT: {line}" if line else "// OUT:" for line in new_out]
    tail += [f"// ERROR@+{len(new_lines) - insert_at + len(after_end) - position}: {message}"
             for position, message in enumerate(after_end)]
    new_lines[insert_at:insert_at] = tail
    return new_lines, None


def run_file(path, tool, update):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        original = f.read()
    lines, ends_with_newline = split_lines(original)
    run_match = RUN_RE.match(lines[0]) if lines else None
    if not run_match:
        print(f"{path}:1: error: the first line must be '// RUN: <vexil-translate arguments>'")
        return False
    run_arguments = shlex.split(run_match.group(1))

    chunks = find_chunks(lines)
    failures = 0
    updated_chunks = []
    for number, chunk in enumerate(chunks, 1):
        read_annotations(lines, chunk)
        result = run_tool(tool, run_arguments + chunk.args, lines, chunk)
        where = f"{path}:{chunk.first_line}: chunk {number}"
        if update:
            new_lines, reason = regenerate_chunk(lines, chunk, result)
            if new_lines is None:
                print(f"FAIL {where}: {reason}")
                failures += 1
                new_lines = lines[chunk.start:chunk.end]
            updated_chunks.append(new_lines)
            continue
        problem = "\n".join(chunk.problems) if chunk.problems else check_chunk(chunk, result)
        if problem:
            failures += 1
            print(f"FAIL {where}\n{problem}\n")

    if update:
        new_lines = []
        for index, chunk_lines in enumerate(updated_chunks):
            if index:
                new_lines.append(lines[chunks[index].start - 1])  # the separator as it was
            new_lines += chunk_lines
        updated = "\n".join(new_lines) + ("\n" if ends_with_newline else "")
        if updated != original:
            sys.stdout.writelines(difflib.unified_diff(original.splitlines(True), updated.splitlines(True),
                                                       path, path + " (updated)"))
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(updated)

    status = "FAIL" if failures else ("UPDATED" if update else "PASS")
    print(f"{status} {path} ({len(chunks)} chunks, {failures} failing)")
    return failures == 0


def main():
    parser = argparse.ArgumentParser(description="Run golden tests of vexil-translate.")
    parser.add_argument("files", nargs="+", help="golden test files (.vx)")
    parser.add_argument("--tool", default="vexil-translate", help="the vexil-translate binary")
    parser.add_argument("--update", action="store_true",
                        help="rewrite the OUT and ERROR lines from the tool's current behaviour")
    options = parser.parse_args()
    if not shutil.which(options.tool):
        print(f"error: cannot run the tool '{options.tool}': give its path with --tool", file=sys.stderr)
        return 2
    ok = True
    for path in options.files:
        ok = run_file(path, options.tool, options.update) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
