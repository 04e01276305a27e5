#!/usr/bin/env python3
"""Translates a program with vexil-translate, compiles the text as C and as
C++ with warnings as errors, runs both binaries and compares their output.

The .vx file says what to do in comment lines:

    // RUN: --vexil-to-cpp --declare-variables-at-top   the tool's arguments
    // EXPECT: swap 3: 21                               one line of stdout each

The program must have a main that returns 0.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

RUN_RE = re.compile(r"^//\s*RUN:(.*)$")
EXPECT_RE = re.compile(r"^//\s*EXPECT:(.*)$")
WARNINGS = ["-Wall", "-Wextra", "-Werror"]


def read_directives(path):
    arguments, expected = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            match = RUN_RE.match(line)
            if match:
                arguments = match.group(1).split()
                continue
            match = EXPECT_RE.match(line)
            if match:
                text = match.group(1)
                expected.append(text[1:] if text.startswith(" ") else text)
    return arguments, expected


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=300, **kwargs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--cc", required=True, help="C compiler")
    parser.add_argument("--cxx", required=True, help="C++ compiler")
    parser.add_argument("file")
    options = parser.parse_args()

    arguments, expected = read_directives(options.file)
    if arguments is None:
        print(f"{options.file}: no '// RUN:' line")
        return 1

    translated = run([options.tool] + arguments + [options.file])
    if translated.returncode != 0:
        print(f"vexil-translate failed with status {translated.returncode}:\n{translated.stderr}")
        return 1

    failures = []
    with tempfile.TemporaryDirectory() as directory:
        source = os.path.join(directory, "program.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(translated.stdout)
        for compiler, language, standard in ((options.cc, "c", "-std=c11"),
                                             (options.cxx, "c++", "-std=c++17")):
            binary = os.path.join(directory, f"program-{language}")
            built = run([compiler, standard] + WARNINGS + ["-x", language, source, "-o", binary])
            if built.returncode != 0:
                failures.append(f"{language}: {compiler} failed:\n{built.stderr}")
                continue
            ran = run([binary])
            actual = ran.stdout.splitlines()
            if ran.returncode != 0:
                failures.append(f"{language}: the program exited with status {ran.returncode}")
            if actual != expected:
                failures.append(f"{language}: output differs\nexpected:\n" + "\n".join(expected) +
                                "\nactual:\n" + "\n".join(actual))
    if failures:
        print("\n".join(failures))
        print("translated text:\n" + translated.stdout)
        return 1
    print(f"PASS {options.file}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
