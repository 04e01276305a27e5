#!/usr/bin/env python3
"""Keeps the documentation and the code in step.

Every example in the documentation is a file under docs/examples/ that this
script runs, and every code block in the documentation is checked against
such a file or against the tool's output:

1. Examples. Each docs/examples/**/*.vx holds one or more RUN lines, each a
   command that a reader can type in the example's directory:

       // RUN: vexil-translate --vexil-to-cpp for.vx > for.cpp
       // RUN: vexil-translate --vexil-to-cpp bad.vx 2> bad.err

   The command runs there (with NO_COLOR set) and must exit 0 and write
   exactly the file after ">", or, with "2>", exit 1, write nothing on
   stdout and exactly the file after "2>" on stderr. Output of
   --vexil-to-vexil must read back to itself: printing it again gives the
   same text.

2. Blocks. In the Markdown files, a comment right above a fenced block says
   what the block must equal:

       <!-- file: docs/examples/operations/for.vx -->      the file, whole
       <!-- output: vexil-translate --help -->              the tool's stdout

   In docs/*.md every block of the languages vexil, cpp, c and cmake must
   carry such a comment, and every file under docs/examples/ must be shown
   in some block or named in a RUN line of a file that is. Relative links
   must name existing files and headings.

3. Programs. --program EXE --expected FILE runs a compiled embedding
   example (docs/examples/embedding/*.cpp) and compares its stdout.

--update rewrites the expected files and the blocks from what the code does
now and prints each change: review every changed line before committing it.
"""

import argparse
import difflib
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

RUN_RE = re.compile(r"^//\s*RUN:(.*)$", re.M)
ANNOTATION_RE = re.compile(r"^<!--\s*(file|output):\s*(.*?)\s*-->\s*$")
FENCE_RE = re.compile(r"^(```+|~~~+)\s*([\w+-]*)\s*$")
LINK_RE = re.compile(r"\]\(([^)\s]+)\)")
HEADING_RE = re.compile(r"^#+\s+(.*?)\s*$")
# Languages whose blocks in docs/*.md must be tested.
TESTED_LANGUAGES = {"vexil", "cpp", "c", "cmake"}
TIMEOUT_SECONDS = 120


class Checker:
    def __init__(self, root, tool, update):
        self.root = Path(root).resolve()
        self.tool = str(Path(tool).resolve())
        self.update = update
        self.failures = []
        self.referenced = set()  # files under docs/examples that a doc or RUN line names
        self.checked = set()  # examples already run

    def fail(self, where, message):
        self.failures.append(f"{where}: {message}")

    def relative(self, path):
        return path.resolve().relative_to(self.root).as_posix()

    def run_tool(self, arguments, cwd, stdin=None):
        environment = dict(os.environ, NO_COLOR="1")
        process = subprocess.run([self.tool] + arguments, cwd=cwd, input=stdin,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=TIMEOUT_SECONDS, env=environment)
        return (process.returncode, process.stdout.decode("utf-8", "surrogateescape"),
                process.stderr.decode("utf-8", "surrogateescape"))

    def compare(self, where, expected_path, actual):
        """Checks that expected_path holds actual; rewrites it under --update."""
        expected = expected_path.read_text() if expected_path.exists() else None
        if expected == actual:
            return
        if self.update:
            print_diff(expected or "", actual, self.relative(expected_path))
            expected_path.write_text(actual)
            return
        if expected is None:
            self.fail(where, f"{self.relative(expected_path)} does not exist (run with --update)")
        else:
            self.fail(where, f"{self.relative(expected_path)} differs from the tool's output:\n"
                      + diff_text(expected, actual, self.relative(expected_path), "actual"))

    # 1. Examples.
    def check_example(self, path):
        where = self.relative(path)
        if where in self.checked:
            return
        self.checked.add(where)
        commands = RUN_RE.findall(path.read_text())
        if not commands:
            self.fail(where, "an example needs at least one RUN line")
        for command in commands:
            self.check_run_line(path, where, command)

    def check_run_line(self, path, where, command):
        words = shlex.split(command)
        if not words or words[0] != "vexil-translate":
            self.fail(where, f"RUN line must start with vexil-translate: {command.strip()}")
            return
        arguments, stdout_file, stderr_file = [], None, None
        iterator = iter(words[1:])
        for word in iterator:
            if word in (">", "2>"):
                target = next(iterator, None)
                if target is None:
                    self.fail(where, f"RUN line ends after {word}: {command.strip()}")
                    return
                if word == ">":
                    stdout_file = target
                else:
                    stderr_file = target
            else:
                arguments.append(word)
        if path.name not in arguments:
            self.fail(where, f"RUN line must name the example {path.name}: {command.strip()}")
            return
        if (stdout_file is None) == (stderr_file is None):
            self.fail(where, f"RUN line needs exactly one of '> FILE' and '2> FILE': {command.strip()}")
            return
        status, stdout, stderr = self.run_tool(arguments, path.parent)
        if stdout_file is not None:
            self.referenced.add(self.relative(path.parent / stdout_file))
            if status != 0:
                self.fail(where, f"'{command.strip()}' exited with {status}:\n{stderr}")
                return
            if stderr:
                self.fail(where, f"'{command.strip()}' succeeded but wrote to stderr:\n{stderr}")
            self.compare(where, path.parent / stdout_file, stdout)
            if "--vexil-to-vexil" in arguments:
                self.check_round_trip(where, arguments, path, stdout)
        else:
            self.referenced.add(self.relative(path.parent / stderr_file))
            if status != 1:
                self.fail(where, f"'{command.strip()}' exited with {status}, expected 1")
            if stdout:
                self.fail(where, f"'{command.strip()}' wrote to stdout on failure:\n{stdout}")
            self.compare(where, path.parent / stderr_file, stderr)

    def check_round_trip(self, where, arguments, path, printed):
        again = [a if a != path.name else "-" for a in arguments]
        status, reprinted, stderr = self.run_tool(again, path.parent, printed.encode())
        if status != 0:
            self.fail(where, f"the printed form does not read back:\n{stderr}")
        elif reprinted != printed:
            self.fail(where, "printing the printed form again changes it:\n"
                      + diff_text(printed, reprinted, "printed", "reprinted"))

    # 2. Blocks.
    def check_markdown(self, path, strict):
        where = self.relative(path)
        lines = path.read_text().split("\n")
        changed = False
        index = 0
        pending = None  # (kind, argument, line number) of the annotation above
        while index < len(lines):
            line = lines[index]
            match = ANNOTATION_RE.match(line)
            if match:
                pending = (match.group(1), match.group(2), index + 1)
                index += 1
                continue
            fence = FENCE_RE.match(line)
            if not fence:
                if line.strip() and pending:
                    self.fail(f"{where}:{pending[2]}", "annotation is not followed by a code block")
                    pending = None
                index += 1
                continue
            start = index + 1
            end = start
            while end < len(lines) and lines[end].strip() != fence.group(1):
                end += 1
            if end == len(lines):
                self.fail(f"{where}:{index + 1}", "code block is not closed")
                return
            block = "".join(text + "\n" for text in lines[start:end])
            language = fence.group(2)
            if pending:
                expected = self.expected_block(f"{where}:{pending[2]}", pending[0], pending[1])
                if expected is not None and expected != block:
                    if self.update:
                        print_diff(block, expected, f"{where}:{start + 1}")
                        new_lines = expected.split("\n")[:-1] if expected else []
                        lines[start:end] = new_lines
                        end = start + len(new_lines)
                        changed = True
                    else:
                        self.fail(f"{where}:{start + 1}",
                                  f"block differs from its {pending[0]} {pending[1]}:\n"
                                  + diff_text(expected, block, pending[1], "block"))
            elif strict and language in TESTED_LANGUAGES:
                self.fail(f"{where}:{index + 1}", f"a {language} block needs a file: or output: "
                          "comment above it, so that it is tested")
            pending = None
            index = end + 1
        if changed:
            path.write_text("\n".join(lines))

    def check_links(self, path):
        where = self.relative(path)
        text = path.read_text()
        # Code may hold "](" of its own: look outside fenced blocks only.
        outside, inside = [], False
        for line in text.split("\n"):
            if FENCE_RE.match(line):
                inside = not inside
            elif not inside:
                outside.append(line)
        for target in LINK_RE.findall("\n".join(outside)):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path.resolve()
            if not linked.exists():
                self.fail(where, f"link to a missing file: {target}")
            elif anchor and linked.suffix == ".md" and anchor not in heading_anchors(linked):
                self.fail(where, f"link to a missing heading: {target}")

    def expected_block(self, where, kind, argument):
        if kind == "file":
            target = self.root / argument
            if not target.is_file():
                self.fail(where, f"no file {argument}")
                return None
            if argument.startswith("docs/examples/"):
                self.referenced.add(argument)
                if target.suffix == ".vx":
                    # A shown example brings the files its RUN lines write.
                    self.check_example(target)
            return with_line_end(target.read_text())
        words = shlex.split(argument)
        if not words or words[0] != "vexil-translate":
            self.fail(where, f"output: must run vexil-translate, not {argument}")
            return None
        status, stdout, stderr = self.run_tool(words[1:], self.root)
        if status != 0 or stderr:
            self.fail(where, f"'{argument}' exited with {status}:\n{stderr}")
            return None
        return with_line_end(stdout)

    def check_orphans(self):
        examples = self.root / "docs" / "examples"
        for path in sorted(examples.rglob("*")):
            if path.is_file() and self.relative(path) not in self.referenced:
                self.fail(self.relative(path), "no document shows this example and no RUN line "
                          "writes it")


def heading_anchors(path):
    """The anchors that a Markdown renderer gives the headings of a file."""
    anchors = set()
    inside = False
    for line in path.read_text().split("\n"):
        if FENCE_RE.match(line):
            inside = not inside
            continue
        match = HEADING_RE.match(line)
        if match and not inside:
            title = re.sub(r"[^\w\- ]", "", match.group(1).lower())
            anchors.add(title.replace(" ", "-"))
    return anchors


def with_line_end(text):
    """A block holds whole lines: text as a block shows it."""
    return text if not text or text.endswith("\n") else text + "\n"


def diff_text(expected, actual, expected_name, actual_name):
    return "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                        expected_name, actual_name))


def print_diff(old, new, name):
    sys.stdout.write(diff_text(old, new, name + " (old)", name + " (new)") or f"{name}: created\n")


def run_program(program, expected_path, update):
    process = subprocess.run([program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=TIMEOUT_SECONDS)
    stdout = process.stdout.decode("utf-8", "surrogateescape")
    if process.returncode != 0 or process.stderr:
        print(f"{program} exited with {process.returncode}:\n"
              + process.stderr.decode("utf-8", "surrogateescape"))
        return 1
    expected_path = Path(expected_path)
    expected = expected_path.read_text() if expected_path.exists() else ""
    if stdout == expected:
        return 0
    if update:
        print_diff(expected, stdout, str(expected_path))
        expected_path.write_text(stdout)
        return 0
    print(f"{program}: output differs from {expected_path}:\n"
          + diff_text(expected, stdout, str(expected_path), "actual"))
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=Path(__file__).resolve().parents[2],
                        help="the repository (default: the one holding this script)")
    parser.add_argument("--tool", help="the vexil-translate to run")
    parser.add_argument("--program", help="an embedding example to run instead")
    parser.add_argument("--expected", help="the expected stdout of --program")
    parser.add_argument("--update", action="store_true",
                        help="rewrite expectations and blocks from the current output")
    args = parser.parse_args()

    if args.program:
        return run_program(args.program, args.expected, args.update)
    if not args.tool:
        parser.error("--tool is required")

    checker = Checker(args.root, args.tool, args.update)
    root = checker.root
    for path in sorted((root / "docs").glob("*.md")):
        checker.check_markdown(path, strict=True)
        checker.check_links(path)
    checker.check_markdown(root / "README.md", strict=False)
    checker.check_links(root / "README.md")
    checker.check_orphans()
    for failure in checker.failures:
        print("FAIL: " + failure)
    if checker.failures:
        print(f"{len(checker.failures)} problem(s) in the documentation")
        return 1
    print("documentation and examples agree with the code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
