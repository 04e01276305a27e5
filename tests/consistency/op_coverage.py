#!/usr/bin/env python3
"""Checks that every operation of the dialects' table (ops.def) is known to
the places that list operations by hand: the fuzzers' dictionary, the
operations guide, and the random-program generator (or the list below of
operations it does not write, each with its reason). A new operation that
misses one of them fails here instead of going untested or undocumented.

  op_coverage.py [ROOT]
"""
import pathlib
import re
import sys

# Operations the random-program generator does not write, and why. The
# golden tests and the fuzzers cover them instead.
NOT_GENERATED = {
    "emitc.address_of": "the generated programs hold no pointers",
    "emitc.dereference": "the generated programs hold no pointers",
    "emitc.member": "the generated programs declare no structs",
    "emitc.member_of_ptr": "the generated programs declare no structs",
    "emitc.get_field": "fields belong to classes, which the programs do not declare",
    "emitc.member_call_opaque": "the programs call no C++ member functions",
    "emitc.declare_func": "every generated function is defined before it is called",
    "emitc.file": "a generated program is one translation unit",
    "emitc.verbatim": "the programs' C comes from their operations alone",
    "emitc.class": "the generated programs declare no classes",
    "emitc.field": "the generated programs declare no classes",
}


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    table = (root / "include/vexil/dialects/ops.def").read_text()
    ops = re.findall(r'^VEXIL_OP\(\w+,\s*\w+,\s*"([^"]+)"', table, re.M)
    if len(ops) < 10:
        sys.exit(f"error: found only {len(ops)} operations in ops.def; did its format change?")
    dictionary = (root / "fuzz/vexil.dict").read_text()
    guide = (root / "docs/operations.md").read_text()
    generator = "".join(p.read_text() for p in sorted((root / "tools/gen_programs").glob("*.py")))

    problems = []
    for op in ops:
        short = op.split(".", 1)[-1]
        if f'"{op}"' not in dictionary:
            problems.append(f"{op}: missing from fuzz/vexil.dict")
        if not re.search(rf"`{re.escape(op)}\b", guide):
            problems.append(f"{op}: not described in docs/operations.md")
        generated = re.search(rf"{re.escape(op)}\b", generator) or f'"{short}"' in generator
        if op in NOT_GENERATED:
            if generated:
                problems.append(f"{op}: the generator writes it now; drop it from NOT_GENERATED")
        elif not generated:
            problems.append(f"{op}: not written by tools/gen_programs (or list it in NOT_GENERATED "
                            "with the reason)")
    for op in NOT_GENERATED:
        if op not in ops:
            problems.append(f"{op}: listed in NOT_GENERATED but not an operation of ops.def")
    for p in problems:
        print(f"error: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"all {len(ops)} operations are in the dictionary, the guide and the generator")
    return 0


if __name__ == "__main__":
    sys.exit(main())
