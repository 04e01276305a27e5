"""The scalar types of generated programs and the exact C meaning of every
operation on them, as GCC and Clang compute it on every Linux target the
programs are run on (IEEE floats without excess precision, two's complement
integers, size_t of 32 or 64 bits).

A program prints the same on each of those targets: the width of size_t is
the one thing they differ in that the programs can see, so an index value is
kept within 32 bits, and an index operation whose exact result leaves that
range (where a 32-bit and a 64-bit size_t would give different values) is
treated like undefined behaviour and rewritten.

Values are Python ints already reduced to their type's range, or Python floats
(single-precision values are doubles that a float holds exactly). An operation
whose C result would be undefined raises UndefinedBehaviour instead of
returning: the generator then rewrites that operation into a defined form.
"""

import ctypes
import math


class UndefinedBehaviour(Exception):
    """Raised by an operation whose C result is undefined."""


class ScalarType:
    def __init__(self, ir, cname, kind, bits, signed, width_varies=False):
        self.ir = ir  # the IR spelling: i32, ui8, index, f64, i1
        self.cname = cname  # the C spelling the translator writes
        self.kind = kind  # "int", "float" or "bool"
        self.bits = bits  # for index, the bits every target has
        self.signed = signed
        self.width_varies = width_varies  # wider on some targets: no value wraps

    def __repr__(self):
        return self.ir

    @property
    def is_int(self):
        return self.kind == "int"

    @property
    def is_float(self):
        return self.kind == "float"

    @property
    def is_bool(self):
        return self.kind == "bool"

    @property
    def min(self):
        return -(1 << (self.bits - 1)) if self.signed else 0

    @property
    def max(self):
        return (1 << (self.bits - 1)) - 1 if self.signed else (1 << self.bits) - 1

    @property
    def arithmetic(self):
        """Whether C computes on this type without promoting it: operators are
        only applied to such types, so that a value means the same whether it
        is held in a variable of its IR type or folded into a larger C
        expression."""
        return self.is_float or (self.is_int and self.bits >= 32)


BOOL = ScalarType("i1", "bool", "bool", 1, False)
I8 = ScalarType("i8", "int8_t", "int", 8, True)
I16 = ScalarType("i16", "int16_t", "int", 16, True)
I32 = ScalarType("i32", "int32_t", "int", 32, True)
I64 = ScalarType("i64", "int64_t", "int", 64, True)
SI16 = ScalarType("si16", "int16_t", "int", 16, True)
SI32 = ScalarType("si32", "int32_t", "int", 32, True)
UI8 = ScalarType("ui8", "uint8_t", "int", 8, False)
UI16 = ScalarType("ui16", "uint16_t", "int", 16, False)
UI32 = ScalarType("ui32", "uint32_t", "int", 32, False)
UI64 = ScalarType("ui64", "uint64_t", "int", 64, False)
INDEX = ScalarType("index", "size_t", "int", 32, False, width_varies=True)
F32 = ScalarType("f32", "float", "float", 32, True)
F64 = ScalarType("f64", "double", "float", 64, True)


UNSIGNED_OF = {32: UI32, 64: UI64}


def unsigned_partner(t):
    """The unsigned type of the same width: signed arithmetic that could
    overflow is done there and converted back."""
    return UNSIGNED_OF[t.bits]


WIDTH_MESSAGE = "index result depends on the width of size_t"


def wrap(t, n):
    """An integer reduced modulo 2^bits into the range of t, as C converts to
    an unsigned type (and as GCC and Clang convert to a signed one). For
    index, whose modulus is 2^32 on some targets and 2^64 on others, a value
    out of range raises instead."""
    if t.width_varies and not t.min <= n <= t.max:
        raise UndefinedBehaviour(WIDTH_MESSAGE)
    n &= (1 << t.bits) - 1
    if t.signed and n >> (t.bits - 1):
        n -= 1 << t.bits
    return n


def to_f32(x):
    """A double rounded to the nearest single-precision value."""
    return ctypes.c_float(x).value


def int_to_f32(n):
    """An integer rounded once, to nearest even, to single precision (through
    a double only when that is exact)."""
    if abs(n) < (1 << 53):
        return to_f32(float(n))
    negative = n < 0
    m = -n if negative else n
    shift = m.bit_length() - 24
    q, r = divmod(m, 1 << shift)
    half = 1 << (shift - 1)
    if r > half or (r == half and q & 1):
        q += 1
    value = to_f32(float(q << shift))  # q << shift has at most 25 significant bits
    return -value if negative else value


def convert(t, x, source):
    """The C conversion of the value x of type source to type t."""
    if t.is_bool:
        return 1 if x != 0 else 0
    if t.is_int:
        if source.is_float:
            if math.isnan(x) or math.isinf(x):
                raise UndefinedBehaviour("conversion of a non-finite float to an integer")
            n = math.trunc(x)
            if n < t.min or n > t.max:
                raise UndefinedBehaviour("float to integer conversion out of range")
            return n
        return wrap(t, x)
    # to a float type
    if source.is_float:
        if t is F64 or source is F32:
            return x
        if math.isfinite(x) and abs(x) > 3.4028234663852886e38:
            # Annex F would give an infinity, but the C standard leaves the
            # result undefined; the generator keeps away from it.
            raise UndefinedBehaviour("double to float conversion out of range")
        return to_f32(x)
    return float(x) if t is F64 else int_to_f32(x)


def _round(t, x):
    return to_f32(x) if t is F32 else x


def binary(op, t, a, b):
    """The value of a two-operand operator on operands of type t, itself a
    type C computes on without promotion."""
    if t.is_float:
        if op == "add":
            return _round(t, a + b)
        if op == "sub":
            return _round(t, a - b)
        if op == "mul":
            return _round(t, a * b)
        if op == "div":
            if b == 0:
                raise UndefinedBehaviour("float division by zero")
            return _round(t, a / b)
        raise ValueError(f"{op} is not defined on {t}")
    if op in ("add", "sub", "mul"):
        exact = a + b if op == "add" else a - b if op == "sub" else a * b
        if t.signed and not t.min <= exact <= t.max:
            raise UndefinedBehaviour(f"signed overflow in {op}")
        return wrap(t, exact)
    if op in ("div", "rem"):
        if b == 0:
            raise UndefinedBehaviour("integer division by zero")
        quotient = abs(a) // abs(b)
        if (a < 0) != (b < 0):
            quotient = -quotient
        if t.signed and not t.min <= quotient <= t.max:
            raise UndefinedBehaviour("signed overflow in division")
        return quotient if op == "div" else a - quotient * b
    if op == "and":
        return a & b
    if op == "or":
        return a | b
    if op == "xor":
        return a ^ b
    if op in ("shl", "shr"):
        if b < 0 or b >= t.bits:
            raise UndefinedBehaviour("shift amount out of range")
        if op == "shr":
            return a >> b  # arithmetic for negative signed values, as GCC and Clang do
        if t.signed and (a < 0 or (a << b) > t.max):
            raise UndefinedBehaviour("signed left shift out of range")
        return wrap(t, a << b)
    raise ValueError(op)


def unary(op, t, a):
    if op == "plus":
        return a
    if op == "minus":
        if t.is_float:
            return -a
        if t.signed and a == t.min:
            raise UndefinedBehaviour("negation of the smallest value")
        return wrap(t, -a)
    if op == "not":  # bitwise
        return wrap(t, ~a)
    if op == "lnot":
        return 0 if a else 1
    raise ValueError(op)


PREDICATES = ["eq", "ne", "lt", "le", "gt", "ge"]


def compare(predicate, a, b):
    if predicate == "eq":
        return int(a == b)
    if predicate == "ne":
        return int(a != b)
    if predicate == "lt":
        return int(a < b)
    if predicate == "le":
        return int(a <= b)
    if predicate == "gt":
        return int(a > b)
    return int(a >= b)


def format_printed(t, x):
    """The line that printf writes for a value of the printed types i64, ui64
    or f64 (NaN and zero are printed by branches of their own, without a
    sign)."""
    if t.is_float:
        return "nan" if math.isnan(x) else "0" if x == 0 else "%.17g" % x
    return str(x)
