#!/usr/bin/env python3
"""Compiles the C++ of every golden case that is meant to compile.

A case of a golden file (see run_golden.py) is meant to compile when its
file's arguments translate to C++, it expects output (OUT lines) and no
errors, and no line of it says otherwise:

    // NOCOMPILE: reason        the text is not meant for a compiler (it calls
                                functions or names types that the case does
                                not declare, say)
    // NOCOMPILE-C: reason      not meant for a C compiler
    // NOCOMPILE-CXX: reason    not meant for a C++ compiler
    // WARNS: -Wname: reason    a warning the text may draw (a value the
                                case never uses, say), one line each; a
                                warning without an option goes by its
                                "text" as the compile log shows it

Every other warning fails the case: the text is meant to compile cleanly
with -Wall -Wextra (and -Wpedantic as C).

The expected OUT text, the text the golden test holds the tool to, is
compiled with the test prelude included first: with every C++ compiler of
the features file as C++17, and with every C compiler as C11 when the text
uses no C++ construct. Text with a main is linked and run (it must not crash);
other text is compiled with -c. A case that needs _Float16 or __bf16 is
skipped, with a message, for a compiler found at configure time not to take
the type.

    compile_goldens.py --features FILE --prelude DIR GOLDEN.vx...
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import compilers  # noqa: E402
import run_golden  # noqa: E402

NOCOMPILE_RE = re.compile(r"//\s*NOCOMPILE(-C|-CXX)?\s*(:.*)?$")
WARNS_RE = re.compile(r'//\s*WARNS:\s*(-W[\w+=-]+|"[^"]+")\s*:\s*\S')


class Case:
    def __init__(self, path, line, text, markers, allowed_warnings):
        self.path = path
        self.allowed_warnings = allowed_warnings
        self.line = line  # first line of the chunk in the golden file
        self.text = text
        self.not_c = "-C" in markers
        self.not_cxx = "-CXX" in markers

    @property
    def where(self):
        return f"{self.path}:{self.line}"


def cases_of(path):
    """The cases of one golden file meant to compile, and how many it holds."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines, _ = run_golden.split_lines(f.read())
    run_match = run_golden.RUN_RE.match(lines[0]) if lines else None
    if not run_match:
        return [], 0
    file_args = shlex.split(run_match.group(1))
    cases = []
    chunks = run_golden.find_chunks(lines)
    for chunk in chunks:
        run_golden.read_annotations(lines, chunk)
        arguments = file_args + chunk.args
        if "--vexil-to-cpp" not in arguments or chunk.errors or not chunk.out:
            continue
        markers = [NOCOMPILE_RE.search(line) for line in lines[chunk.start:chunk.end]]
        markers = [m for m in markers if m]
        if any(not m.group(1) for m in markers):
            continue
        text = "".join(line + "\n" for line in chunk.out)
        allowed = {m.group(1) for m in (WARNS_RE.search(line) for line in lines[chunk.start:chunk.end]) if m}
        cases.append(Case(path, chunk.first_line, text, {m.group(1) for m in markers}, allowed))
    return cases, len(chunks)


def build(case, compiler, scratch, index):
    """None when the case builds (and runs), else the log of the failure."""
    suffix = ".cpp" if compiler.language == "c++" else ".c"
    source = os.path.join(scratch, f"case{index}-{compiler.name}{suffix}")
    with open(source, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(compilers.prelude_source(case.text))
    link = compilers.has_main(case.text)
    output = source + (".out" if link else ".o")
    extra = ["-std=c++20"] if compiler.language == "c++" and "<=>" in case.text else []
    result = compilers.compile_source(compiler, source, output, compiler.prelude_dir, link, extra)
    if not result.ok:
        return result, f"{result.log}\n--- the C text ---\n{case.text}"
    unexpected = sorted(set(result.warnings) - case.allowed_warnings)
    if unexpected:
        return result, (f"warnings that no WARNS line of the case allows: {', '.join(unexpected)}\n"
                        f"{result.log}\n--- the C text ---\n{case.text}")
    if link:
        status, _ = compilers.run_binary(output)
        if isinstance(status, str) and not status.startswith("exit status"):
            return result, f"the program built from it {status}\n--- the C text ---\n{case.text}"
    return result, None


def main():
    parser = argparse.ArgumentParser(description="Compile the C++ of golden cases.")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--features", required=True, help="compilers and their types, from configure time")
    parser.add_argument("--prelude", required=True, help="directory of vexil_prelude.h")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()

    all_compilers = compilers.read_features(options.features)
    for compiler in all_compilers:
        compiler.prelude_dir = options.prelude
    scratch = compilers.scratch_dir()
    jobs = []
    skipped = []
    total_chunks = 0
    cases = []
    for path in options.files:
        file_cases, count = cases_of(path)
        cases += file_cases
        total_chunks += count
    for index, case in enumerate(cases):
        is_cxx = compilers.uses_cxx(case.text)
        for compiler in all_compilers:
            if compiler.language == "c" and (is_cxx or case.not_c):
                continue
            if compiler.language == "c++" and case.not_cxx:
                continue
            missing = compiler.missing_types(case.text)
            if missing:
                skipped.append(f"SKIP {case.where}: {compiler.name} does not take {compilers.describe(missing)} "
                               f"as {compiler.language} (found when the build was configured)")
                continue
            jobs.append((case, compiler, index))

    failures = []
    compiled = collections.Counter()
    warnings = collections.defaultdict(collections.Counter)
    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        futures = {pool.submit(build, case, compiler, scratch, index): (case, compiler)
                   for case, compiler, index in jobs}
        for future in concurrent.futures.as_completed(futures):
            case, compiler = futures[future]
            result, failure = future.result()
            warnings[compiler.name].update(result.warnings)
            if failure:
                failures.append((case.where, compiler.name, failure))
            else:
                compiled[compiler.name] += 1
    shutil.rmtree(scratch, ignore_errors=True)

    for line in skipped:
        print(line)
    for where, name, failure in sorted(failures):
        print(f"FAIL {where}: {name}\n{failure}")
    print(f"{len(cases)} of {total_chunks} cases meant to compile")
    for compiler in all_compilers:
        print(f"  {compiler.name} ({compiler.language}): {compiled[compiler.name]} compiled; "
              f"warnings: {compilers.format_warnings(warnings[compiler.name])}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
