#!/usr/bin/env python3
"""Translates whole programs, builds them with every compiler, runs them and
compares what they print with NAME.expected beside NAME.vx.

The first line of a program may give the translator's arguments, as golden
files do (`// RUN: --vexil-to-cpp --declare-variables-at-top`); without it
the program is translated with --vexil-to-cpp alone. The C++ is built with
every C++ compiler of the features file, and also as C when it uses no C++
construct.

A line `// NEEDS: 64-bit size_t` marks a program whose index values do not
fit 32 bits: it is skipped, with a message, on targets whose size_t is
narrower.

A program may draw only the warnings that its `// WARNS: -Wname: reason`
lines name, one line each, as in the golden cases (compile_goldens.py): any
other warning of any compiler fails it.

A line `// XFAIL: reason` marks a program that shows a known fault of the
translator: its failures are reported but do not fail the test, and its
passing does, so that the line goes once the fault is mended.

    run_programs.py --tool vexil-translate --features FILE --prelude DIR PROGRAM.vx...

--extra-args "ARGS" adds translator arguments to every program's own (those
it gives already are not repeated), to check the programs under options such
as --names-from-source.

With --targets (e.g. i686,armhf,aarch64,riscv64,s390x) the programs are also
built with Debian's cross compilers for those targets and run under
qemu-user, and must print the same there; a target whose tools are missing
is skipped with a message.
"""

import argparse
import os
import re
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compilers  # noqa: E402

RUN_RE = re.compile(r"^//\s*RUN:(.*)$")
XFAIL_RE = re.compile(r"^//\s*XFAIL:(.*)$", re.MULTILINE)
NEEDS_64_BIT_SIZE_T_RE = re.compile(r"^//\s*NEEDS:\s*64-bit size_t\s*$", re.MULTILINE)
WARNS_RE = re.compile(r'^//\s*WARNS:\s*(-W[\w+=-]+|"[^"]+")\s*:\s*\S', re.MULTILINE)


def check_program(path, tool, all_compilers, prelude, scratch, extra_arguments=()):
    """A list of failure reports, empty when the program passed everywhere."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    first_line = text.split("\n", 1)[0]
    match = RUN_RE.match(first_line)
    arguments = shlex.split(match.group(1)) if match else ["--vexil-to-cpp"]
    arguments += [a for a in extra_arguments if a not in arguments]
    expected_path = os.path.splitext(path)[0] + ".expected"
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read()

    status, cpp, stderr = compilers.translate(tool, arguments, text)
    if status != 0:
        return [f"vexil-translate {' '.join(arguments)} {path} failed ({status}):\n{stderr}"]
    failures = []
    name = os.path.splitext(os.path.basename(path))[0]
    is_cxx = compilers.uses_cxx(cpp)
    ran = []
    needs_64_bit_size_t = NEEDS_64_BIT_SIZE_T_RE.search(text) is not None
    allowed = set(WARNS_RE.findall(text))
    for compiler in all_compilers:
        if compiler.language == "c" and is_cxx:
            continue
        if needs_64_bit_size_t and compiler.target.size_t_bits < 64:
            print(f"SKIP {path}: needs a 64-bit size_t, and {compiler.target.name}'s has "
                  f"{compiler.target.size_t_bits} bits ({compiler.name})")
            continue
        missing = compiler.missing_types(cpp)
        if missing:
            print(f"SKIP {path}: {compiler.name} does not take {compilers.describe(missing)}")
            continue
        source = os.path.join(scratch, f"{name}-{compiler.name}.{'cpp' if compiler.language == 'c++' else 'c'}")
        with open(source, "w", encoding="utf-8") as f:
            f.write(compilers.prelude_source(cpp))
        binary = source + ".out"
        result = compilers.compile_source(compiler, source, binary, prelude, link=True)
        if not result.ok:
            failures.append(f"{compiler.name} could not build the translation of {path}:\n{result.log}\n"
                            f"--- the C text ---\n{cpp}")
            continue
        unexpected = sorted(set(result.warnings) - allowed)
        if unexpected:
            failures.append(f"{compiler.name} warned of the translation of {path}: {', '.join(unexpected)}, "
                            f"which no WARNS line of the program allows\n{result.log}")
            continue
        run_status, stdout = compilers.run_binary(binary, target=compiler.target)
        if run_status != 0:
            failures.append(f"{path} built with {compiler.name}: {run_status}")
        elif stdout != expected:
            failures.append(f"{path} built with {compiler.name} printed:\n{stdout}--- expected ({expected_path}):\n"
                            f"{expected}--- the C text ---\n{cpp}")
        else:
            ran.append(f"{compiler.name} (warnings: {compilers.format_warnings(result.warnings)})")
    if not failures:
        print(f"PASS {path}: built, run and checked with {', '.join(ran)}")
    return failures


def main():
    parser = argparse.ArgumentParser(description="Translate, build, run and check whole programs.")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--features", required=True)
    parser.add_argument("--prelude", required=True)
    parser.add_argument("--extra-args", default="", help="translator arguments added to each program's")
    parser.add_argument("--targets", default="host",
                        help="comma-separated: " + ", ".join(compilers.TARGETS) + "; or all")
    options = parser.parse_args()
    all_compilers = []
    try:
        targets = compilers.parse_targets(options.targets)
    except ValueError as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    for target in targets:
        if target.is_host:
            all_compilers += compilers.read_features(options.features)
        elif target.missing():
            print(f"SKIP target {target.name}: {', '.join(target.missing())} not found "
                  f"(Debian packages {' '.join(target.packages())})")
        else:
            all_compilers += target.compilers()
    if not all_compilers:
        print("error: no compiler for any target", file=sys.stderr)
        return 1
    scratch = compilers.scratch_dir()
    failed = False
    for path in options.programs:
        with open(path, encoding="utf-8") as f:
            xfail = XFAIL_RE.search(f.read())
        failures = check_program(path, options.tool, all_compilers, options.prelude, scratch,
                                 shlex.split(options.extra_args))
        if xfail and failures:
            print(f"XFAIL {path}: a known fault:{xfail.group(1)}")
            for failure in failures:
                print(f"  (expected) {failure}")
        elif xfail:
            print(f"XPASS {path}: passes now; remove its XFAIL line")
            failed = True
        for failure in [] if xfail else failures:
            print(f"FAIL {failure}")
            failed = True
    shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
