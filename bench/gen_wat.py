#!/usr/bin/env python3
"""Write the peer workload in WebAssembly text, for wat2wasm + wasm2c.

The module holds the same program as gen_vexil.py's peer shape: a leaf
function, then f0..f{N-1}, each taking (a, b) as i32 and running K chained
segments (gen_vexil.straight_line's 20 operations with the same constants,
a loop of 8 trips over an accumulator, an if/else giving r), then calling
the previous function (f0 calls the leaf) with (r, t7) and returning
callee_result - r. `run`, exported, is f{N-1}.

Every function is first a flat list of wasm instructions; the text, the
instruction counts and the value of run(A, B) (--expect A B) all come from
that one list: the value is computed by executing the instructions on a
small stack machine, not from a second description of the computation, so
that a wrong instruction in the text shows up as a disagreement with
gen_vexil.py's value.

Usage:
  gen_wat.py N [-k K] [-o out.wat] [--expect A B] [--entry A B]
Prints a one-line JSON summary to stdout, or to stderr when the module goes
to stdout. --entry adds an exported `main` of no parameters returning
run(A, B), so that `wasm-interp --run-all-exports` can run the module
(4 more instructions; for checks only).
"""
import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gen_vexil import LOOP_TRIPS, M32, rotl, s32, straight_line  # noqa: E402

# The wasm opcode of each operation of straight_line's description.
OPCODE = {"add": "i32.add", "sub": "i32.sub", "mul": "i32.mul", "div_u": "i32.div_u",
          "rem_u": "i32.rem_u", "and": "i32.and", "or": "i32.or", "xor": "i32.xor",
          "shl": "i32.shl", "shr_u": "i32.shr_u", "shr_s": "i32.shr_s", "rotl": "i32.rotl",
          "lt_s": "i32.lt_s", "ge_u": "i32.ge_u", "popcnt": "i32.popcnt"}

LOCALS = [f"t{k}" for k in range(20)] + ["i", "acc", "r"]


def local_names(seg):
    """Local names of segment seg (prefixed past the first) and its inputs:
    the parameters for segment 0, the previous segment's r and t7 after."""
    own = lambda s: {x: (f"s{s}_" if s else "") + x for x in LOCALS}
    names = own(seg)
    if seg == 0:
        names.update(a="a", b="b")
    else:
        prev = own(seg - 1)
        names.update(a=prev["r"], b=prev["t7"])
    return names


def segment(idx, nm):
    """Instructions of one segment: (opcode, immediate or None) pairs."""
    code = []
    get = lambda x: ("local.get", nm[x])
    for dest, op, args in straight_line(idx):
        for a in args:
            code.append(("i32.const", a[1]) if isinstance(a, tuple) else get(a))
        code += [(OPCODE[op], None), ("local.set", nm[dest])]
    # i = 0; acc = t19; while (i < 8) { acc = rotl(acc * 31 ^ (i + t18), 7); ++i; }
    code += [("i32.const", 0), ("local.set", nm["i"]), get("t19"), ("local.set", nm["acc"]),
             ("block", "$done"), ("loop", "$top"),
             get("i"), ("i32.const", LOOP_TRIPS), ("i32.ge_u", None), ("br_if", "$done"),
             get("acc"), ("i32.const", 31), ("i32.mul", None),
             get("i"), get("t18"), ("i32.add", None), ("i32.xor", None),
             ("i32.const", 7), ("i32.rotl", None), ("local.set", nm["acc"]),
             get("i"), ("i32.const", 1), ("i32.add", None), ("local.set", nm["i"]),
             ("br", "$top"), ("end", None), ("end", None)]
    # r = (i32)acc > (i32)t7 ? acc - t2 : t4 + acc
    code += [get("acc"), get("t7"), ("i32.gt_s", None),
             ("if", "(result i32)"), get("acc"), get("t2"), ("i32.sub", None),
             ("else", None), get("t4"), get("acc"), ("i32.add", None), ("end", None),
             ("local.set", nm["r"])]
    return code


def function(i, callee, k):
    code = []
    for seg in range(k):
        code += segment(i * k + seg, local_names(seg))
    last = local_names(k - 1)
    code += [("local.get", last["r"]), ("local.get", last["t7"]), ("call", callee),
             ("local.get", last["r"]), ("i32.sub", None)]
    return code


LEAF = [("local.get", "a"), ("i32.const", 13), ("i32.rotl", None), ("local.get", "b"),
        ("i32.xor", None)]

# --- Executing the instructions ------------------------------------------------

ALU2 = {
    "i32.add": lambda x, y: (x + y) & M32,
    "i32.sub": lambda x, y: (x - y) & M32,
    "i32.mul": lambda x, y: (x * y) & M32,
    "i32.div_u": lambda x, y: x // y,
    "i32.rem_u": lambda x, y: x % y,
    "i32.and": lambda x, y: x & y,
    "i32.or": lambda x, y: x | y,
    "i32.xor": lambda x, y: x ^ y,
    "i32.shl": lambda x, y: (x << (y & 31)) & M32,
    "i32.shr_u": lambda x, y: x >> (y & 31),
    "i32.shr_s": lambda x, y: (s32(x) >> (y & 31)) & M32,
    "i32.rotl": rotl,
    "i32.lt_s": lambda x, y: int(s32(x) < s32(y)),
    "i32.gt_s": lambda x, y: int(s32(x) > s32(y)),
    "i32.ge_u": lambda x, y: int(x >= y),
}
ALU1 = {"i32.popcnt": lambda x: bin(x).count("1")}


def match_blocks(code):
    """For each block/loop/if: the index of its end (and of its else)."""
    ends, elses, open_ = {}, {}, []
    for pc, (op, _) in enumerate(code):
        if op in ("block", "loop", "if"):
            open_.append(pc)
        elif op == "else":
            elses[open_[-1]] = pc
        elif op == "end":
            ends[open_.pop()] = pc
    return ends, elses


def execute(code, a, b, call):
    """Runs one function body on (a, b); call(name, x, y) runs a callee.

    Handles exactly the structured control flow these bodies use: a block
    around a loop (br_if leaves the block, br restarts the loop) and an
    if/else giving one value."""
    ends, elses = match_blocks(code)
    env = {"a": a, "b": b}
    stack, labels = [], []  # labels: (name, kind, start pc, end pc)
    pc = 0
    while pc < len(code):
        op, imm = code[pc]
        if op == "local.get":
            stack.append(env[imm])
        elif op == "local.set":
            env[imm] = stack.pop()
        elif op == "i32.const":
            stack.append(imm & M32)
        elif op in ALU2:
            y = stack.pop()
            stack.append(ALU2[op](stack.pop(), y))
        elif op in ALU1:
            stack.append(ALU1[op](stack.pop()))
        elif op in ("block", "loop"):
            labels.append((imm, op, pc, ends[pc]))
        elif op == "if":
            labels.append((None, op, pc, ends[pc]))
            if not stack.pop():
                pc = elses[pc]
        elif op == "else":  # end of the taken then-branch
            pc = labels.pop()[3]
        elif op == "end":
            labels.pop()
        elif op in ("br", "br_if"):
            if op == "br" or stack.pop():
                while labels[-1][0] != imm:
                    labels.pop()
                name, kind, start, end = labels[-1]
                if kind == "loop":
                    pc = start
                else:
                    labels.pop()
                    pc = end
        elif op == "call":
            y = stack.pop()
            stack.append(call(imm, stack.pop(), y))
        else:
            raise AssertionError(f"cannot execute {op}")
        pc += 1
    (result,) = stack
    return result


def run_value(n, k, a, b):
    """run(a, b) of the module, executed without recursion: f{i} calls
    f{i-1}, so the chain is walked down first and the results come back up."""
    pending = []  # r of each function on the way down, innermost last
    args = (a & M32, b & M32)
    for i in range(n - 1, -1, -1):
        code = function(i, "$leaf" if i == 0 else f"$f{i - 1}", k)
        callee_args = []

        def call(_name, x, y):
            callee_args.append((x, y))
            return 0  # the callee's result is known only once it has run

        # The body returns callee_result - r: with 0 for the callee's
        # result it returns -r, which gives r back.
        pending.append((-execute(code, *args, call)) & M32)
        (args,) = callee_args
    result = execute(LEAF, *args, None)
    for r in reversed(pending):
        result = (result - r) & M32
    return s32(result)


# --- The text -------------------------------------------------------------------

def text_of(code):
    """One instruction a line; locals are named by $name."""
    lines = []
    for op, imm in code:
        if imm is None:
            lines.append(f"    {op}\n")
        elif op.startswith("local."):
            lines.append(f"    {op} ${imm}\n")
        else:
            lines.append(f"    {op} {imm}\n")
    return "".join(lines)


def write_module(n, k, out, entry=None):
    out.write("(module\n  (func $leaf (param $a i32) (param $b i32) (result i32)\n")
    out.write(text_of(LEAF) + "  )\n")
    instructions = len(LEAF) + 1  # each function also ends with `end`
    alu = sum(op in ALU2 or op in ALU1 for op, _ in LEAF)
    decl = "".join(f" (local ${local_names(seg)[x]} i32)" for seg in range(k) for x in LOCALS)
    per_function = None
    for i in range(n):
        code = function(i, "$leaf" if i == 0 else f"$f{i - 1}", k)
        counts = (len(code) + 1, sum(op in ALU2 or op in ALU1 for op, _ in code))
        assert per_function in (None, counts), "every function does the same work"
        per_function = counts
        instructions += counts[0]
        alu += counts[1]
        out.write(f"  (func $f{i} (param $a i32) (param $b i32) (result i32){decl}\n")
        out.write(text_of(code) + "  )\n")
    out.write(f'  (export "run" (func $f{n - 1}))\n')
    if entry:
        out.write(f'  (func (export "main") (result i32)\n    i32.const {entry[0]}\n'
                  f"    i32.const {entry[1]}\n    call $f{n - 1}\n  )\n")
        instructions += 4
    out.write(")\n")
    return {"functions": n, "segments_per_function": k, "instructions": instructions,
            "alu_ops": alu, "instructions_per_function": per_function[0],
            "alu_ops_per_function": per_function[1],
            "note": "instructions = every wasm instruction, each function's final end and "
                    "the leaf included"}


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("n", type=int, help="number of functions (>= 1)")
    p.add_argument("-o", "--output", help="output .wat file (default: stdout)")
    p.add_argument("-k", "--segments", type=int, default=1, metavar="K",
                   help="segments per function, chained (default 1)")
    p.add_argument("--expect", nargs=2, type=int, metavar=("A", "B"),
                   help="also report the int32 result of run(A, B)")
    p.add_argument("--entry", nargs=2, type=int, metavar=("A", "B"),
                   help="add an exported `main` returning run(A, B)")
    ns = p.parse_args(argv)
    if ns.n < 1 or ns.segments < 1:
        p.error("N and K must be >= 1")
    if ns.output:
        with open(ns.output, "w") as f:
            stats = write_module(ns.n, ns.segments, f, ns.entry)
    else:
        stats = write_module(ns.n, ns.segments, sys.stdout, ns.entry)
    if ns.expect:
        stats["expect"] = {"args": ns.expect,
                           "result": run_value(ns.n, ns.segments, *ns.expect)}
    print(json.dumps(stats), file=sys.stdout if ns.output else sys.stderr)


if __name__ == "__main__":
    main()
