#!/usr/bin/env python3
"""Generate benchmark workloads in vexil's textual form.

The default shape, "functions", is the peer workload: the same N functions
f0..f{N-1} as bench/gen_wat.py writes in WebAssembly text, function
for function and operation for operation, so that timing our translator
against wat2wasm + wasm2c compares the same computation. Each function takes
two uint32 values (a, b) and, per segment (-k K segments, chained):
  * 20 straight-line operations t0..t19 (wasm i32 semantics: wrapping
    unsigned arithmetic, masked shift counts, signed compares and shifts
    through casts to int32, rotate and population count through
    emitc.call_opaque, the rotate of a helper the module defines first, as
    wasm2c's output calls its I32_ROTL);
  * a counted emitc.for loop of 8 trips over an accumulator variable;
  * an emitc.if/else assigning r;
then calls the previous function (f0 calls leaf) with (r, t7) and returns
callee_result - r. `run(A, B)` (int32 in and out) calls f{N-1}; with
--expect A B the summary holds its value, computed here from the same
description, equal to gen_wat.py's `--expect A B` for the same N and K.

Further shapes stress one dimension each, sized by --ops (about that many
operations in total):
  one_function  one function of many segments (the peer body, chained)
  globals       globals, each read through emitc.get_global and address_of
  declare_func  prototypes, each declared again through emitc.declare_func
  blocks        functions of up to 10^4 blocks joined by cf branches
  expression    emitc.expression trees of up to 10^4 nodes (balanced, so
                that their depth stays far below the emitter's limit)
  dense         one global array of --ops elements of --element type (i8,
                i32, f32 or f64) initialised by a dense attribute, and a
                function `element(i)` reading it; --ops counts elements

--check compiles the module of a dense shape with a driver that calls
element(i) at a few indices and compares each with the value written
(bit for bit for floats).

Usage:
  gen_vexil.py N [-k K] [-o out.vx] [--expect A B]
  gen_vexil.py --shape SHAPE --ops OPS [-o out.vx]
  gen_vexil.py --shape dense --ops N [--element i8|i32|f32|f64] [-o out.vx] [--check]
Prints a one-line JSON summary to stdout, or to stderr when the module goes
to stdout.
"""
import argparse
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile

M32 = 0xFFFFFFFF
LOOP_TRIPS = 8
SHAPES = ("functions", "one_function", "globals", "declare_func", "blocks", "expression", "dense")
ELEMENTS = ("i8", "i32", "f32", "f64")


# --- The computation of the peer workload -----------------------------------

def s32(x):
    x &= M32
    return x - (1 << 32) if x & 0x80000000 else x


def rotl(x, k):
    k &= 31
    return ((x << k) | (x >> (32 - k))) & M32 if k else x


BIN = {
    "add": lambda x, y: (x + y) & M32,
    "sub": lambda x, y: (x - y) & M32,
    "mul": lambda x, y: (x * y) & M32,
    "div_u": lambda x, y: x // y,
    "rem_u": lambda x, y: x % y,
    "and": lambda x, y: x & y,
    "or": lambda x, y: x | y,
    "xor": lambda x, y: x ^ y,
    "shl": lambda x, y: (x << (y & 31)) & M32,
    "shr_u": lambda x, y: x >> (y & 31),
    "shr_s": lambda x, y: (s32(x) >> (y & 31)) & M32,
    "rotl": rotl,
    "lt_s": lambda x, y: int(s32(x) < s32(y)),
    "ge_u": lambda x, y: int(x >= y),
}
UN = {"popcnt": lambda x: bin(x).count("1")}


def straight_line(i):
    """The 20 straight-line ops of segment i and their constants, which gen_wat.py writes too."""
    c = lambda k: ("c", ((i + 1) * 2654435761 + k * 40503) & 0x7FFF)
    return [
        ("t0", "add", ["a", "b"]),
        ("t1", "sub", ["a", c(1)]),
        ("t2", "mul", ["t0", "t1"]),
        ("t3", "xor", ["t2", "b"]),
        ("t4", "and", ["t3", c(2)]),
        ("t5", "or", ["t4", "a"]),
        ("t6", "shl", ["t5", "b"]),
        ("t7", "shr_u", ["t6", ("c", 3)]),
        ("t8", "shr_s", ["t3", "a"]),
        ("t9", "rotl", ["t8", "t7"]),
        ("t10", "lt_s", ["t9", "t0"]),
        ("t11", "add", ["t10", "t9"]),
        ("t12", "or", ["b", ("c", 1)]),
        ("t13", "div_u", ["t11", "t12"]),
        ("t14", "rem_u", ["t2", "t12"]),
        ("t15", "xor", ["t13", "t14"]),
        ("t16", "popcnt", ["t6"]),
        ("t17", "ge_u", ["t11", "t9"]),
        ("t18", "add", ["t17", "t16"]),
        ("t19", "xor", ["t11", "t15"]),
    ]


def eval_segment(idx, a, b):
    env = {"a": a & M32, "b": b & M32}
    val = lambda o: o[1] if isinstance(o, tuple) else env[o]
    for dest, op, args in straight_line(idx):
        env[dest] = BIN[op](*map(val, args)) if op in BIN else UN[op](val(args[0]))
    acc = env["t19"]
    for j in range(LOOP_TRIPS):
        acc = rotl(((acc * 31) & M32) ^ ((j + env["t18"]) & M32), 7)
    r = (acc - env["t2"]) & M32 if s32(acc) > s32(env["t7"]) else (env["t4"] + acc) & M32
    return r, env["t7"]


def expected_run(n, a, b, k=1):
    """run(a, b) == f{n-1}(a, b), computed without recursion."""
    rs = []
    args = (a & M32, b & M32)
    for i in range(n - 1, -1, -1):
        for seg in range(k):
            args = eval_segment(i * k + seg, *args)
        rs.append(args[0])
    res = rotl(args[0], 13) ^ args[1]
    for r in reversed(rs):
        res = (res - r) & M32
    return s32(res)


# --- The peer shape in our textual form -------------------------------------

U = "ui32"
S = "si32"


class Body:
    """Lines of one function body and the count of operations in them."""

    def __init__(self, indent="  "):
        self.lines = []
        self.ops = 0
        self.indent = indent

    def op(self, text):
        self.lines.append(self.indent + text)
        self.ops += 1

    def raw(self, text):
        self.lines.append(self.indent + text)


# wasm's rotate has no C operator: like wasm2c, which writes I32_ROTL, the
# module calls a helper that its first lines define.
ROTL_HELPER = ("static inline uint32_t vexil_rotl32(uint32_t x, uint32_t k) "
               "{ return (x << (k & 31)) | (x >> ((32 - k) & 31)); }")


def emit_rotl(body, dest, x, k):
    """dest = rotl(x, k), through the helper ROTL_HELPER defines."""
    body.op(f'%{dest} = emitc.call_opaque(%{x}, %{k}) {{callee = "vexil_rotl32"}} : {U}')


def emit_segment(body, idx, nm):
    """One segment (20 ops, loop, if/else) into body; its results are nm['r'], nm['t7']."""
    p = nm["pre"]

    def operand(o, dest, slot):
        if isinstance(o, tuple):
            name = f"{p}{dest}_c{slot}"
            body.op(f"%{name} = emitc.constant {{value = {o[1]} : {U}}} : {U}")
            return name
        return nm.get(o, p + o)

    def shift_count(y, dest):
        name = f"{p}{dest}_n"
        mask = f"{p}{dest}_m"
        body.op(f"%{mask} = emitc.constant {{value = 31 : {U}}} : {U}")
        body.op(f"%{name} = emitc.bitwise_and(%{y}, %{mask}) : {U}")
        return name

    simple = {"add": "add", "sub": "sub", "mul": "mul", "div_u": "div", "rem_u": "rem",
              "and": "bitwise_and", "or": "bitwise_or", "xor": "bitwise_xor"}
    for dest, op, args in straight_line(idx):
        d = p + dest
        xs = [operand(a, dest, n) for n, a in enumerate(args)]
        if op in simple:
            body.op(f"%{d} = emitc.{simple[op]}(%{xs[0]}, %{xs[1]}) : {U}")
        elif op in ("shl", "shr_u"):
            n = shift_count(xs[1], dest)
            which = "left" if op == "shl" else "right"
            body.op(f"%{d} = emitc.bitwise_{which}_shift(%{xs[0]}, %{n}) : {U}")
        elif op == "shr_s":
            n = shift_count(xs[1], dest)
            body.op(f"%{d}_s = emitc.cast(%{xs[0]}) : {S}")
            body.op(f"%{d}_r = emitc.bitwise_right_shift(%{d}_s, %{n}) : {S}")
            body.op(f"%{d} = emitc.cast(%{d}_r) : {U}")
        elif op == "rotl":
            emit_rotl(body, d, xs[0], xs[1])
        elif op in ("lt_s", "ge_u"):
            if op == "lt_s":
                body.op(f"%{d}_x = emitc.cast(%{xs[0]}) : {S}")
                body.op(f"%{d}_y = emitc.cast(%{xs[1]}) : {S}")
                lhs, rhs, pred = f"{d}_x", f"{d}_y", "lt"
            else:
                lhs, rhs, pred = xs[0], xs[1], "ge"
            body.op(f'%{d}_b = emitc.cmp(%{lhs}, %{rhs}) {{predicate = "{pred}"}} : i1')
            body.op(f"%{d} = emitc.cast(%{d}_b) : {U}")
        elif op == "popcnt":
            body.op(f'%{d} = emitc.call_opaque(%{xs[0]}) {{callee = "__builtin_popcount"}} : {U}')
        else:
            raise AssertionError(op)

    # Counted loop: acc = t19; for (i = 0; i < 8; i++) acc = rotl(acc*31 ^ (i + t18), 7)
    t = lambda x: p + x
    body.op(f"%{t('acc')} = emitc.variable {{value = #emitc.opaque<\"\">}} : !emitc.lvalue<{U}>")
    body.op(f"emitc.assign(%{t('acc')}, %{t('t19')})")
    for name, value in (("lo", 0), ("hi", LOOP_TRIPS), ("step", 1), ("k31", 31), ("k7", 7)):
        body.op(f"%{t(name)} = emitc.constant {{value = {value} : {U}}} : {U}")
    body.op(f"emitc.for(%{t('lo')}, %{t('hi')}, %{t('step')}) ({{")
    body.raw(f"^body(%{t('i')}: {U}):")
    inner = Body(body.indent + "  ")
    inner.op(f"%{t('a0')} = emitc.load(%{t('acc')}) : {U}")
    inner.op(f"%{t('a1')} = emitc.mul(%{t('a0')}, %{t('k31')}) : {U}")
    inner.op(f"%{t('a2')} = emitc.add(%{t('i')}, %{t('t18')}) : {U}")
    inner.op(f"%{t('a3')} = emitc.bitwise_xor(%{t('a1')}, %{t('a2')}) : {U}")
    emit_rotl(inner, t("a4"), t("a3"), t("k7"))
    inner.op(f"emitc.assign(%{t('acc')}, %{t('a4')})")
    inner.op("emitc.yield")
    body.lines += inner.lines
    body.ops += inner.ops
    body.raw("})")

    # r = (int32)acc > (int32)t7 ? acc - t2 : t4 + acc, as an if/else over a variable
    body.op(f"%{t('av')} = emitc.load(%{t('acc')}) : {U}")
    body.op(f"%{t('as')} = emitc.cast(%{t('av')}) : {S}")
    body.op(f"%{t('t7s')} = emitc.cast(%{t('t7')}) : {S}")
    body.op(f'%{t("gt")} = emitc.cmp(%{t("as")}, %{t("t7s")}) {{predicate = "gt"}} : i1')
    body.op(f"%{t('rv')} = emitc.variable {{value = #emitc.opaque<\"\">}} : !emitc.lvalue<{U}>")
    body.op(f"emitc.if(%{t('gt')}) ({{")
    then = Body(body.indent + "  ")
    then.op(f"%{t('d')} = emitc.sub(%{t('av')}, %{t('t2')}) : {U}")
    then.op(f"emitc.assign(%{t('rv')}, %{t('d')})")
    then.op("emitc.yield")
    other = Body(body.indent + "  ")
    other.op(f"%{t('e')} = emitc.add(%{t('t4')}, %{t('av')}) : {U}")
    other.op(f"emitc.assign(%{t('rv')}, %{t('e')})")
    other.op("emitc.yield")
    body.lines += then.lines + [body.indent + "}, {"] + other.lines + [body.indent + "})"]
    body.ops += then.ops + other.ops
    body.op(f"%{t('r')} = emitc.load(%{t('rv')}) : {U}")


def seg_names(seg):
    """Prefix of segment seg's own values, and where its inputs a, b come from."""
    pre = "" if seg == 0 else f"s{seg}_"
    if seg == 0:
        return {"pre": pre, "a": "a", "b": "b"}
    prev = "" if seg == 1 else f"s{seg - 1}_"
    return {"pre": pre, "a": prev + "r", "b": prev + "t7"}


def write_function(w, i, callee, k):
    body = Body()
    for seg in range(k):
        emit_segment(body, i * k + seg, seg_names(seg))
    last = seg_names(k - 1)["pre"]
    body.op(f"%call = emitc.call(%{last}r, %{last}t7) {{callee = @{callee}}} : {U}")
    body.op(f"%res = emitc.sub(%call, %{last}r) : {U}")
    body.op("emitc.return(%res)")
    w(f'emitc.func {{sym_name = "f{i}", function_type = ({U}, {U}) -> {U}, specifiers = ["static"]}} ({{\n'
      f"^entry(%a: {U}, %b: {U}):\n")
    w("\n".join(body.lines))
    w("\n})\n")
    return body.ops + 1


def write_peer_module(n, w, k=1):
    w("// The peer workload of gen_wat.py in vexil's textual form.\n")
    w('emitc.include {include = "stdint.h", is_standard_include}\n')
    # A verbatim text writes an opening brace doubled.
    helper = ROTL_HELPER.replace("{", "{{")
    w(f'emitc.verbatim {{value = "{helper}"}}\n')
    w(f'emitc.func {{sym_name = "leaf", function_type = ({U}, {U}) -> {U}, specifiers = ["static"]}} ({{\n'
      f"^entry(%a: {U}, %b: {U}):\n")
    leaf = Body()
    leaf.op(f"%k = emitc.constant {{value = 13 : {U}}} : {U}")
    emit_rotl(leaf, "r", "a", "k")
    leaf.op(f"%x = emitc.bitwise_xor(%r, %b) : {U}")
    leaf.op("emitc.return(%x)")
    w("\n".join(leaf.lines) + "\n})\n")
    ops = 3 + leaf.ops
    per_fn = None
    for i in range(n):
        cnt = write_function(w, i, "leaf" if i == 0 else f"f{i - 1}", k)
        assert per_fn in (None, cnt), "per-function work must be fixed"
        per_fn = cnt
        ops += cnt
    w('emitc.func {sym_name = "run", function_type = (i32, i32) -> i32} ({\n'
      "^entry(%a: i32, %b: i32):\n"
      f"  %ua = emitc.cast(%a) : {U}\n"
      f"  %ub = emitc.cast(%b) : {U}\n"
      f"  %r = emitc.call(%ua, %ub) {{callee = @f{n - 1}}} : {U}\n"
      "  %s = emitc.cast(%r) : i32\n"
      "  emitc.return(%s)\n"
      "})\n")
    ops += 6
    return {"shape": "functions", "functions": n, "segments_per_function": k,
            "operations": ops + 1, "operations_per_function": per_fn,
            "note": "operations = every operation of the module, the implicit module included"}


# --- The scaling shapes -------------------------------------------------------

def write_globals(n, w):
    """n globals, each read through get_global and address_of in one function."""
    for g in range(n):
        w(f'emitc.global {{sym_name = "g{g}", type = i32, initial_value = {g % 1000} : i32}}\n')
    w('emitc.func {sym_name = "touch", function_type = (!emitc.ptr<!emitc.ptr<i32>>) -> ()} ({\n'
      "^entry(%out: !emitc.ptr<!emitc.ptr<i32>>):\n")
    for g in range(n):
        w(f"  %l{g} = emitc.get_global {{name = @g{g}}} : !emitc.lvalue<i32>\n"
          f"  %p{g} = emitc.address_of(%l{g}) : !emitc.ptr<i32>\n"
          f'  emitc.call_opaque(%out, %p{g}) {{callee = "store"}}\n')
    w("  emitc.return\n})\n")
    return 4 * n + 3


def write_declare_func(n, w):
    """n prototypes, each declared again through emitc.declare_func."""
    for f in range(n):
        w(f'emitc.func {{sym_name = "p{f}", function_type = (i32) -> i32}} ({{}})\n')
    for f in range(n):
        w(f"emitc.declare_func {{sym_name = @p{f}}}\n")
    return 2 * n + 1


def write_blocks(n_blocks, w, per_function=10000):
    """Functions of up to per_function blocks; block j branches to j+1 or to the exit."""
    ops = 1
    fn = 0
    while n_blocks > 0:
        b = min(per_function, n_blocks)
        n_blocks -= b
        w(f'func.func {{sym_name = "blocks{fn}", function_type = (i32, i1) -> i32}} ({{\n'
          "^entry(%x: i32, %c: i1):\n"
          "  cf.br [^b0(%x)]\n")
        for j in range(b):
            nxt = f"^b{j + 1}" if j + 1 < b else "^exit"
            w(f"^b{j}(%v{j}: i32):\n"
              f"  %w{j} = emitc.add(%v{j}, %x) : i32\n"
              f"  cf.cond_br(%c) [{nxt}(%w{j}), ^exit(%v{j})]\n")
        w("^exit(%r: i32):\n  func.return(%r)\n})\n")
        ops += 3 + 2 * b
        fn += 1
    return ops


def write_expression(n_nodes, w, per_expression=10000):
    """Balanced trees of additions, per_expression nodes each, one per function."""
    ops = 1
    fn = 0
    while n_nodes > 0:
        size = min(per_expression, n_nodes)
        n_nodes -= size
        # A tree of `leaves` uses of the argument joined by leaves - 1 additions.
        leaves = max(2, size + 1)
        w(f'emitc.func {{sym_name = "tree{fn}", function_type = (i32) -> i32}} ({{\n'
          "^entry(%x: i32):\n"
          f"  %e = emitc.expression(%x) ({{\n  ^e(%y: i32):\n")
        level = ["y"] * leaves
        count = 0
        while len(level) > 1:
            nxt = []
            for j in range(0, len(level) - 1, 2):
                w(f"    %n{count} = emitc.add(%{level[j]}, %{level[j + 1]}) : i32\n")
                nxt.append(f"n{count}")
                count += 1
            if len(level) % 2:
                nxt.append(level[-1])
            level = nxt
        w(f"    emitc.yield(%{level[0]})\n  }}) : i32\n  emitc.return(%e)\n}})\n")
        ops += count + 4
        fn += 1
    return ops


# Dense elements: values of every length the type allows (signs, one to
# eleven digits, fractions), deterministic in the index. The f32 values are
# exact in binary (multiples of 1/256 below 2^11), so the text reads back to
# the same float in any reader; the f64 values need all 17 digits at times.
DENSE_VALUE = {
    "i8": lambda i: (i * 131) % 256 - 128,
    "i32": lambda i: s32(i * 2654435761),
    "f32": lambda i: ((i * 7919) % 1048576 - 524288) / 256,
    "f64": lambda i: ((i * 2654435761) % 10**9 - 5 * 10**8) / 997,
}
C_ELEMENT = {"i8": "int8_t", "i32": "int32_t", "f32": "float", "f64": "double"}
# DENSE_VALUE in C, for the check that reads every element back: the same
# integer arithmetic, and for the floats one correctly rounded division of
# an exact integer, as Python's.
C_DENSE_VALUE = {
    "i8": "int8_t((long long)i * 131 % 256 - 128)",
    "i32": "int32_t(uint32_t((unsigned long long)i * 2654435761ull))",
    "f32": "float(double((long long)i * 7919 % 1048576 - 524288) / 256.0)",
    "f64": "double((long long)i * 2654435761ll % 1000000000 - 500000000) / 997.0",
}


def write_dense(n, element, w):
    """One global of n elements initialised by a dense attribute, and a
    function returning the element at an index."""
    value = DENSE_VALUE[element]
    w("// One global array initialised by a dense attribute.\n")
    w('emitc.include {include = "stdint.h", is_standard_include}\n')
    w(f'emitc.global {{sym_name = "table", type = !emitc.array<{n}x{element}>, '
      "initial_value = dense<[")
    chunk = 1 << 16
    for start in range(0, n, chunk):
        text = ", ".join(map(repr, map(value, range(start, min(n, start + chunk)))))
        w(text if start == 0 else ", " + text)
    w(f"]> : tensor<{n}x{element}>}}\n")
    w(f'emitc.func {{sym_name = "element", function_type = (i32) -> {element}}} ({{\n'
      "^entry(%i: i32):\n"
      f"  %t = emitc.get_global {{name = @table}} : !emitc.array<{n}x{element}>\n"
      f"  %e = emitc.subscript(%t, %i) : !emitc.lvalue<{element}>\n"
      f"  %v = emitc.load(%e) : {element}\n"
      "  emitc.return(%v)\n"
      "})\n")
    return {"shape": "dense", "element": element, "units": n, "operations": 7}


def dense_probes(n):
    """Indices that the check reads: both ends, the middle, a few between."""
    return sorted({0, 1, n // 3, n // 2, (2 * n) // 3, n - 2, n - 1} & set(range(n)))


def default_translator():
    root = pathlib.Path(__file__).resolve().parent.parent
    for build in ("build-bench", "build"):
        if (root / build / "vexil-translate").exists():
            return root / build / "vexil-translate"
    sys.exit("gen_vexil.py: no vexil-translate in build-bench/ or build/ (give --translator)")


def check_dense(vx, n, element, translate):
    """Translates vx, compiles it with a driver comparing element(i) with
    the values written, and runs it; exits with a message on a mismatch."""
    value = DENSE_VALUE[element]
    with tempfile.TemporaryDirectory(prefix="vexil-dense-") as tmp:
        tmp = pathlib.Path(tmp)
        cpp = tmp / "dense.cpp"
        subprocess.run([translate, "--vexil-to-cpp", vx, "-o", cpp], check=True)
        if element in ("f32", "f64"):
            # Bit patterns, so that a value off by one unit in the last
            # place is caught.
            fmt, bits = ("<f", "uint32_t") if element == "f32" else ("<d", "uint64_t")
            unpack = "<I" if element == "f32" else "<Q"
            expect = lambda i: struct.unpack(unpack, struct.pack(fmt, value(i)))[0]
            compare = (f"{bits} got; std::memcpy(&got, &v, sizeof got); "
                       f"if (got != {bits}(want)) {{ std::printf(\"%d\\n\", i); return 1; }}")
        else:
            expect = value
            compare = 'if (v != want) { std::printf("%d\\n", i); return 1; }'
        want_type = "unsigned long long" if element in ("f32", "f64") else "long long"
        cases = ", ".join(f"{{{i}, {expect(i)}}}" for i in dense_probes(n))
        (tmp / "driver.cpp").write_text(
            "#include <cstdint>\n#include <cstdio>\n#include <cstring>\n"
            '#include "dense.cpp"\n'
            "int main() {\n"
            f"  struct {{ int i; {want_type} want; }} cases[] = {{{cases}}};\n"
            "  for (auto [i, want] : cases) {\n"
            f"    {C_ELEMENT[element]} v = element(i);\n    {compare}\n  }}\n"
            # Every element, bit for bit, against the formula that wrote it.
            f"  for (int i = 0; i < {n}; ++i) {{\n"
            f"    {C_ELEMENT[element]} v = element(i), want = {C_DENSE_VALUE[element]};\n"
            "    if (std::memcmp(&v, &want, sizeof v) != 0) { std::printf(\"%d\\n\", i); return 1; }\n"
            "  }\n"
            "  return 0;\n}\n")
        exe = tmp / "dense"
        subprocess.run([os.environ.get("CXX", "c++"), "-std=c++20", "-O0", "-w", "-I", tmp,
                        tmp / "driver.cpp", "-o", exe], check=True)
        run = subprocess.run([exe], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"gen_vexil.py: element({run.stdout.strip()}) of the translated {element} "
                     "table differs from the value written")


def write_shape(shape, target_ops, w, element="i32"):
    if shape == "functions":
        per_fn = 88  # the summary gives the exact count
        return write_peer_module(max(1, target_ops // per_fn), w)
    if shape == "one_function":
        return write_peer_module(1, w, k=max(1, target_ops // 85)) | {"shape": shape}
    if shape == "dense":
        return write_dense(target_ops, element, w)
    writers = {"globals": (write_globals, 4), "declare_func": (write_declare_func, 2),
               "blocks": (write_blocks, 2), "expression": (write_expression, 1)}
    writer, per_unit = writers[shape]
    units = max(1, target_ops // per_unit)
    return {"shape": shape, "units": units, "operations": writer(units, w)}


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("n", type=int, nargs="?", help="number of functions of the peer shape (>= 1)")
    p.add_argument("-o", "--output", help="output .vx file (default: stdout)")
    p.add_argument("-k", "--segments", type=int, default=1, metavar="K",
                   help="segments per function of the peer shape, chained (default 1)")
    p.add_argument("--expect", nargs=2, type=int, metavar=("A", "B"),
                   help="also report the expected int32 result of run(A, B)")
    p.add_argument("--shape", choices=SHAPES, help="a scaling shape instead of N functions")
    p.add_argument("--ops", type=int, help="operations wanted in total, with --shape")
    p.add_argument("--element", choices=ELEMENTS, default="i32",
                   help="element type of the dense shape (default i32)")
    p.add_argument("--check", action="store_true",
                   help="dense shape: compile the translation and check the elements read")
    p.add_argument("--translator", default=None,
                   help="vexil-translate for --check (default: build-bench/, then build/)")
    ns = p.parse_args(argv)
    if ns.shape is None and (ns.n is None or ns.n < 1 or ns.segments < 1):
        p.error("N and K must be >= 1")
    if ns.shape is not None and (ns.ops is None or ns.ops < 1):
        p.error("--shape needs --ops >= 1")
    out = open(ns.output, "w") if ns.output else sys.stdout
    try:
        w = out.write
        if ns.shape is None:
            stats = write_peer_module(ns.n, w, ns.segments)
        else:
            stats = write_shape(ns.shape, ns.ops, w, ns.element)
    finally:
        if ns.output:
            out.close()
    if ns.check:
        if ns.shape != "dense" or not ns.output:
            p.error("--check needs --shape dense and -o")
        check_dense(ns.output, ns.ops, ns.element, ns.translator or default_translator())
    if ns.expect:
        if ns.shape not in (None, "functions"):
            p.error("--expect needs the peer shape")
        stats["expect"] = {"args": ns.expect,
                           "result": expected_run(stats["functions"], *ns.expect, k=stats["segments_per_function"])}
    print(json.dumps(stats), file=sys.stdout if ns.output else sys.stderr)


if __name__ == "__main__":
    main()
