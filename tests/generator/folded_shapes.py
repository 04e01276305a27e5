#!/usr/bin/env python3
"""The generator rewrites the shapes that g++ folds and warns of where the
program never runs them: each case puts one such expression, read from a
parameter x, in a function and checks what settle_constants leaves of it."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "gen_programs"))

import c_model as cm  # noqa: E402
import generate  # noqa: E402
import program as P  # noqa: E402


def settled(make):
    """The expression that make(x) builds, after settle_constants."""
    prog = P.Program("p0")
    x = P.Value(cm.I32)
    f = P.Function("p0_f", "emitc", [x], [], False)
    expr = make(P.ref(x))
    f.body = [P.Let(P.Value(expr.type), expr)]
    prog.functions.append(f)
    generate.settle_constants(prog)
    return f.body[-1].expr


def i32(v):
    return P.const(cm.I32, v)


def divisor_constant(node):
    return node.args[1].kind == "const" and node.args[1].value not in (0, -1)


def evaluate(node, x):
    """node's value where the parameter holds x."""
    if node.kind == "ref":
        return x
    if node.kind == "const":
        return node.value
    return P.Interpreter(P.Program("q"), 10).apply(node, [evaluate(a, x) for a in node.args], {})


def undecided(node):
    """A comparison that a value of x makes true and another false."""
    return len({evaluate(node, v) for v in (cm.I32.min, -5, 0, 1, 7, 300, cm.I32.max)}) == 2


def unsigned_sum(node):
    """A signed sum or product computed in the unsigned type and converted
    back."""
    return node.kind == "cast" and node.args[0].kind == "bin" and not node.args[0].type.signed


def no_complement(node):
    """A comparison whose operands have no ~ below their conversions."""
    return all(generate.strip_casts(arg).kind != "un" for arg in node.args)


def undecided_by_types(node):
    """A comparison of constants that neither side's value decides from the
    other side's types alone, which is all a compiler knows of a side that
    it meets as a name."""
    return not any(generate.decided_by_range(node, k, evaluate(node.args[k], 0)) for k in (0, 1))


def index_constants_below(limit):
    """A comparison of indices whose constant operands are below limit, the
    least value above a signed type's range: (size_t) of a negative int32_t
    is above 2^64 - 2^31 on a 64-bit host, so g++ decides a comparison with
    a constant between the two."""
    def check(node):
        values = [evaluate(arg, 0) for arg in node.args if not uses_x(arg)]
        return bool(values) and all(0 <= v < limit for v in values)
    return check


def uses_x(node):
    return node.kind == "ref" or any(uses_x(arg) for arg in node.args)


def defined_nonzero_divisor(node):
    """A division whose divisor is defined and not zero whatever x holds."""
    def divisor(x):
        try:
            return evaluate(node.args[1], x)
        except cm.UndefinedBehaviour:
            return 0
    return all(divisor(x) not in (0, None) for x in (0, 1))


def defined_for_every_x(node):
    """An expression that no value of x makes undefined (x within a shift
    count's range, where the cases shift by x)."""
    try:
        for v in (0, 1, 7, 31):
            evaluate(node, v)
    except cm.UndefinedBehaviour:
        return False
    return True


def complement(t, x):
    return P.Node("un", t, [x], op="not")


CASES = [
    # x / (x ^ (x >> 0)): a zero whatever x holds.
    ("division by x ^ (x >> 0)", lambda x: P.binary("div", cm.I32, i32(5), P.binary(
        "xor", cm.I32, x, P.binary("shr", cm.I32, x.copy(), i32(0)))), divisor_constant),
    # (x + 0) >> x is zero wherever the shift is defined.
    ("remainder by (x + 0) >> x", lambda x: P.binary("rem", cm.I32, i32(5), P.binary(
        "shr", cm.I32, P.binary("add", cm.I32, x, i32(0)), x.copy())), divisor_constant),
    # INT_MIN % (-7 >> 11), the remainder overflows.
    ("INT_MIN % -1 through a shift", lambda x: P.binary("rem", cm.I32, P.binary(
        "and", cm.I32, i32(-1749120428), i32(-2147483648)), P.binary("shr", cm.I32, i32(-7), i32(11))),
     divisor_constant),
    # 0 > (uint16_t) x: never true for an unsigned operand.
    ("0 > an unsigned conversion", lambda x: P.cmp("gt", P.const(cm.UI16, 0), P.cast(cm.UI16, x)), undecided),
    # A constant above the range of a value shifted right.
    ("a constant above x >> 3", lambda x: P.cmp("le", P.const(cm.UI64, 4554070742788838640), P.binary(
        "shr", cm.UI64, P.cast(cm.UI64, P.cast(cm.UI32, x)), P.const(cm.UI64, 3))), undecided),
    # 0 > (uint16_t) (4 / (-1073406078 >> (0 & 31))): the quotient is a
    # constant to the generator, but where it is written as a name g++ sees
    # an unsigned value compared with a cast chain that folds to 0.
    ("0 through casts > an unsigned quotient of constants", lambda x: P.cmp(
        "gt", P.cast(cm.UI16, P.cast(cm.I16, P.const(cm.UI32, 0))), P.cast(cm.UI16, P.binary(
            "div", cm.I32, i32(4), P.binary("shr", cm.I32, i32(-1073406078), P.binary(
                "and", cm.I32, i32(0), i32(31)))))), undecided_by_types),
    # (0 ^ (uint32_t) (x != 0)) > 4: g++ narrows the ^ of a bool to a
    # bool's range, and the comparison is always false.
    ("a bool through ^ compared above its range", lambda x: P.cmp("gt", P.binary(
        "xor", cm.UI32, P.cast(cm.UI32, P.const(cm.UI16, 0)), P.cast(cm.UI32, P.cmp("ne", x, i32(0)))),
        P.const(cm.UI32, 4)), undecided),
    # 1187622323 + (INT_MAX | (x & 5)): g++ folds the | to INT_MAX from the
    # bits x & 5 may have, and the sum overflows.
    ("INT_MAX | (x & 5) in a sum that overflows", lambda x: P.binary("add", cm.I32, i32(1187622323), P.binary(
        "or", cm.I32, i32(2147483647), P.binary("and", cm.I32, x, i32(5)))), unsigned_sum),
    # ~(int32_t) (uint16_t) x != 0: the complement of a promoted unsigned
    # value is never zero (-Wsign-compare).
    ("~ of a promoted unsigned value compared with 0", lambda x: P.cmp(
        "ne", complement(cm.I32, P.cast(cm.I32, P.cast(cm.UI16, x))), i32(0)), no_complement),
    # 78092 * (C >> ((x != 0 ? 11 : 3) << 11 & 31)): the count has no bit
    # below 11 to keep, so it is 0 and the product of constants overflows.
    ("a shift count that & clears after <<", lambda x: P.binary("mul", cm.I32, i32(78092), P.binary(
        "shr", cm.I32, i32(-1409286144), P.binary("and", cm.I32, P.binary(
            "shl", cm.I32, P.cond(P.cmp("ne", x, i32(0)), i32(11), i32(3)), i32(11)), i32(31)))), unsigned_sum),
    # 66714 >= ~(int64_t) (3739315469u ^ 0u): the same of a constant
    # widened from 32 bits.
    ("a constant and ~ of a widened unsigned constant", lambda x: P.cmp(
        "ge", P.cast(cm.I64, P.const(cm.I64, 66714)), complement(cm.I64, P.cast(cm.I64, P.binary(
            "xor", cm.UI32, P.const(cm.UI32, 3739315469), P.const(cm.UI32, 0))))), no_complement),
    # (size_t) 2526349571 != (size_t) x: x is below 2^31 or, negative,
    # above 2^64 - 2^31 on a 64-bit host, so the comparison is always true.
    ("an index constant between a widened int32_t's two ranges", lambda x: P.cmp(
        "ne", P.const(cm.INDEX, 2526349571), P.cast(cm.INDEX, x)), index_constants_below(1 << 31)),
    # (size_t) 2941 == (size_t) (int8_t) x: the same of a narrow element.
    ("an index constant above a widened int8_t", lambda x: P.cmp(
        "eq", P.const(cm.INDEX, 2941), P.cast(cm.INDEX, P.cast(cm.I8, x))), index_constants_below(1 << 7)),
    # (size_t) (false ? -8 : 269898845) != (size_t) (uint32_t) -1: the
    # conditional is an int to g++, and 2^32 - 1 is outside both its ranges.
    ("an index of a conditional compared with 2^32 - 1", lambda x: P.cmp(
        "ne", P.cast(cm.INDEX, P.cond(P.const(cm.BOOL, 0), i32(-8), i32(269898845))),
        P.cast(cm.INDEX, P.cast(cm.UI32, i32(-1)))), index_constants_below(1 << 31)),
    # 5 / (int32_t) (uint32_t) (x != 0 ? -26.0 : -36.0): g++ converts each
    # arm, folds both to 0 and reports a division by zero.
    ("a divisor converted from a conditional of negative doubles", lambda x: P.binary(
        "div", cm.I32, i32(5), P.cast(cm.I32, P.cast(cm.UI32, P.cond(
            P.cmp("ne", x, i32(0)), P.const(cm.F64, -26.0), P.const(cm.F64, -36.0))))), defined_nonzero_divisor),
    # 2 << (-1 >> x & 31): -1 >> x is -1 whatever x holds, the count 31,
    # and the shift overflows (-Wshift-overflow).
    ("a shift count of -1 >> x", lambda x: P.binary("shl", cm.I32, i32(2), P.binary(
        "and", cm.I32, P.binary("shr", cm.I32, i32(-1), x), i32(31))), defined_for_every_x),
    # (C ^ 2^30 & (x != 0 ? 0 : 16)) * 9: the & is 0 on both arms, and the
    # product of constants overflows (-Woverflow).
    ("an & cleared through a conditional's arms", lambda x: P.binary("mul", cm.I32, P.binary(
        "xor", cm.I32, i32(-2147483646), P.binary("and", cm.I32, i32(1073741824), P.cond(
            P.cmp("ne", x, i32(0)), i32(0), i32(16)))), i32(9)), defined_for_every_x),
]


def unread_divisor_dropped():
    """A divisor that a repair computed into a value of its own, read by
    the division alone: once settle_constants replaces that divisor (zero
    for every x), the value is read by nothing and goes, or C would have
    a variable that is never read."""
    prog = P.Program("p0")
    x = P.Value(cm.I32)
    f = P.Function("p0_f", "emitc", [x], [], False)
    hoisted = P.Value(cm.I32)
    hoisted.hoisted = True
    divisor = P.binary("xor", cm.I32, P.ref(hoisted), P.binary("shr", cm.I32, P.ref(hoisted), i32(0)))
    result = P.Value(cm.I32)
    f.body = [P.Let(hoisted, P.binary("add", cm.I32, P.ref(x), i32(3))),
              P.Let(result, P.binary("div", cm.I32, i32(5), divisor))]
    prog.functions.append(f)
    generate.settle_constants(prog)
    return [stmt.value for stmt in f.body] == [result]


def main():
    failed = 0
    for name, make, check in CASES:
        node = settled(make)
        if not check(node):
            print(f"FAIL: {name}: left as {node.kind} {node.op}")
            failed += 1
    if not unread_divisor_dropped():
        print("FAIL: a hoisted divisor that nothing reads once settled is kept")
        failed += 1
    print(f"{len(CASES) + 1 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
