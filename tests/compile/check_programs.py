#!/usr/bin/env python3
"""Differential test of the translator on random programs.

Each program of tools/gen_programs is written in two shapes (one operation
per statement; operations folded into emitc.expression) and each shape is
translated with and without --declare-variables-at-top: four forms of one
computation. A program whose functions have several blocks can only be
translated with --declare-variables-at-top, so it has the two forms with
it. Every form is built with every C++ compiler of the features file and
run, and must print exactly what the generator's interpreter computed.

Programs are built many to a translation unit (the translator's
--split-input-file output, whose separators are C comments, plus a driver
main); a unit that fails to translate, build or run is redone program by
program, so each failure is pinned to its program and form. clang++ builds with
UndefinedBehaviorSanitizer, so a program that is not defined C fails loudly
rather than agreeing by luck; g++ builds with -O2.

    check_programs.py --tool vexil-translate --features FILE --prelude DIR --seed 1 --count 200

prints the figures (generated, translated, compiled, run, agreed) and a
report of every failure; the failing forms are written to --failures. The
builds may draw only the warnings of ALLOWED_WARNINGS, each with the reason
the translator's text draws it, and g++ those of ALLOWED_WARNINGS_OF_GCC;
any other warning fails the batch.

--targets host,i686,armhf,aarch64,riscv64,s390x (or all) also builds every
unit with Debian's cross compiler (g++ -O2) of each other target and runs it
under qemu-user: each form is translated once, for every compiler of every
target, and the figures are given per target. A target whose compiler or
qemu is missing is skipped with a message. Programs are generated and checked
--chunk at a time, so that memory stays bounded however many are asked for.
--numbers 3,17,240 checks those programs of the seed instead of --first and
--count: the ones that a change of the generator rewrote, say.
"""

import argparse
import collections
import concurrent.futures
import multiprocessing
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "gen_programs"))

import compilers  # noqa: E402
import gen_programs  # noqa: E402
import generate  # noqa: E402

VARIANTS = [("statements", False), ("statements", True), ("expressions", False), ("expressions", True)]
STAGES = ["translated", "compiled", "run", "agreed"]
# clang++ builds with UndefinedBehaviorSanitizer (GCC 12's miscompiles an
# array index inside a shift count when shift, division and bounds checks are
# all on), g++ with its optimiser.
EXTRA_FLAGS = {
    "g++": ["-O2"],
    "clang++": ["-O1", "-fsanitize=undefined", "-fno-sanitize-recover=all"],
}


# The warnings that the translator's text draws by design, each with its
# reason; any other warning of a build fails the batch, as the generator
# writes no shape that a compiler warns of by itself (a literal out of its
# type's range, a comparison that is always true, ...).
ALLOWED_WARNINGS = {
    "-Wparentheses": "parentheses follow precedence alone: a && b || c is written without the ones g++ suggests",
    "-Wbitwise-op-parentheses": "parentheses follow precedence alone: a & b | c is written as it binds",
    "-Wlogical-op-parentheses": "parentheses follow precedence alone: a && b || c is written as it binds",
    "-Wshift-op-parentheses": "parentheses follow precedence alone: a + b << c is written as it binds",
    "-Wmissing-braces": "brace lists are flat by design: a 2x3 array's initial value is one list of six",
}


# The warnings that one kind of compiler draws where the generator cannot
# avoid them without losing an operation: GCC's (g++ on the host, the cross
# g++ of the other targets).
ALLOWED_WARNINGS_OF_GCC = {
    "-Waggressive-loop-optimizations": "g++ counts a loop's iterations from constants and reports an operation "
                                       "that would overflow at one of them, on a path the program never takes",
}


def is_gcc(compiler_name):
    return compiler_name == "g++" or compiler_name.endswith("-g++")


def allowed(compiler_name, warning):
    """The reason that explains a warning of a compiler, or None."""
    return ALLOWED_WARNINGS.get(warning) or (ALLOWED_WARNINGS_OF_GCC.get(warning) if is_gcc(compiler_name) else None)


def unexpected_warnings(counter, compiler_name):
    """The warnings of a Counter of a compiler that no reason explains."""
    return collections.Counter({w: n for w, n in counter.items() if not allowed(compiler_name, w)})


def extra_flags(compiler):
    """The cross compilers are GCC, with its optimiser as on the host."""
    return EXTRA_FLAGS.get(compiler.name, EXTRA_FLAGS["g++"] if not compiler.target.is_host else [])


def variant_name(variant):
    form, top = variant
    return form + (" --declare-variables-at-top" if top else "")


# Set by --names-from-source: the programs carry names and are translated
# with the input's names.
SOURCE_NAMES = False


def tool_arguments(variant, split):
    arguments = ["--vexil-to-cpp"]
    if SOURCE_NAMES:
        arguments.append("--names-from-source")
    if variant[1]:
        arguments.append("--declare-variables-at-top")
    if split:
        arguments.append("--split-input-file")
    return arguments


def driver(programs):
    lines = ["", "#include <stdio.h>", "#include <string.h>", "", "int main(int argc, char **argv) {"]
    for p in programs:
        lines.append(f'  if (argc < 2 || strcmp(argv[1], "{p.name}") == 0) {{')
        lines.append(f'    printf("== {p.name}\\n");')
        lines.append(f"    {p.name}_main();")
        lines.append("    fflush(stdout);")
        lines.append("  }")
    lines += ["  return 0;", "}", ""]
    return "\n".join(lines)


def split_output(stdout):
    """Lines printed by each program, by program name."""
    outputs = {}
    current = None
    for line in stdout.split("\n"):
        if line.startswith("== p"):
            current = line[3:]
            outputs[current] = []
        elif current is not None:
            outputs[current].append(line)
    for lines in outputs.values():
        while lines and lines[-1] == "":
            lines.pop()
    return outputs


class Outcome:
    def __init__(self, stage, detail="", cpp=""):
        self.stage = stage  # the last stage reached: "generated" (translation failed) ... "agreed"
        self.detail = detail
        self.cpp = cpp


class Unit:
    """One translation unit: programs of one batch in one form, translated
    once and built with each compiler (of each target)."""

    def __init__(self, programs, variant, all_compilers, options, scratch):
        self.programs = programs
        self.variant = variant
        self.compilers = all_compilers
        self.options = options
        self.scratch = scratch
        self.warnings = collections.defaultdict(collections.Counter)  # compiler name -> warnings
        self.warned = []  # (compiler name, log) of the builds with a warning not allowed

    def path(self, name, compiler):
        form, top = self.variant
        return os.path.join(self.scratch, f"{name}-{form}{'-top' if top else ''}-{compiler.name}")

    def check(self):
        """An Outcome per compiler name and program name. The unit's files
        are removed after: a failing form's C text is kept in its Outcome."""
        self.files = []
        try:
            return self.check_all()
        finally:
            for path in self.files:
                if os.path.exists(path):
                    os.remove(path)

    def translate(self):
        """(the C text of each program that translated, the Outcomes of those
        that did not)."""
        outcomes = {}
        texts = {}
        joined = "\n// -----\n".join(p.texts[self.variant[0]] for p in self.programs)
        status, cpp, stderr = compilers.translate(self.options.tool, tool_arguments(self.variant, True), joined)
        if status == 0:
            pieces = cpp.split("\n// -----\n")
            if len(pieces) == len(self.programs):
                texts = {p.name: piece for p, piece in zip(self.programs, pieces)}
        if not texts:
            for p in self.programs:
                status, cpp, stderr = compilers.translate(self.options.tool, tool_arguments(self.variant, False),
                                                          p.texts[self.variant[0]])
                if status == 0:
                    texts[p.name] = cpp
                else:
                    outcomes[p.name] = Outcome("generated", f"vexil-translate failed ({status}):\n{stderr}")
        return texts, outcomes

    def check_all(self):
        texts, failed = self.translate()
        translated = [p for p in self.programs if p.name in texts]
        results = {}
        for compiler in self.compilers:
            outcomes = dict(failed)
            if translated:
                outcomes.update(self.check_compiler(compiler, translated, texts))
            results[compiler.name] = outcomes
        return results

    def check_compiler(self, compiler, translated, texts):
        outcomes = {}
        binary, _ = self.build(compiler, translated, texts, self.path(f"batch{translated[0].number}", compiler))
        if binary is not None:
            outcomes.update(self.run(compiler, binary, translated, texts))
            return outcomes
        for p in translated:
            single, log = self.build(compiler, [p], texts, self.path(p.name, compiler))
            if single is None:
                outcomes[p.name] = Outcome("translated", log, texts[p.name])
            else:
                outcomes.update(self.run(compiler, single, [p], texts))
        return outcomes

    def build(self, compiler, programs, texts, base):
        """(the path of the built binary or None, the compiler's log)."""
        source = base + ".cpp"
        binary = base + ".out"
        self.files += [source, binary]
        with open(source, "w") as f:
            f.write(compilers.prelude_source("\n".join(texts[p.name] for p in programs) + driver(programs)))
        result = compilers.compile_source(compiler, source, binary, self.options.prelude, link=True,
                                          extra_flags=extra_flags(compiler))
        self.warnings[compiler.name].update(result.warnings)
        if unexpected_warnings(result.warnings, compiler.name) and len(programs) == len(self.programs):
            self.warned.append((compiler.name, result.log))
        return (binary if result.ok else None), result.log

    def run(self, compiler, binary, programs, texts):
        """Runs all programs at once; if that fails, each on its own."""
        status, stdout = compilers.run_binary(binary, target=compiler.target)
        if status != 0 and len(programs) > 1:
            outcomes = {}
            for p in programs:
                outcomes.update(self.run_one(compiler, binary, p, texts))
            return outcomes
        outputs = split_output(stdout)
        return {p.name: self.judge(p, status, outputs.get(p.name), texts) for p in programs}

    def run_one(self, compiler, binary, p, texts):
        status, stdout = compilers.run_binary(binary, [p.name], target=compiler.target)
        return {p.name: self.judge(p, status, split_output(stdout).get(p.name), texts)}

    def judge(self, p, status, lines, texts):
        if status != 0:
            return Outcome("compiled", f"the program {status}", texts[p.name])
        if lines != p.expected:
            return Outcome("run", "printed:\n" + "\n".join(lines or []) + "\nexpected:\n" + "\n".join(p.expected),
                           texts[p.name])
        return Outcome("agreed")


def make(args):
    seed, number, no_blocks, source_names = args
    return gen_programs.make_program(seed, number, generate.Options(0.0 if no_blocks else 0.35), source_names)


def build_compilers(options):
    """The C++ compilers of each target asked for; a target whose cross
    compiler or qemu is missing is skipped with a message."""
    chosen = []
    for target in compilers.parse_targets(options.targets):
        if target.is_host:
            cxx = [c for c in compilers.read_features(options.features) if c.language == "c++"]
        else:
            missing = target.missing()
            if missing:
                print(f"SKIP target {target.name}: {', '.join(missing)} not found "
                      f"(Debian packages {' '.join(target.packages())})")
                continue
            cxx = [c for c in target.compilers() if c.language == "c++"]
        chosen.append((target, cxx))
    return chosen


def program_numbers(text):
    """The program numbers of --numbers: 3,17,240."""
    try:
        numbers = [int(n) for n in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of program numbers: {text}")
    if any(n < 0 for n in numbers):
        raise argparse.ArgumentTypeError(f"a program number is negative: {text}")
    return numbers


def main():
    parser = argparse.ArgumentParser(description="Differential test of the translator on random programs.")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--features", required=True)
    parser.add_argument("--prelude", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--numbers", type=program_numbers,
                        help="comma-separated numbers of the programs to check instead of --first and --count "
                             "(those that a change of the generator rewrote, say)")
    parser.add_argument("--targets", default="host",
                        help="comma-separated: " + ", ".join(compilers.TARGETS) + "; or all")
    parser.add_argument("--batch", type=int, default=40, help="programs per translation unit")
    parser.add_argument("--chunk", type=int, default=2000,
                        help="programs generated and checked at a time (bounds the memory)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--no-blocks", action="store_true", help="only functions of one block")
    parser.add_argument("--failures", default="program-failures", help="where failing forms are written")
    parser.add_argument("--show", type=int, default=5, help="failures reported in full")
    parser.add_argument("--names-from-source", action="store_true",
                        help="programs with names (gen_programs.py --source-names), translated with them")
    options = parser.parse_args()
    global SOURCE_NAMES
    SOURCE_NAMES = options.names_from_source

    started = time.time()
    try:
        chosen = build_compilers(options)
    except ValueError as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    if not chosen:
        print("error: no target to check", file=sys.stderr)
        return 1
    all_compilers = [c for _, cxx in chosen for c in cxx]
    target_of = {c.name: target.name for target, cxx in chosen for c in cxx}

    reached = {target.name: collections.Counter() for target, _ in chosen}
    warnings = {c.name: collections.Counter() for c in all_compilers}
    failures = []
    warned = []  # (unit, compiler name, log)
    generated = blocks = forms = 0
    generating = 0.0
    scratch = compilers.scratch_dir()
    pool = multiprocessing.Pool(options.jobs) if options.jobs > 1 else None
    try:
        numbers = options.numbers or list(range(options.first, options.first + options.count))
        for chunk_start in range(0, len(numbers), options.chunk):
            work = [(options.seed, n, options.no_blocks, options.names_from_source)
                    for n in numbers[chunk_start:chunk_start + options.chunk]]
            before = time.time()
            programs = pool.map(make, work, chunksize=8) if pool and len(work) >= 50 else [make(w) for w in work]
            generating += time.time() - before
            generated += len(programs)
            blocks += sum(p.has_blocks for p in programs)

            units = []
            for start in range(0, len(programs), options.batch):
                batch = programs[start:start + options.batch]
                for variant in VARIANTS:
                    eligible = [p for p in batch if variant[1] or not p.has_blocks]
                    if eligible:
                        units.append(Unit(eligible, variant, all_compilers, options, scratch))

            results = collections.defaultdict(dict)  # program name -> (variant, compiler) -> Outcome
            with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as threads:
                futures = {threads.submit(unit.check): unit for unit in units}
                for future in concurrent.futures.as_completed(futures):
                    unit = futures[future]
                    for compiler_name, outcomes in future.result().items():
                        for name, outcome in outcomes.items():
                            results[name][(unit.variant, compiler_name)] = outcome
                    warnings_of(unit, warnings)
                    warned += [(unit, name, log) for name, log in unit.warned]

            # A program reaches a stage on a target when every one of its
            # forms, with every compiler of the target, does.
            for p in programs:
                outcomes = results[p.name]
                forms += len(outcomes)
                for target, cxx in chosen:
                    names = {c.name for c in cxx}
                    mine = [o for (_, c), o in outcomes.items() if c in names]
                    for stage_index, stage in enumerate(STAGES):
                        if mine and all(o.stage in STAGES and STAGES.index(o.stage) >= stage_index for o in mine):
                            reached[target.name][stage] += 1
                for (variant, compiler), outcome in sorted(outcomes.items()):
                    if outcome.stage != "agreed":
                        failures.append((p, variant, compiler, outcome))
    finally:
        if pool:
            pool.close()
        shutil.rmtree(scratch, ignore_errors=True)

    last = options.first + options.count - 1
    span = f"{len(options.numbers)} chosen programs" if options.numbers else f"programs {options.first} to {last}"
    print(f"seed {options.seed}, {span} "
          f"({blocks} with functions of several blocks, checked with --declare-variables-at-top only); "
          f"{forms} builds of a form with a compiler ({', '.join(c.name for c in all_compilers)})")
    for target, cxx in chosen:
        figures = ", ".join(f"{stage} {reached[target.name][stage]}" for stage in STAGES)
        print(f"target {target.name} ({', '.join(c.name for c in cxx)}): generated {generated}, {figures}")
    print(f"generated: {generated}")
    for stage in STAGES:
        print(f"{stage}: {min(r[stage] for r in reached.values())}")
    unexpected = collections.Counter()
    for c in all_compilers:
        total = sum(warnings[c.name].values())
        print(f"warnings of the {c.name} builds: {total} ({compilers.format_warnings(warnings[c.name])})")
        unexpected.update(unexpected_warnings(warnings[c.name], c.name))
    reasons = {(option, allowed(c.name, option)) for c in all_compilers for option in warnings[c.name]}
    for option, reason in sorted(r for r in reasons if r[1]):
        print(f"  allowed {option}: {reason}")
    print(f"time: {generating:.0f} s generating, {time.time() - started - generating:.0f} s translating, "
          f"building and running")

    if unexpected:
        print(f"\nFAIL: warnings that no entry of ALLOWED_WARNINGS or ALLOWED_WARNINGS_OF_GCC explains: {compilers.format_warnings(unexpected)}")
        for unit, compiler, log in warned[:options.show]:
            names = f"{unit.programs[0].name} to {unit.programs[-1].name}"
            lines = log.split("\n")
            shown = []
            for index, line in enumerate(lines):
                found = compilers.WARNING_RE.search(line)
                if found and not allowed(compiler, found.group(2) or f'"{found.group(1)}"'):
                    shown += lines[index:index + 3]
            print(f"\nWARN programs {names} ({variant_name(unit.variant)}, {compiler}):\n" +
                  "\n".join(shown)[:4000])
    if failures:
        os.makedirs(options.failures, exist_ok=True)
        by_kind = collections.Counter((o.stage, variant_name(v), c) for _, v, c, o in failures)
        print(f"\n{len(failures)} failing builds:")
        for (stage, variant, compiler), count in sorted(by_kind.items()):
            what = {"generated": "did not translate", "translated": "did not build",
                    "compiled": "did not run", "run": "printed something else"}[stage]
            print(f"  {count} x {what}: {variant}, {compiler} ({target_of[compiler]})")
        for index, (p, variant, compiler, outcome) in enumerate(failures):
            base = os.path.join(options.failures, f"{p.name}.{variant[0]}")
            with open(base + ".vx", "w") as f:
                f.write(p.texts[variant[0]])
            with open(os.path.join(options.failures, f"{p.name}.expected"), "w") as f:
                f.write("".join(line + "\n" for line in p.expected))
            if outcome.cpp:
                with open(f"{base}{'.top' if variant[1] else ''}.cpp", "w") as f:
                    f.write(outcome.cpp)
            if index < options.show:
                print(f"\nFAIL {p.name} ({variant_name(variant)}, {compiler}); written to {base}.vx\n"
                      f"{outcome.detail[:4000]}")
        print(f"\nthe failing forms are in {os.path.abspath(options.failures)}; "
              f"regenerate one with gen_programs.py --seed {options.seed} --first N --count 1")
        return 1
    return 1 if unexpected else 0


def warnings_of(unit, warnings):
    for name, counter in unit.warnings.items():
        warnings[name].update(counter)


if __name__ == "__main__":
    sys.exit(main())
