#!/usr/bin/env python3
"""Deep and long inputs through the whole tool (parser, verifier, emitter).

Each case generates its input, runs vexil-translate and expects either a
result (exit status 0) or one located diagnostic with the given message
(exit status 1): never a crash, a sanitizer report or a hang. The limits
they pin down: the parser nests regions, types and attributes 512 levels
deep together; the emitter writes expressions 1000 levels deep; the
verifier and the printer have no limit of their own.

  test_deep.py --tool path/to/vexil-translate
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

CHAIN = 200_000
NESTED = 100_000
BLOCKS = 100_000

DIAGNOSTIC_RE = re.compile(r"^(\S[^:]*):(\d+):(\d+): error: (.*)$", re.M)
SANITIZER_RE = re.compile(r"^==\d+==ERROR: |: runtime error: ", re.M)


def expression_chain(n):
    """One emitc.expression whose body is a chain of n additions: each
    result is used once, by the next."""
    lines = ['emitc.func {sym_name = "chain", function_type = (i32) -> i32} ({',
             "^entry(%x: i32):",
             "  %e = emitc.expression(%x) ({",
             "  ^body(%y: i32):",
             "    %v0 = emitc.add(%y, %y) : i32"]
    lines += [f"    %v{i} = emitc.add(%v{i - 1}, %y) : i32" for i in range(1, n)]
    lines += [f"    emitc.yield(%v{n - 1})", "  }) : i32", "  emitc.return(%e)", "})"]
    return "\n".join(lines) + "\n"


def nested_ifs(n):
    """n emitc.if, each in the then region of the one before."""
    head = 'func.func {sym_name = "nest", function_type = (i1) -> ()} ({\n^entry(%c: i1):\n'
    return (head + "emitc.if(%c) ({\n" * n + '%k = emitc.literal {value = "1"} : i32\n'
            + "emitc.yield\n}, {})\n" * n + "func.return\n})\n")


def nested_types(n):
    return ('emitc.global {sym_name = "g", type = ' + "!emitc.ptr<" * n + "i32" + ">" * n + "}\n")


def nested_arrays(n):
    return ('emitc.global {sym_name = "g", type = i32, initial_value = ' + "[" * n + "]" * n + "}\n")


def block_chain(n):
    """A function of n blocks, each branching to the next or back to itself."""
    lines = ['func.func {sym_name = "b", function_type = (i32, i1) -> i32} ({',
             "^entry(%x: i32, %c: i1):", "  cf.br [^b0(%x)]"]
    for i in range(n):
        lines += [f"^b{i}(%a{i}: i32):", f"  %s{i} = emitc.add(%a{i}, %x) : i32",
                  f"  cf.cond_br(%c) [^b{i + 1}(%s{i}), ^b{i}(%a{i})]"]
    lines += [f"^b{n}(%r: i32):", "  func.return(%r)", "})"]
    return "\n".join(lines) + "\n"


# name, input, arguments, expected: None for success, else (line, column, message)
CASES = [
    ("expression chain of 200,000, emitted", lambda: expression_chain(CHAIN), ["--vexil-to-cpp"],
     # reported at the 1001st operation from the root, %v(CHAIN - 1001) on line 5 + CHAIN - 1001
     (5 + CHAIN - 1001, 5, "expression nesting exceeds 1000 levels")),
    ("expression chain of 200,000, printed back", lambda: expression_chain(CHAIN), ["--vexil-to-vexil"], None),
    ("expression chain at the emitter's limit", lambda: expression_chain(1000), ["--vexil-to-cpp"], None),
    ("expression chain one past the limit", lambda: expression_chain(1001), ["--vexil-to-cpp"],
     (5, 5, "expression nesting exceeds 1000 levels")),
    ("100,000 nested regions", lambda: nested_ifs(NESTED), ["--vexil-to-cpp"],
     (514, 15, "nesting exceeds 512 levels")),
    # The function's body, 510 regions and the literal's attribute: 512 levels.
    ("the deepest regions the parser takes, emitted", lambda: nested_ifs(510), ["--vexil-to-cpp"], None),
    ("the deepest regions the parser takes, variables at top", lambda: nested_ifs(510),
     ["--vexil-to-cpp", "--declare-variables-at-top"], None),
    ("the deepest regions the parser takes, printed back", lambda: nested_ifs(510), ["--vexil-to-vexil"], None),
    ("100,000 nested types", lambda: nested_types(NESTED), ["--vexil-to-cpp"],
     # the attribute is the first level, so the 512th type is one too many
     (1, 38 + 11 * 511, "nesting exceeds 512 levels")),
    ("100,000 nested array attributes", lambda: nested_arrays(NESTED), ["--vexil-to-cpp"],
     (1, 59 + 512, "nesting exceeds 512 levels")),
    ("a function of 100,000 blocks", lambda: block_chain(BLOCKS),
     ["--vexil-to-cpp", "--declare-variables-at-top"], None),
]


def run_case(tool, name, make_input, args, expected, work):
    path = os.path.join(work, "deep.vx")
    with open(path, "w") as f:
        f.write(make_input())
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:exitcode=86")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=87")
    proc = subprocess.run([tool, *args, path, "-o", os.path.join(work, "out")], capture_output=True,
                          text=True, env=env, timeout=600)
    problems = []
    if SANITIZER_RE.search(proc.stderr):
        problems.append("sanitizer report")
    diagnostics = DIAGNOSTIC_RE.findall(proc.stderr)
    if expected is None:
        if proc.returncode != 0:
            problems.append(f"exit status {proc.returncode}, expected 0")
    else:
        line, column, message = expected
        if proc.returncode != 1:
            problems.append(f"exit status {proc.returncode}, expected 1")
        want = [(path, str(line), str(column), message)]
        if diagnostics != want:
            problems.append(f"diagnostics {diagnostics}, expected {want}")
    if problems:
        print(f"FAIL {name}: {'; '.join(problems)}\n{proc.stderr[-2000:]}")
        return False
    print(f"ok   {name}")
    return True


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--tool", required=True)
    ns = p.parse_args()
    with tempfile.TemporaryDirectory(prefix="vexil-deep-") as work:
        results = [run_case(ns.tool, *case, work) for case in CASES]
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
