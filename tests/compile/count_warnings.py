#!/usr/bin/env python3
"""Counts the warning lines of every compiled case, by option and compiler.

The cases are those the compile tests build: every golden case meant to
compile (compile_goldens.py), every program with a .expected file
(run_programs.py: the examples and tests/compile/), and a fixed sample of
random programs in all their forms (check_programs.py). Each is built as the
tests build it, with g++ and clang++ as C++17 and, when the text uses
nothing of C++, with gcc and clang as C11 with -Wpedantic, all with -Wall
-Wextra; the random programs with the batch's optimiser flags (-O2, or -O1
for clang, whose batch build adds UndefinedBehaviorSanitizer).

    count_warnings.py --tool build/vexil-translate --features build/tests/compile_features.txt \\
        --prelude tests/prelude --seed 1 --count 2000 tests/to_cpp/*.vx examples/*.vx tests/compile/*.vx

prints a table: the warning lines of each option, per kind of case and
compiler. It checks nothing; the tests do.
"""

import argparse
import collections
import concurrent.futures
import os
import shlex
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "gen_programs"))

import check_programs  # noqa: E402
import compile_goldens  # noqa: E402
import compilers  # noqa: E402
import run_programs  # noqa: E402

OPTIMISER = {"c++": ["-O2"], "c": ["-O2"]}


def measured_compilers(features):
    """g++ and clang++ of the features file, gcc as C11 and clang as C11."""
    chosen = [c for c in compilers.read_features(features) if c.name in ("g++", "clang++", "gcc")]
    clang = shutil.which("clang")
    if clang:
        chosen.append(compilers.Compiler("clang", clang, "c", {}))
    return chosen


def batch_flags(compiler):
    return ["-O1"] if compiler.name.startswith("clang") else ["-O2"]


def build(compiler, text, scratch, key, extra=()):
    """The warning Counter of one text built (compiled only) by compiler."""
    suffix = ".cpp" if compiler.language == "c++" else ".c"
    source = os.path.join(scratch, f"{key}-{compiler.name}{suffix}")
    with open(source, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(compilers.prelude_source(text))
    result = compilers.compile_source(compiler, source, source + ".o", PRELUDE, link=False, extra_flags=extra)
    os.remove(source)
    if os.path.exists(source + ".o"):
        os.remove(source + ".o")
    return result.warnings if result.ok else collections.Counter({"(did not build)": 1})


PRELUDE = None


def golden_texts(paths):
    for path in paths:
        if os.path.basename(os.path.dirname(path)) != "to_cpp":
            continue
        cases, _ = compile_goldens.cases_of(path)
        for case in cases:
            yield case.where, case.text, not case.not_c, not case.not_cxx


def program_texts(tool, paths):
    for path in paths:
        if not os.path.exists(os.path.splitext(path)[0] + ".expected"):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        match = run_programs.RUN_RE.match(text.split("\n", 1)[0])
        arguments = shlex.split(match.group(1)) if match else ["--vexil-to-cpp"]
        status, cpp, _ = compilers.translate(tool, arguments, text)
        if status == 0:
            yield path, cpp, True, True


def random_texts(tool, seed, count, batch):
    for start in range(0, count, batch):
        programs = [check_programs.make((seed, n, False, False)) for n in range(start, min(start + batch, count))]
        for variant in check_programs.VARIANTS:
            eligible = [p for p in programs if variant[1] or not p.has_blocks]
            unit = check_programs.Unit(eligible, variant, [], argparse.Namespace(tool=tool), None)
            texts, _ = unit.translate()
            text = "\n".join(texts[p.name] for p in eligible if p.name in texts) + check_programs.driver(
                [p for p in eligible if p.name in texts])
            yield f"seed {seed} from {start} {check_programs.variant_name(variant)}", text, True, True


def main():
    global PRELUDE
    parser = argparse.ArgumentParser(description="Count the warning lines of the compiled cases.")
    parser.add_argument("files", nargs="*", help="golden files (tests/to_cpp) and programs with .expected")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--features", required=True)
    parser.add_argument("--prelude", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--batch", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--show", action="store_true", help="print each case's warnings")
    options = parser.parse_args()
    PRELUDE = options.prelude
    chosen = measured_compilers(options.features)
    scratch = compilers.scratch_dir()
    kinds = [("golden cases", golden_texts(options.files), ()),
             ("programs", program_texts(options.tool, options.files), ()),
             (f"random programs (seed {options.seed}, {options.count})",
              random_texts(options.tool, options.seed, options.count, options.batch), "batch")]
    table = collections.defaultdict(collections.Counter)  # (kind, compiler) -> option -> lines
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = {}
        for kind, texts, flags in kinds:
            for index, (where, text, as_c, as_cxx) in enumerate(texts):
                is_cxx = compilers.uses_cxx(text)
                for compiler in chosen:
                    if compiler.language == "c" and (is_cxx or not as_c):
                        continue
                    if compiler.language == "c++" and not as_cxx:
                        continue
                    if compiler.missing_types(text):
                        continue
                    extra = batch_flags(compiler) if flags == "batch" else ()
                    key = f"{kind.split()[0]}{index}"
                    futures[pool.submit(build, compiler, text, scratch, key, extra)] = (kind, compiler.name, where)
        for future in concurrent.futures.as_completed(futures):
            kind, name, where = futures[future]
            counter = future.result()
            table[(kind, name)].update(counter)
            if options.show and counter:
                print(f"{where}: {name}: {compilers.format_warnings(counter)}")
    shutil.rmtree(scratch, ignore_errors=True)
    totals = collections.Counter()
    for kind, _, _ in kinds:
        for compiler in chosen:
            counter = table[(kind, compiler.name)]
            totals[compiler.name] += sum(counter.values())
            print(f"{kind}, {compiler.name}: {sum(counter.values())} ({compilers.format_warnings(counter)})")
    for compiler in chosen:
        print(f"all compiled cases, {compiler.name}: {totals[compiler.name]} warning lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
