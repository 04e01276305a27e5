"""Random programs, deterministic for a given seed and program number.

A program is generated, then run by the interpreter; each undefined behaviour
the interpreter meets is removed by rewriting the node where it happened
(signed arithmetic that overflows is done in the unsigned type and converted
back, a divisor that can be zero is replaced when it is, a shift amount is
masked, a float converted to an integer is kept in range), and the program
is run again, until it runs clean. So the operations of the programs are
ordinary C operations, defined because the values they meet allow it.
"""

import functools
import itertools
import operator
import random

import c_model as cm
import program as P

MAX_STEPS = 60000
MAX_REPAIRS = 80
# Draws of the values an expression reads that settle_constants tries, to
# find the operations a compiler folds whatever those values are.
SAMPLES = 8

INT_BINARY_OPS = ["add", "sub", "mul", "div", "rem", "and", "or", "xor", "shl", "shr"]
FLOAT_BINARY_OPS = ["add", "sub", "mul", "div"]


class Options:
    def __init__(self, blocks_probability=0.35):
        self.blocks_probability = blocks_probability


class Scope:
    """What a statement may name: SSA values by type, local variables, and
    the globals and functions of the program."""

    def __init__(self, parent=None):
        self.parent = parent
        self.values = []
        self.vars = []

    def all_values(self):
        scope = self
        while scope:
            yield from scope.values
            scope = scope.parent

    def all_vars(self):
        scope = self
        while scope:
            yield from scope.vars
            scope = scope.parent


class Generator:
    def __init__(self, rng, prefix, options):
        self.rng = rng
        self.options = options
        self.program = P.Program(prefix)
        self.func = None  # the function being generated
        self.loop_depth = 0
        self.lazy = 0  # inside an operand that a folded form may not evaluate
        # Every function adds values it computes into this global, so that the
        # output depends on them. Addition commutes: the order in which two
        # calls of one C expression run does not change the sum.
        self.checksum = P.Global(f"{prefix}_chk", cm.UI64, 0)
        self.checksum.hidden = True

    # Helpers
    def chance(self, p):
        return self.rng.random() < p

    def pick(self, items):
        return items[self.rng.randrange(len(items))]

    def pick_type(self):
        weights = {cm.I32: 5, cm.I64: 3, cm.UI32: 4, cm.UI64: 3, cm.F32: 2, cm.F64: 3, cm.BOOL: 2,
                   cm.I8: 2, cm.I16: 1, cm.SI16: 1, cm.SI32: 1, cm.UI8: 2, cm.UI16: 2, cm.INDEX: 1}
        types = list(weights)
        return self.rng.choices(types, [weights[t] for t in types])[0]

    def pick_arith_type(self):
        return self.pick([cm.I32, cm.I32, cm.I64, cm.UI32, cm.UI32, cm.UI64, cm.INDEX, cm.SI32,
                          cm.F32, cm.F64])

    def const_value(self, t):
        r = self.rng
        if t.is_bool:
            return r.randrange(2)
        if t.is_float:
            choice = r.randrange(10)
            if choice == 0:
                # The ends of each format too: the largest value, the smallest
                # normal and subnormal ones, whose literals must read back exactly.
                edges = ([3.4028234663852886e38, 1.1754943508222875e-38, 1.401298464324817e-45] if t is cm.F32
                         else [1.7976931348623157e308, 2.2250738585072014e-308, 5e-324])
                v = r.choice([0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e10, -1e-7] + edges + [-e for e in edges])
            elif choice == 1:
                v = r.uniform(-1e6, 1e6)
            elif choice == 2 and r.random() < 0.2:
                v = r.choice([float("inf"), float("-inf"), float("nan")])
            else:
                v = r.randrange(-64, 65) / r.choice([1, 2, 4, 8, 10, 3])
            return cm.to_f32(v) if t is cm.F32 else v
        low = t.min
        high = t.max
        choice = r.randrange(8)
        if choice < 4:
            v = r.randrange(-8, 17)
        elif choice == 4:
            v = r.choice([low, high, high - 1, low + 1, 0, 1 << (t.bits - 2)])
        elif choice == 5:
            v = r.randrange(-1000, 100000)
        else:
            v = r.randrange(low, high + 1)
        return min(max(v, low), high)

    # Expressions
    def leaf(self, t, scope, depth=0):
        candidates = [v for v in scope.all_values() if v.type is t]
        loadable = [v for v in scope.all_vars() if v.type is t]
        globals_ = [g for g in self.program.globals if g.type is t and not g.hidden]
        choice = self.rng.randrange(10)
        if candidates and choice < 5:
            return P.ref(self.pick(candidates))
        if loadable and choice < 7:
            var = self.pick(loadable)
            if var.size is None:
                return P.Node("loadvar", t, var=var)
            return P.Node("loadelem", t, self.indices(var, scope, depth + 1), var=var)
        if globals_ and choice < 8:
            g = self.pick(globals_)
            if g.size is None:
                return P.Node("loadglobal", t, var=g)
            return P.Node("loadelem", t, self.indices(g, scope, depth + 1), var=g)
        return P.const(t, self.const_value(t))

    def indices(self, holder, scope, depth):
        return [self.index_expr(extent, scope, depth) for extent in holder.shape]

    def shape(self):
        if self.chance(0.3):
            return [self.rng.randrange(1, 4), self.rng.randrange(1, 4)]
        return [self.rng.randrange(1, 6)]

    def chain(self, t, scope):
        """A long run of operators over leaves, leaning left or right: deep
        nesting and many precedence decisions in one expression."""
        ops = FLOAT_BINARY_OPS[:3] if t.is_float else ["add", "sub", "mul", "and", "or", "xor"]
        node = self.leaf(t, scope)
        right = self.chance(0.5)
        for _ in range(self.rng.randrange(8, 20)):
            other = self.leaf(t, scope)
            a, b = (other, node) if right else (node, other)
            node = P.binary(self.pick(ops), t, a, b)
        return node

    def index_expr(self, size, scope, depth):
        """An index into an array of size elements: in range by construction."""
        if depth >= 3 or self.chance(0.3):
            return P.const(cm.INDEX, self.rng.randrange(size))
        inner = self.expr(self.pick([cm.INDEX, cm.I32, cm.UI32, cm.I64, cm.UI8]), scope, depth + 1)
        if inner.type is not cm.INDEX:
            inner = P.cast(cm.INDEX, inner)
        return P.binary("rem", cm.INDEX, inner, P.const(cm.INDEX, size))

    def expr(self, t, scope, depth=0):
        if depth >= 4 or self.chance(0.15 + 0.15 * depth):
            return self.leaf(t, scope, depth)
        if depth == 0 and t.arithmetic and self.chance(0.03):
            return self.chain(t, scope)
        r = self.rng.random()
        calls = [f for f in self.program.functions if f.pure and f.results == [t]]
        # A call may change the checksum, so it is never made in an arm of a
        # conditional or an operand of && or ||, which the folded C evaluates
        # only sometimes.
        if calls and r < 0.06 and depth < 3 and not self.lazy:
            f = self.pick(calls)
            return P.Node("call", t, [self.expr(p.type, scope, depth + 2) for p in f.params], func=f)
        if r < 0.16:
            c = self.expr(cm.BOOL, scope, depth + 1)
            self.lazy += 1
            node = P.cond(c, self.expr(t, scope, depth + 1), self.expr(t, scope, depth + 1))
            self.lazy -= 1
            return node
        if r < 0.3 or not (t.arithmetic or t.is_bool):
            source = self.pick_type()
            if source is t:
                source = self.pick_arith_type()
            inner = self.expr(source, scope, depth + 1)
            if t.is_bool and inner.kind in ("bin", "un", "cond") and not inner.type.is_bool:
                # An operator's result converted to bool is what
                # -Wint-in-bool-context takes for a mistyped &&: compared
                # with zero instead, which means the same.
                return P.cmp("ne", inner, P.const(source, 0.0 if source.is_float else 0))
            return P.cast(t, inner)
        if t.is_bool:
            choice = self.rng.randrange(5)
            if choice < 3:
                u = self.pick_type()
                a, b = self.expr(u, scope, depth + 1), self.expr(u, scope, depth + 1)
                if same_leaf(a, b):
                    # A value compared with itself is a constant that
                    # -Wtautological-compare reports.
                    b = P.const(u, self.const_value(u))
                if u.is_int:
                    # Nor is a comparison with the smallest or largest value
                    # of the type (x >= 0 for an unsigned x): -Wtype-limits.
                    a, b = (P.const(u, self.rng.randrange(1, 17)) if n.kind == "const" and n.value in (u.min, u.max)
                            else n for n in (a, b))
                return P.cmp(self.pick(cm.PREDICATES), a, b)
            if choice == 3:
                return P.Node("un", t, [self.expr(t, scope, depth + 1)], op="lnot")
            self.lazy += 1
            node = P.binary(self.pick(["land", "lor"]), t, self.expr(t, scope, depth + 1),
                            self.expr(t, scope, depth + 1))
            self.lazy -= 1
            return node
        if self.chance(0.15):
            ops = ["plus", "minus"] + ([] if t.is_float else ["not"])
            return P.Node("un", t, [self.expr(t, scope, depth + 1)], op=self.pick(ops))
        op = self.pick(FLOAT_BINARY_OPS if t.is_float else INT_BINARY_OPS)
        a = self.expr(t, scope, depth + 1)
        b = None
        if op in ("shl", "shr") and not self.chance(0.7):
            # An amount left unmasked is a single value: an operation's
            # result may fold, through the names it reads, to a negative or
            # too large constant that the compiler reports even where the
            # shift never runs.
            b = self.leaf(t, scope, depth + 1)
            if b.kind == "const" and not 0 <= b.value < t.bits:
                b = None
        if b is None and op in ("shl", "shr"):
            b = P.binary("and", t, self.expr(t, scope, depth + 1), P.const(t, t.bits - 1))
        elif b is None:
            b = self.expr(t, scope, depth + 1)
            if same_leaf(a, b):
                # x - x, x % x, x ^ x, ...: constants the compiler folds and
                # warns of where they divide.
                b = P.const(t, self.const_value(t))
        return P.binary(op, t, a, b)

    # Statements
    def stmts(self, scope, count, depth):
        """count statements in scope. Every value they compute and every
        variable they declare is read (added to the checksum): the output
        then depends on each, and the C text has no variable that is never
        read, which -Wunused-variable and -Wunused-but-set-variable report."""
        out = []
        declared = len(scope.vars)
        for _ in range(count):
            for stmt in self.stmt(scope, depth):
                out.append(stmt)
                values = [stmt.value] if isinstance(stmt, P.Let) else stmt.results if isinstance(stmt, P.CallStmt) else []
                for value in values:
                    out.append(self.add_to_checksum(P.ref(value)))
        for var in scope.vars[declared:]:
            decl = next(st for st in out if isinstance(st, P.DeclVar) and st.var is var)
            if var.size is None and decl.init is None and not any(
                    isinstance(st, P.Assign) and st.target == ("var", var) for st in out):
                # Read at the end, a variable that nothing in its own list
                # assigns would be one that C may read uninitialised
                # (-Wmaybe-uninitialized) where the list never runs.
                decl.init = self.const_value(var.type)
            out.append(self.add_to_checksum(self.load_first(var)))
        return out

    def load_first(self, holder):
        """A read of a variable, or of the first element of an array."""
        if holder.size is None:
            return P.Node("loadvar", holder.type, var=holder)
        return P.Node("loadelem", holder.type, [P.const(cm.INDEX, 0) for _ in holder.shape], var=holder)

    def add_to_checksum(self, node):
        t = node.type
        if t.is_float:
            node = P.cast(cm.I64, P.binary("mul", t, node, P.const(t, 64.0)))
        mixed = P.binary("mul", cm.UI64, P.cast(cm.UI64, node), P.const(cm.UI64, self.rng.randrange(1, 1 << 40) | 1))
        total = P.binary("add", cm.UI64, P.Node("loadglobal", cm.UI64, var=self.checksum), mixed)
        return P.Assign(("global", self.checksum), total)

    def stmt(self, scope, depth):
        f = self.func
        r = self.rng.random()
        nested = depth < 3
        if r < 0.32:
            value = P.Value(self.pick_type())
            stmt = P.Let(value, self.expr(value.type, scope))
            scope.values.append(value)
            return [stmt]
        if r < 0.42:
            t = self.pick_type()
            if self.chance(0.25):
                # A local array has no initialiser: with variables declared at
                # the top of the function, one would be an assignment of a
                # brace list to the array, which C does not have.
                var = P.Var(t, self.shape())
                scope.vars.append(var)
                return [P.DeclVar(var, None)] + [
                    P.Assign(("elem", var, [P.const(cm.INDEX, i) for i in index]), P.const(t, self.const_value(t)))
                    for index in itertools.product(*(range(e) for e in var.shape))]
            else:
                var = P.Var(t)
                init = None if self.chance(0.2) else self.const_value(t)
            scope.vars.append(var)
            return [P.DeclVar(var, init)]
        if r < 0.58:
            return self.assign(scope)
        if r < 0.65 and nested:
            inner_then = Scope(scope)
            then = self.stmts(inner_then, self.rng.randrange(1, 4), depth + 1)
            orelse = None
            if self.chance(0.6):
                orelse = self.stmts(Scope(scope), self.rng.randrange(0, 3), depth + 1)
            return [P.If(self.expr(cm.BOOL, scope), then, orelse)]
        if r < 0.72 and nested and self.loop_depth < 2:
            return [self.for_loop(scope, depth)]
        if r < 0.75 and nested and self.loop_depth < 2:
            return self.do_loop(scope, depth)
        if r < 0.80 and nested:
            return [self.switch(scope, depth)]
        if r < 0.88:
            callees = [g for g in self.program.functions if g.pure or not f.pure]
            if callees:
                callee = self.pick(callees)
                results = [P.Value(t) for t in callee.results]
                args = [self.expr(p.type, scope, 1) for p in callee.params]
                scope.values.extend(results)
                return [P.CallStmt(results, callee, args)]
        if not f.pure and r < 0.95:
            return [self.print(self.expr(self.pick_type(), scope))]
        return self.assign(scope)

    def assign(self, scope):
        f = self.func
        targets = [("var", v) for v in scope.all_vars()]
        if not f.pure:
            targets += [("global", g) for g in self.program.globals if not g.const and not g.hidden]
        if not targets:
            value = P.Value(self.pick_type())
            stmt = P.Let(value, self.expr(value.type, scope))
            scope.values.append(value)
            return [stmt]
        kind, holder = self.pick(targets)
        if holder.size is not None:
            target = ("elem", holder, self.indices(holder, scope, 1))
        else:
            target = (kind, holder)
        value = self.expr(holder.type, scope)
        if holder.size is None and value.kind in ("loadvar", "loadglobal") and value.var is holder:
            # x = x changes nothing, and -Wself-assign reports it.
            value = P.const(holder.type, self.const_value(holder.type))
        return [P.Assign(target, value)]

    def for_loop(self, scope, depth):
        t = self.pick([cm.INDEX, cm.INDEX, cm.I32, cm.UI32, cm.I64])
        lower = self.rng.randrange(0, 4)
        upper_value = lower + self.rng.randrange(0, 7)
        upper = P.const(t, upper_value)
        if self.chance(0.4):
            # A bound computed at run time, kept small by the remainder.
            inner = self.expr(cm.UI32, scope, 2)
            upper = P.cast(t, P.binary("rem", cm.UI32, inner, P.const(cm.UI32, 7)))
        iv = P.Value(t)
        body_scope = Scope(scope)
        body_scope.values.append(iv)
        self.loop_depth += 1
        body = self.stmts(body_scope, self.rng.randrange(1, 5), depth + 1)
        self.loop_depth -= 1
        return P.For(iv, P.const(t, lower), upper, P.const(t, self.rng.randrange(1, 3)), body)

    def do_loop(self, scope, depth):
        counter = P.Var(cm.I32)
        body_scope = Scope(scope)
        self.loop_depth += 1
        body = self.stmts(body_scope, self.rng.randrange(1, 4), depth + 1)
        self.loop_depth -= 1
        increment = P.binary("add", cm.I32, P.Node("loadvar", cm.I32, var=counter), P.const(cm.I32, 1))
        body.append(P.Assign(("var", counter), increment))
        return [P.DeclVar(counter, 0), P.Do(counter, self.rng.randrange(1, 5), body)]

    def switch(self, scope, depth):
        if self.chance(0.5):
            t = cm.I32
            value = P.binary("rem", t, self.expr(t, scope, 1), P.const(t, 5))
        else:
            t = self.pick([cm.I8, cm.UI8, cm.I16, cm.UI16, cm.I32, cm.UI32, cm.I64, cm.UI64, cm.INDEX])
            value = self.expr(t, scope, 1)
        candidates = [c for c in range(-4, 6) if t.min <= c <= t.max]
        cases = self.rng.sample(candidates, self.rng.randrange(0, 4))
        bodies = [(c, self.stmts(Scope(scope), self.rng.randrange(0, 3), depth + 1)) for c in cases]
        default = self.stmts(Scope(scope), self.rng.randrange(0, 3), depth + 1)
        return P.Switch(value, bodies, default)

    def print(self, node):
        t = node.type
        if t.is_float:
            target = cm.F64
        else:
            target = cm.UI64 if t.is_int and not t.signed else cm.I64
        return P.Print(node if t is target else P.cast(target, node))

    # Functions
    def function(self, index, pure, blocks):
        name = f"{self.program.prefix}_f{index}"
        kind = "func" if blocks and not pure and self.chance(0.5) else "emitc"
        if pure:
            results = [self.pick_type()]
        elif self.chance(0.4):
            results = [self.pick_type() for _ in range(self.rng.randrange(2, 4))]
            kind = "func"
        else:
            results = [self.pick_type() for _ in range(self.rng.randrange(0, 2))]
            if kind == "emitc" and self.chance(0.3):
                kind = "func"
        params = [P.Value(self.pick_type()) for _ in range(self.rng.randrange(0, 4))]
        f = P.Function(name, kind, params, results, pure)
        f.static = kind == "emitc" and self.chance(0.3)
        self.func = f
        scope = Scope()
        scope.values.extend(params)
        # Every parameter is read, so that none is unused (-Wunused-parameter).
        observed = [self.add_to_checksum(P.ref(p)) for p in params]
        if blocks:
            self.block_body(f, scope)
            f.blocks[0].stmts[:0] = observed
        else:
            f.body = observed + self.stmts(scope, self.rng.randrange(2, 9), 0)
            f.body.append(P.Return([self.expr(t, scope) for t in results]))
        return f

    def block_body(self, f, scope):
        """A function of several blocks: an entry block, then a chain of
        loops and diamonds that pass a state from block to block as block
        arguments, then an exit block that returns."""
        entry = P.Block(f.params)
        entry.stmts = self.stmts(scope, self.rng.randrange(1, 4), 1)
        base = [self.pick_type() for _ in range(self.rng.randrange(1, 3))]
        state_types = [self.pick(base) for _ in range(self.rng.randrange(2, 5))]
        state = [self.expr(t, scope) for t in state_types]
        blocks = [entry]
        current, current_scope = entry, scope
        for _ in range(self.rng.randrange(1, 4)):
            kind = self.pick(["self", "header", "diamond"])
            head_args = [P.Value(t) for t in state_types]
            counter = P.Value(cm.I32) if kind != "diamond" else None
            head = P.Block(([counter] if counter else []) + head_args)
            incoming = ([P.const(cm.I32, 0)] if counter else []) + state
            current.term = P.Br(head, incoming)
            head_scope = Scope(scope)  # the entry block dominates every block
            head_scope.values.extend(head.args)
            head.stmts = self.observe(head.args) + self.stmts(head_scope, self.rng.randrange(0, 3), 2)
            blocks.append(head)
            follow_args = [P.Value(t) for t in state_types]
            follow = P.Block(follow_args)
            limit = P.const(cm.I32, self.rng.randrange(0, 7))
            if kind == "self":
                again = P.cmp("lt", P.ref(counter), limit)
                head.term = P.CondBr(again, head, [self.next_counter(counter)] + self.next_state(head_args, head_scope),
                                     follow, self.pass_state(head_args, head_scope))
            elif kind == "header":
                body = P.Block([])
                body_scope = Scope(head_scope)  # the header dominates its body
                body.stmts = self.stmts(body_scope, self.rng.randrange(0, 3), 2)
                body.term = P.Br(head, [self.next_counter(counter)] + self.next_state(head_args, body_scope))
                again = P.cmp("lt", P.ref(counter), limit)
                head.term = P.CondBr(again, body, [], follow, self.pass_state(head_args, head_scope))
                blocks.append(body)
            else:
                arms = []
                for _ in range(2):
                    arm = P.Block([])
                    arm_scope = Scope(head_scope)
                    arm.stmts = self.stmts(arm_scope, self.rng.randrange(0, 3), 2)
                    arm.term = P.Br(follow, self.next_state(head_args, arm_scope))
                    arms.append(arm)
                head.term = P.CondBr(self.expr(cm.BOOL, head_scope), arms[0], [], arms[1], [])
                blocks.extend(arms)
            blocks.append(follow)
            current = follow
            current_scope = Scope(scope)
            current_scope.values.extend(follow_args)
            state = [P.ref(v) for v in follow_args]
        current.stmts = self.observe(current.args) + self.stmts(current_scope, self.rng.randrange(0, 3), 2)
        current.term = P.Return([self.expr(t, current_scope) for t in f.results])
        f.blocks = blocks

    def observe(self, args):
        """Adds the arguments of a block to the checksum each time it runs,
        so that a wrong argument passed by a branch shows (and none is a
        variable that C never reads)."""
        return [self.add_to_checksum(P.ref(a)) for a in args]

    def next_counter(self, counter):
        return P.binary("add", cm.I32, P.ref(counter), P.const(cm.I32, 1))

    def pass_state(self, args, scope):
        return [P.ref(a) if self.chance(0.7) else self.expr(a.type, scope) for a in args]

    def next_state(self, args, scope):
        """The state for the next round: the same arguments swapped or rotated
        among those of one type (the case where assigning them one after the
        other would read a value already overwritten), or new values."""
        values = [P.ref(a) for a in args]
        by_type = {}
        for i, a in enumerate(args):
            by_type.setdefault(a.type, []).append(i)
        groups = [g for g in by_type.values() if len(g) >= 2]
        if groups and self.chance(0.75):
            group = self.pick(groups)
            if len(group) >= 3 and self.chance(0.6):
                i, j, k = self.rng.sample(group, 3)
                values[i], values[j], values[k] = P.ref(args[j]), P.ref(args[k]), P.ref(args[i])
            else:
                i, j = self.rng.sample(group, 2)
                values[i], values[j] = P.ref(args[j]), P.ref(args[i])
        for i, a in enumerate(args):
            if self.chance(0.25):
                values[i] = self.expr(a.type, scope)
        return values

    def main_function(self):
        f = P.Function(f"{self.program.prefix}_main", "emitc", [], [], False)
        self.func = f
        scope = Scope()
        body = []
        entries = [g for g in self.program.functions]
        for callee in entries + [self.pick(entries)]:
            for _ in range(self.rng.randrange(1, 3)):
                results = [P.Value(t) for t in callee.results]
                args = [P.const(p.type, self.const_value(p.type)) for p in callee.params]
                body.append(P.CallStmt(results, callee, args))
                body.extend(self.print(P.ref(v)) for v in results)
        for g in self.program.globals:
            if g.size is None:
                body.append(self.print(P.Node("loadglobal", g.type, var=g)))
            else:
                for index in itertools.product(*(range(e) for e in g.shape)):
                    body.append(self.print(P.Node("loadelem", g.type, [P.const(cm.INDEX, i) for i in index], var=g)))
        body.append(P.Return([]))
        f.body = body
        return f

    def generate(self):
        prog = self.program
        prog.globals.append(self.checksum)
        for i in range(self.rng.randrange(1, 5)):
            t = self.pick_type()
            const = self.chance(0.2)
            if self.chance(0.4):
                shape = self.shape()
                count = shape[0] * (shape[1] if len(shape) > 1 else 1)
                prog.globals.append(P.Global(f"{prog.prefix}_a{i}", t, [self.const_value(t) for _ in range(count)],
                                             shape, const=const, static=self.chance(0.3)))
            else:
                prog.globals.append(P.Global(f"{prog.prefix}_g{i}", t, self.const_value(t), const=const,
                                             static=self.chance(0.3)))
        with_blocks = self.chance(self.options.blocks_probability)
        count = self.rng.randrange(2, 6)
        block_functions = set()
        if with_blocks:
            block_functions = set(self.rng.sample(range(count), self.rng.randrange(1, 3) if count > 1 else 1))
        for i in range(count):
            pure = self.chance(0.4)
            prog.functions.append(self.function(i, pure, i in block_functions))
        prog.functions.append(self.main_function())
        return prog


def same_leaf(a, b):
    """Whether two expressions are the same value, variable or global read."""
    if a.kind != b.kind:
        return False
    if a.kind == "ref":
        return a.ref is b.ref
    return a.kind in ("loadvar", "loadglobal") and a.var is b.var


# Removing undefined behaviour ------------------------------------------------

def _hoist(node, where):
    """Computes node into a new value just before the statement at where, and
    returns a reference to it. Allowed because every statement evaluates its
    operands before it changes anything, and no operand changes anything."""
    stmts, index = where
    value = P.Value(node.type)
    value.hoisted = True  # read by the repaired operation alone
    stmts.insert(index, P.Let(value, node.copy()))
    return value


def repair(error):
    node, message, where = error.node, error.message, error.where
    t = node.type
    if message == cm.WIDTH_MESSAGE:
        # An index result that wraps at a target's width of size_t: computed
        # in 32 bits, which every target's size_t holds, and widened.
        narrow = [P.cast(cm.UI32, a) for a in node.args]
        if node.kind == "cast":
            node.become(P.cast(t, narrow[0]))
        else:
            node.become(P.cast(t, P.Node(node.kind, cm.UI32, narrow, op=node.op)))
    elif node.kind == "bin" and node.op in ("shl", "shr") and message == "shift amount out of range":
        a, b = node.args
        node.args = [a, P.binary("and", t, b, P.const(t, t.bits - 1))]
    elif node.kind == "bin" and node.op in ("add", "sub", "mul", "shl") and t.signed and not t.is_float:
        u = cm.unsigned_partner(t)
        a, b = node.args
        node.become(P.cast(t, P.binary(node.op, u, P.cast(u, a), P.cast(u, b))))
    elif node.kind == "bin" and node.op in ("shl", "shr"):
        a, b = node.args
        node.args = [a, P.binary("and", t, b, P.const(t, t.bits - 1))]
    elif node.kind == "bin" and node.op in ("div", "rem"):
        a, b = node.args
        divisor = P.ref(_hoist(b, where))
        zero = 0.0 if t.is_float else 0
        bad = P.cmp("eq", divisor, P.const(t, zero))
        if t.signed and not t.is_float:
            bad = P.binary("lor", cm.BOOL, bad, P.cmp("eq", P.ref(divisor.ref), P.const(t, -1)))
        replacement = P.const(t, 1.0 if t.is_float else 7)
        node.args = [a, P.cond(bad, replacement, P.ref(divisor.ref))]
    elif node.kind == "un" and node.op == "minus":
        u = cm.unsigned_partner(t)
        node.become(P.cast(t, P.Node("un", u, [P.cast(u, node.args[0])], op="minus")))
    elif node.kind == "cast":
        source = node.args[0].type
        x = _hoist(node.args[0], where)
        if t.is_int:
            bounds = (t.min - 1, t.max + 1)
        else:
            bounds = (-3.0e38, 3.0e38)
        low, high = (cm.convert(source, float(b), cm.F64) for b in bounds)
        inside = P.binary("land", cm.BOOL, P.cmp("gt", P.ref(x), P.const(source, low)),
                          P.cmp("lt", P.ref(x), P.const(source, high)))
        node.args = [P.cond(inside, P.ref(x), P.const(source, 0.0))]
    else:
        raise RuntimeError(f"no repair for {message} at a {node.kind} node")


def _walk_nodes(item, visit, seen):
    """Calls visit on every expression node of item (a program, function,
    block or statement), children before parents."""
    if isinstance(item, P.Node):
        for arg in item.args:
            _walk_nodes(arg, visit, seen)
        visit(item)
    elif isinstance(item, (list, tuple)):
        for element in item:
            _walk_nodes(element, visit, seen)
    elif isinstance(item, (P.Program, P.Function, P.Block, P.Let, P.DeclVar, P.Assign, P.If, P.For, P.Do,
                           P.Switch, P.CallStmt, P.Print, P.Return, P.Br, P.CondBr)):
        if id(item) in seen:
            return
        seen.add(id(item))
        for value in vars(item).values():
            _walk_nodes(value, visit, seen)


STATIC_KINDS = ("bin", "un", "cmp", "cond", "cast")


def settle_constants(prog):
    """Rewrites every operation on constants whose C result is undefined, as
    the repairs do once the interpreter meets one, also where the program
    never runs it: a compiler folds such an operation wherever it stands, and
    warns of it (-Woverflow, -Wdiv-by-zero, -Wshift-count-overflow, ...).
    An operation that is undefined for every value its names may hold (a
    divisor that folds to zero through x ^ (x >> 0)) is rewritten alike, found
    by drawing those values; so is an ordered comparison with a constant that
    no value of the other side changes. Also quiets the shapes of quiet.
    Whether anything was rewritten."""
    interpreter = P.Interpreter(prog, MAX_STEPS)
    known = {}  # id of a node computed from constants alone -> (the node, its value)
    # The globals that keep their initial value: the constant ones, and the
    # static ones that nothing assigns, which GCC's optimiser takes for
    # constants too.
    assigned = set()

    def find_assigned(stmt):
        if isinstance(stmt, P.Assign) and stmt.target[0] in ("global", "elem"):
            assigned.add(id(stmt.target[1]))

    _walk_statements(prog, find_assigned, set())
    fixed = {id(g) for g in prog.globals if g.const or g.static and id(g) not in assigned}
    changes = []

    def note(new):
        """Records a rewrite, and the value of the constant it wrote if any."""
        if new is not None:
            known[id(new)] = (new, new.value)
        changes.append(new)
    # A value bound to another value is written as that value's name.
    aliases = {}

    def collect(stmt):
        if isinstance(stmt, P.Let) and stmt.expr.kind == "ref":
            aliases[stmt.value] = stmt.expr.ref

    _walk_statements(prog, collect, set())

    def resolve(node):
        while True:
            node = plain(node)
            if node.kind == "un" and node.op == "plus" and node.type.is_int:
                node = node.args[0]
            elif node.kind == "cond" and value_of(node.args[0]) is not None:
                node = node.args[1] if value_of(node.args[0]) else node.args[2]
            elif absorbed(node) is not None:
                node = absorbed(node)
            else:
                break
        if node.kind != "ref":
            return node
        value = node.ref
        while value in aliases:
            value = aliases[value]
        return P.ref(value)

    def absorbed(node):
        """a of (a | b) & a or (a & b) | a, which a compiler folds to a."""
        if node.kind != "bin" or node.op not in ("and", "or") or not node.type.is_int:
            return None
        inner_op = "or" if node.op == "and" else "and"
        for a, b in (node.args, node.args[::-1]):
            key = leaf_key(a)
            if key is not None and b.kind == "bin" and b.op == inner_op and any(leaf_key(c) == key for c in b.args):
                return a
        return None

    def value_of(node):
        entry = known.get(id(node))
        return entry[1] if entry is not None and entry[0] is node else None

    def leaf_key(node):
        """What names one value in an expression: reads of one value,
        variable, global or element of constant indices are the same
        value there, as nothing in an expression assigns."""
        node = resolve(node)
        if node.kind == "ref":
            return ("ref", id(node.ref))
        if node.kind in ("loadvar", "loadglobal"):
            return ("var", id(node.var))
        if node.kind == "loadelem":
            indices = [value_of(a) for a in node.args]
            if all(i is not None for i in indices):
                return ("elem", id(node.var), tuple(indices))
        return None

    def same(a, b):
        """Whether two expressions compute one value: the same reads, or
        the same operation on such operands (no call, which may differ)."""
        key = leaf_key(a)
        if key is not None:
            return key == leaf_key(b)
        a, b = resolve(a), resolve(b)
        if a.kind != b.kind or a.type is not b.type or a.op != b.op or len(a.args) != len(b.args):
            return False
        if a.kind == "const":
            return a.value == b.value
        if a.kind not in STATIC_KINDS:
            return False
        return all(same(x, y) for x, y in zip(a.args, b.args))

    def linear(node):
        """node as a constant plus multiples of the values it reads, over
        +, -, negation and multiplication by a constant: what a compiler
        folds x - (x + 5) to. None when node is not of such a form."""
        t = node.type
        if not t.is_int or t.width_varies:
            return None
        v = value_of(node)
        if v is not None:
            return v, {}
        key = leaf_key(node)
        if key is not None:
            return 0, {key: 1}
        node = plain(node)
        if node.kind == "un" and node.op in ("plus", "minus"):
            inner = linear(node.args[0])
            if inner is None or node.op == "plus":
                return inner
            return -inner[0], {k: -c for k, c in inner[1].items()}
        if node.kind != "bin" or node.op not in ("add", "sub", "mul"):
            return None
        a, b = (linear(arg) for arg in node.args)
        if a is None or b is None:
            return None
        if node.op == "mul":
            if a[1] and b[1]:
                return None
            k, form = (a[0], b) if not a[1] else (b[0], a)
            return k * form[0], {key: k * c for key, c in form[1].items()}
        sign = 1 if node.op == "add" else -1
        terms = dict(a[1])
        for key, c in b[1].items():
            terms[key] = terms.get(key, 0) + sign * c
        modulus = 1 << t.bits
        return a[0] + sign * b[0], {key: c for key, c in terms.items() if c % modulus}

    def draw(t, n, leaves):
        """Draw n of a value of type t: the type's extremes, zero and one
        first, then values spread over its range."""
        if t.is_bool:
            return (0, 1, 0, 1)[n] if n < 4 else random.Random(f"{n}:{len(leaves)}").randrange(2)
        if t.is_float:
            if n < 4:
                return (0.0, 1.0, 1.0e18, -1.0e6)[n]
            rng = random.Random(f"{n}:{len(leaves)}")
            return rng.choice((1.0, -1.0)) * 10.0 ** rng.uniform(0, 19)
        if n < 4:
            return (t.min, t.max, 0, 1)[n]
        rng = random.Random(f"{n}:{len(leaves)}")
        # The whole range, small values, and values that are shift amounts.
        which = rng.randrange(3)
        if which == 0:
            return rng.randrange(t.min, t.max + 1)
        return (rng.randrange(-300, 301) if which == 1 else rng.randrange(t.bits)) % (t.max + 1)

    class Undecided(Exception):
        """A draw whose operands are undefined below the node sampled."""

    def literal(node):
        """Whether node is computed from literals alone, as a compiler folds
        it whatever it knows of names."""
        return node.kind == "const" or node.kind in STATIC_KINDS and all(literal(a) for a in node.args)

    def sample(node, n, leaves, opaque=False):
        """node's value for draw n of the values it reads. opaque: a read
        draws a value even where the generator knows it, as a compiler
        that sees only the name does."""
        key = leaf_key(node)
        v = value_of(node)
        if v is not None and (not opaque or literal(node)):
            return v
        node = resolve(node)
        if v is not None and key is None and node.kind != "cast":
            key = ("node", id(node))
        if key is None and node.kind not in STATIC_KINDS:
            key = ("node", id(node))
        if key is not None:
            if key not in leaves:
                leaves[key] = draw(node.type, n, leaves)
            return leaves[key]
        if node.kind == "cond":
            chosen = node.args[1] if sample(node.args[0], n, leaves, opaque) else node.args[2]
            return sample(chosen, n, leaves, opaque)
        if node.kind == "bin" and node.op in ("land", "lor"):
            first = sample(node.args[0], n, leaves, opaque)
            if bool(first) == (node.op == "lor"):
                return int(bool(first))
        args = [sample(a, n, leaves, opaque) for a in node.args]
        try:
            return interpreter.apply(node, args, None)
        except cm.UndefinedBehaviour:
            raise Undecided()

    def draws(node, opaque=False):
        """node's value over SAMPLES draws of the values it reads (the same
        read drawing the same value), with the operation's own undefined
        result as the error, and None where an operand below it is
        undefined: what a compiler may fold an expression to whatever its
        names hold."""
        results = []
        for n in range(SAMPLES):
            leaves = {}
            try:
                args = [sample(a, n, leaves, opaque) for a in node.args]
            except Undecided:
                results.append(None)
                continue
            try:
                results.append(interpreter.apply(node, args, None))
            except cm.UndefinedBehaviour as error:
                results.append(error)
        return results

    def folds_to_fault(node):
        """The fault of an operation that is undefined for every draw of the
        values it reads (x / (y ^ y >> 0), INT_MIN % (-7 >> 11)), which g++
        folds and reports where the program never runs it; or None."""
        if node.kind != "bin" or node.op not in ("div", "rem", "shl", "shr") or node.type.is_float or (
                value_of(node) is not None):
            return None
        results = [r for r in draws(node) if r is not None]
        # A divisor that is zero wherever it is defined is replaced even if
        # few draws define it ((x + 0) >> x): a constant divisor keeps the
        # division.
        enough = 3 if node.op in ("div", "rem") else SAMPLES // 2
        if len(results) < enough or not all(isinstance(r, cm.UndefinedBehaviour) for r in results):
            return None
        messages = {str(r) for r in results}
        if len(messages) != 1 or cm.WIDTH_MESSAGE in messages:
            return None
        return messages.pop()

    def undecide(node):
        """An ordered comparison of an integer with a constant that holds
        or fails for every draw of the other side (a value shifted right
        compared with a constant above its range): the constant becomes one
        of the other side's values, so the comparison depends on it."""
        if node.kind != "cmp" or node.op not in ("lt", "le", "gt", "ge") or node.args[0].type.is_float:
            return False
        for k in (0, 1):
            if value_of(node.args[k]) is None or literal(node.args[1 - k]):
                continue
            results = [r for r in draws(node, opaque=True) if r is not None]
            if len(results) < 3 or any(isinstance(r, Exception) for r in results) or len(set(results)) != 1:
                continue
            values = set()
            for n in range(SAMPLES):
                try:
                    values.add(sample(node.args[1 - k], n, {}, opaque=True))
                except Undecided:
                    pass
            if len(values) < 2:
                continue
            values = sorted(values)
            node.args[k] = P.const(node.args[k].type, values[len(values) // 2])
            note(node.args[k])
            return True
        return False

    def converted_arms(node):
        """A float converted to an integer type through a conditional whose
        arms are constants: g++ converts each arm, (uint32_t) (c ? -26.0 :
        -36.0) as c ? (uint32_t) -26.0 : (uint32_t) -36.0, and folds an arm
        out of the type's range (to 0, a divisor it reports, say) whatever
        c holds. Such an arm becomes 1.0, which every integer type holds."""
        if node.kind != "cast" or not node.type.is_int or not node.args[0].type.is_float:
            return
        pending = [node.args[0]]
        while pending:
            cond = pending.pop()
            if cond.kind != "cond":
                continue
            for arm in (1, 2):
                v = value_of(cond.args[arm])
                if v is None:
                    pending.append(cond.args[arm])
                    continue
                try:
                    cm.convert(node.type, v, cond.args[arm].type)
                except cm.UndefinedBehaviour:
                    cond.args[arm] = P.const(cond.args[arm].type, 1.0)
                    note(cond.args[arm])

    def visit(node):
        quiet(node, value_of, note, same)
        undecide(node)
        converted_arms(node)
        for _ in range(4):
            if node.kind == "const":
                known[id(node)] = (node, node.value)
                return
            if node.kind == "loadelem" and isinstance(node.var, P.Global) and id(node.var) in fixed:
                indices = [value_of(a) for a in node.args]
                if all(i is not None for i in indices):
                    known[id(node)] = (node, node.var.init[P.flat_index(node.var.shape, indices)])
                    return
            if node.kind == "loadglobal" and id(node.var) in fixed:
                # A constant global's value is known to the compiler as a
                # literal's is (C++ folds it), and it warns alike.
                known[id(node)] = (node, node.var.init)
                return
            problem = partly_constant_problem(node, value_of) or folds_to_fault(node)
            if problem:
                settle(node, problem)
                changes.append(node)
                for arg in node.args:
                    _walk_nodes(arg, visit, set())
                continue
            args = [value_of(a) for a in node.args]
            folded = partly_constant_value(node, args, value_of)
            if folded is not None:
                known[id(node)] = (node, folded)
                return
            if node.kind in ("bin", "un", "cond") and any(v is None for v in args):
                form = linear(node)
                if form is not None and not form[1]:
                    known[id(node)] = (node, cm.wrap(node.type, form[0]))
                    return
            if node.kind not in STATIC_KINDS or any(v is None for v in args):
                return
            try:
                known[id(node)] = (node, interpreter.apply(node, args, None))
                return
            except cm.UndefinedBehaviour as error:
                settle(node, str(error))
                changes.append(node)
                for arg in node.args:
                    _walk_nodes(arg, visit, set())

    _walk_nodes(prog, visit, set())
    if drop_unread_hoisted(prog):
        changes.append(None)
    return bool(changes)


def drop_unread_hoisted(prog):
    """Removes the values that a repair computed before a statement (a
    divisor, a value to convert) that nothing reads any more, as
    settle_constants replaced the operand that read them: C would have a
    variable that is never read (-Wunused-variable, -Wunused-but-set-variable).
    Whether anything was removed."""
    lists = []

    def collect(stmts):
        lists.append(stmts)
        for stmt in stmts:
            if isinstance(stmt, P.If):
                collect(stmt.then)
                collect(stmt.orelse or [])
            elif isinstance(stmt, (P.For, P.Do)):
                collect(stmt.body)
            elif isinstance(stmt, P.Switch):
                for _, body in stmt.cases:
                    collect(body)
                collect(stmt.default or [])

    for f in prog.functions:
        for stmts in [f.body] if f.blocks is None else [block.stmts for block in f.blocks]:
            collect(stmts)
    removed = False
    while True:
        read = set()

        def mark(node):
            if node.kind == "ref":
                read.add(id(node.ref))

        _walk_nodes(prog, mark, set())
        dropped = False
        for stmts in lists:
            kept = [stmt for stmt in stmts if not (
                isinstance(stmt, P.Let) and getattr(stmt.value, "hoisted", False) and id(stmt.value) not in read)]
            if len(kept) != len(stmts):
                stmts[:] = kept
                dropped = True
        if not dropped:
            return removed
        removed = True


def value_range(node, value_of=None):
    """The least and greatest value an integer or bool expression can have,
    as a compiler sees it from the types: a value converted from a narrower
    type keeps that type's range (-Wtype-limits reasons so)."""
    intervals = value_intervals(node, value_of)
    return None if intervals is None else (intervals[0][0], intervals[-1][1])


def value_intervals(node, value_of=None, top=True):
    """The values an integer or bool expression can have as value_range
    sees them, as a list of intervals: a signed value converted to a wider
    unsigned type is either small or near the type's maximum."""
    t = node.type
    if t.is_bool or node.kind == "cmp":
        return [(0, 1)]
    # The operands of a conditional or a division that are constant are
    # taken at their value (the whole operand is left to its types).
    known = value_of(node) if value_of and not top else None
    if known is not None and not isinstance(known, float):
        return [(known, known)]
    if node.kind == "cond" and value_of:
        arms = [value_intervals(arm, value_of, False) for arm in node.args[1:]]
        if None not in arms:
            return [(min(arm[0][0] for arm in arms), max(arm[-1][1] for arm in arms))]
    if node.kind == "bin" and node.op == "div" and value_of and t.is_int and value_of(node.args[1]):
        inner = value_intervals(node.args[0], value_of, False)
        d = value_of(node.args[1])
        if inner is not None and not isinstance(d, float):
            ends = [int(v / d) for v in (inner[0][0], inner[-1][1])]
            return [(min(ends), max(ends))]
    if node.kind == "cast" and not node.args[0].type.is_float:
        inner = value_intervals(node.args[0], value_of, top)
        if inner is not None and t.min <= inner[0][0] and inner[-1][1] <= t.max:
            return inner
        source = node.args[0].type
        if inner is not None and t.is_int and not t.signed and not t.width_varies and inner[0][0] < 0 and (
                source.is_int and source.signed and source.bits < t.bits):
            modulus = 1 << t.bits
            low = [(max(lo, 0), hi) for lo, hi in inner if hi >= 0]
            high = [(lo + modulus, min(hi, -1) + modulus) for lo, hi in inner if lo < 0]
            return low + high
        if inner is not None and t.width_varies and inner[0][0] < 0 and source.is_int and source.signed and (
                source.bits <= t.bits):
            # A negative index holds its value modulo the target's size_t:
            # on a 64-bit host (size_t) of an int32_t is either below 2^31
            # or above 2^64 - 2^31, and g++ decides a comparison with a
            # constant between the two (-Wtype-limits). The upper part lies
            # beyond any index the programs write.
            modulus = 1 << 64
            low = [(max(lo, 0), hi) for lo, hi in inner if hi >= 0]
            high = [(lo + modulus, min(hi, -1) + modulus) for lo, hi in inner if lo < 0]
            return low + high
    if node.kind == "bin" and node.op in ("and", "or", "xor") and t.is_int and not t.width_varies:
        # Bitwise operators of values that are never negative stay within
        # the bits of the wider: g++ narrows (uint32_t) a ^ (uint32_t) b of
        # two bools to a bool's range.
        sides = [value_intervals(arg, value_of, False) for arg in node.args]
        if None not in sides and all(side[0][0] >= 0 for side in sides):
            highest = [side[-1][1] for side in sides]
            if node.op == "and":
                return [(0, min(highest))]
            return [(0, (1 << max(h.bit_length() for h in highest)) - 1)]
    if not t.is_int:
        return None
    # An index holds 32 bits on every target, and the programs keep it there.
    return [(0, (1 << 32) - 1)] if t.width_varies else [(t.min, t.max)]


def nonzero_bits(node, value_of):
    """The bits that an integer's value may have set, within its type's
    width, as a compiler follows them through constants and & | ^."""
    mask = (1 << node.type.bits) - 1
    v = value_of(node)
    if v is not None and not isinstance(v, float):
        return v & mask
    if node.kind == "bin" and node.op in ("and", "or", "xor") and node.type.is_int:
        a, b = (nonzero_bits(arg, value_of) for arg in node.args)
        return a & b if node.op == "and" else a | b
    if node.kind == "bin" and node.op == "shl" and node.type.is_int:
        k = value_of(node.args[1])
        if k is not None and 0 <= k < node.type.bits:
            return nonzero_bits(node.args[0], value_of) << k & mask
    if node.kind == "cond" and node.type.is_int:
        # g++ follows the bits through both arms: 2^30 & (c ? 0 : 16) is 0.
        return nonzero_bits(node.args[1], value_of) | nonzero_bits(node.args[2], value_of)
    return mask


def strip_casts(node):
    while node.kind == "cast":
        node = node.args[0]
    return node


def plain(node):
    """node without the conditionals whose arms are the same read, which a
    compiler folds away."""
    while node.kind == "cond" and same_leaf(plain(node.args[1]), plain(node.args[2])):
        node = node.args[1]
    return node


def _walk_statements(item, visit, seen):
    """Calls visit on every statement of item (a program, function, block or
    statement list), nested ones included."""
    if isinstance(item, (list, tuple)):
        for element in item:
            _walk_statements(element, visit, seen)
    elif isinstance(item, (P.Program, P.Function, P.Block, P.Let, P.DeclVar, P.Assign, P.If, P.For, P.Do,
                           P.Switch, P.CallStmt, P.Print, P.Return, P.Br, P.CondBr)):
        if id(item) in seen:
            return
        seen.add(id(item))
        visit(item)
        for value in vars(item).values():
            if not isinstance(value, P.Node):
                _walk_statements(value, visit, seen)


def decided_by_range(node, k, c, value_of=None):
    """Whether the comparison node is decided by its operand k, a constant
    c, and the range of values of the other operand's types. Either
    operand may be the constant one: each may be known to the generator,
    and which one a compiler sees as constant depends on the form."""
    if c is None or isinstance(c, float):
        return False
    intervals = value_intervals(node.args[1 - k], value_of)
    if intervals is None:
        return False
    if node.op in ("eq", "ne"):
        return not any(a <= c <= b for a, b in intervals)
    lo, hi = intervals[0][0], intervals[-1][1]
    return len({cm.compare(node.op, *((c, v) if k == 0 else (v, c))) for v in (lo, hi)}) == 1


def overlapping(node, value_of, same):
    """Whether node, && or || of two comparisons of one integer value with
    integer constants, is always false (&&) or always true (||)."""
    sides = []
    for comparison in node.args:
        if comparison.kind != "cmp" or comparison.op is None:
            return False
        a, b = comparison.args
        if not a.type.is_int:
            return False
        values = [value_of(a), value_of(b)]
        if (values[0] is None) == (values[1] is None):
            return False
        k = 0 if values[0] is not None else 1
        sides.append((comparison.op, k, values[k], comparison.args[1 - k]))
    if not same(sides[0][3], sides[1][3]):
        return False

    def holds(side, v):
        op, k, c, _ = side
        return cm.compare(op, *((c, v) if k == 0 else (v, c)))

    constants = [side[2] for side in sides]
    points = [c + d for c in constants for d in (-1, 0, 1)] + [min(constants) - 2, max(constants) + 2]
    if node.op == "lor":
        return all(holds(sides[0], v) or holds(sides[1], v) for v in points)
    return not any(holds(sides[0], v) and holds(sides[1], v) for v in points)


def quiet(node, value_of, note, same):
    """Rewrites the shapes that only a generator writes and that compilers
    warn of although they are defined: a comparison that the operands' types
    or constant masks decide (-Wtype-limits, -Wtautological-compare and
    clang's -Wtautological-constant-compare and -Wtautological-bitwise-compare),
    a value compared with itself, 2 ^ N and 10 ^ N of literals
    (-Wxor-used-as-pow), a constant whose conversion changes it under a
    bitwise operator (which g++ narrows, -Woverflow), two comparisons with
    constants that decide && or || (-Wtautological-overlap-compare) and an
    operator's result converted to bool (-Wint-in-bool-context). Each rewrite keeps the operation; the
    interpreter runs after it, so the expected output follows."""
    def constant(t, v):
        new = P.const(t, v)
        note(new)
        return new

    if node.kind == "cmp":
        a, b = node.args
        if same(a, b):
            node.args[1] = b = constant(b.type, 1.0 if b.type.is_float else 1)
        for k in (0, 1):
            c, x = value_of(node.args[k]), node.args[1 - k]
            if c is None or node.op not in ("eq", "ne") or x.kind != "bin" or x.op not in ("and", "or"):
                continue
            masks = [m for m in (value_of(arg) for arg in x.args) if m is not None]
            if not masks:
                continue
            if x.op == "and":
                m = functools.reduce(operator.and_, masks)
                if c & ~m:
                    node.args[k] = constant(node.args[k].type, c & m)
            else:
                m = functools.reduce(operator.or_, masks)
                if m & ~c:
                    node.args[k] = constant(node.args[k].type, c | m)
        for k in (0, 1):
            core = strip_casts(node.args[k])
            if core.kind == "un" and core.op == "not" and (
                    not core.type.signed or promoted_unsigned(core)) and value_of(node.args[1 - k]) is not None:
                # g++ reports ~x of an unsigned x, or of one promoted to a
                # wider signed type, compared with a constant
                # (-Wsign-compare): x ^ all-ones is the same value.
                ones = -1 if core.type.signed else core.type.max
                core.become(P.binary("xor", core.type, core.args[0], constant(core.type, ones)))
        # A constant compared with an operand whose types' range decides the
        # result. Either side may be the constant one: both may be known to
        # the generator, and which one a compiler sees as constant depends
        # on the form.
        for k in (0, 1):
            if decided_by_range(node, k, value_of(node.args[k]), value_of):
                x = node.args[1 - k]
                t = node.args[k].type
                intervals = writable(value_intervals(x, value_of), t)
                a, b = max(intervals, key=lambda interval: interval[1] - interval[0])
                if a == b:
                    # The other side is a constant to the generator (a
                    # division by a known divisor, say), but a compiler that
                    # meets a name in it reasons from the types alone:
                    # 0 > (uint16_t) v, with v that quotient, is always false
                    # to g++ as well.
                    if not decided_by_range(node, k, value_of(node.args[k])):
                        continue
                    intervals = writable(value_intervals(x), t)
                    a, b = max(intervals, key=lambda interval: interval[1] - interval[0])
                    if a == b:
                        continue
                if b - a >= 2:
                    node.args[k] = constant(node.args[k].type, a + (b - a) // 2)
                else:
                    node.op = "eq"
                    node.args[k] = constant(node.args[k].type, a)
    elif node.kind == "bin" and node.op in ("sub", "xor", "div", "rem", "shr", "and") and not node.type.is_float and (
            same(*node.args) if node.op != "and" else any(
                x.kind == "un" and x.op == "not" and same(x.args[0], y) for x, y in (node.args, node.args[::-1]))):
        # x - x, x ^ x, x >> x, ~x & x: zeros that a compiler finds through
        # names and conditionals with equal arms, and warns of where they
        # divide or shift.
        node.args[1] = constant(node.type, 1)
    elif node.kind == "cond":
        # c ? a : (c ? b : d) is c ? a : d, which a compiler folds to.
        for arm in (1, 2):
            inner = node.args[arm]
            if inner.kind == "cond" and same(inner.args[0], node.args[0]):
                node.args[arm] = inner.args[arm]
                note(None)
    elif node.kind == "bin" and node.op in ("land", "lor") and overlapping(node, value_of, same):
        # x > 5 || x < 9: two comparisons of one integer with constants
        # that decide the whole (-Wtautological-overlap-compare): the
        # second becomes the operator's identity.
        node.args[1] = constant(cm.BOOL, 1 if node.op == "land" else 0)
    elif node.kind == "bin" and node.op == "xor":
        a, b = node.args
        if a.kind == "const" and a.value in (2, 10) and value_of(b) is not None:
            node.args[0] = constant(a.type, a.value + 1)
    if node.kind == "bin" and node.op in ("and", "or", "xor"):
        # A constant converted to a type that changes its value, as an
        # operand of a bitwise operator: g++ narrows the operator to the
        # operand's first type and reports the changed value (-Woverflow).
        for i, arg in enumerate(node.args):
            if arg.kind == "cast" and value_of(arg) is not None and value_of(arg) != value_of(arg.args[0]):
                node.args[i] = constant(arg.type, value_of(arg))
    if node.kind == "cast" and node.type.is_bool:
        core = strip_casts(node.args[0])
        if core.kind in ("bin", "un", "cond") and not core.type.is_bool:
            source = node.args[0].type
            node.become(P.cmp("ne", node.args[0], constant(source, 0.0 if source.is_float else 0)))


def writable(intervals, t):
    """The parts of intervals that a constant of type t can name: an index's
    upper part (a negative value converted on a 64-bit host) is beyond the
    32 bits that every target's index holds."""
    inside = [(max(a, t.min), min(b, t.max)) for a, b in intervals if a <= t.max and b >= t.min]
    return inside or intervals


def promoted_unsigned(node):
    """Whether the operand of node is an unsigned value (or a bool)
    converted to node's wider type, as C's promotions widen it: the
    widening conversions below node are looked through, as g++ does."""
    operand = node.args[0]
    while operand.kind == "cast" and not operand.args[0].type.is_float and (
            operand.args[0].type.bits < operand.type.bits):
        operand = operand.args[0]
    source = operand.type
    return source.is_bool or source.is_int and not source.signed and source.bits < node.type.bits


def partly_constant_value(node, args, values=None):
    """The value of an operation that a compiler folds although an operand is
    not constant: x * 0, x & 0, 0 << x, a conditional whose condition is
    constant, && and || decided by their first operand; or None."""
    if node.kind == "cond" and args[0] is not None:
        return args[1] if args[0] else args[2]
    if node.kind == "cond" and args[1] is not None and args[1] == args[2]:
        return args[1]
    if node.kind != "bin" or node.type.is_float:
        return None
    a, b = args
    if node.op == "land" and a == 0 or node.op == "lor" and a is not None and a != 0:
        return int(bool(a))
    if node.op in ("mul", "and") and (a == 0 or b == 0):
        return 0
    ones = -1 if node.type.signed else node.type.max
    if node.op == "or" and ones in (a, b) and not node.type.width_varies:
        return ones
    if node.op in ("and", "or") and values is not None and not node.type.width_varies:
        # x & C and x | C decided by the bits x may have, as a compiler
        # folds them: (y & 5) & 2 is 0, INT_MAX | (y & 5) is INT_MAX.
        bits = [nonzero_bits(arg, values) for arg in node.args]
        if node.op == "and" and bits[0] & bits[1] == 0:
            return 0
        for k in (0, 1):
            if node.op == "or" and args[k] is not None and bits[1 - k] & ~bits[k] == 0:
                return args[k]
    if node.op in ("shl", "shr", "div", "rem") and a == 0 or node.op == "rem" and b in (1, -1):
        return 0
    if node.op == "shr" and node.type.signed and a == -1:
        # An arithmetic shift keeps -1 whatever the count: -1 >> x & 31
        # folds to 31.
        return -1
    if node.op == "div" and b:
        bounds = value_range(node.args[0], values)
        if bounds is not None and max(-bounds[0], bounds[1]) < abs(b):
            return 0
    return None


def partly_constant_problem(node, value_of):
    """What a compiler reports of an operation with one constant operand
    whatever the other is: a shift by a constant out of range, a division
    by a constant zero, a signed left shift of a negative constant; or None."""
    if node.kind != "bin" or node.type.is_float:
        return None
    t = node.type
    a, b = (value_of(arg) for arg in node.args)
    if node.op in ("shl", "shr") and b is not None and not 0 <= b < t.bits:
        return "shift amount out of range"
    if node.op in ("div", "rem") and b == 0:
        return "integer division by zero"
    if node.op == "shl" and t.signed and a is not None and a < 0:
        return "signed left shift out of range"
    return None


def settle(node, message):
    """The repair of an operation on constants: as repair, but a constant
    divisor or converted value is replaced outright."""
    t = node.type
    if node.kind == "bin" and node.op in ("div", "rem") and message != cm.WIDTH_MESSAGE:
        node.args[1] = P.const(t, 1.0 if t.is_float else 7)
    elif node.kind == "cast" and message != cm.WIDTH_MESSAGE:
        source = node.args[0].type
        node.args[0] = P.const(source, 0.0 if source.is_float else 0)
    else:
        repair(P.UB(node, message, None))


def initialise_reads_before_writes(prog):
    """Gives an initial value to each scalar variable that some path reads
    before it assigns it, also where the program never takes that path: C
    compilers follow every path (-Wuninitialized, -Wmaybe-uninitialized,
    clang's -Wsometimes-uninitialized). A path that runs and reads such a
    variable gets its value from the interpreter's repair as before; on the
    others the value is never read."""
    def reads(item, assigned):
        if isinstance(item, P.Node):
            for arg in item.args:
                reads(arg, assigned)
            if item.kind == "loadvar" and item.var in pending and item.var not in assigned:
                pending.pop(item.var).init = 1.0 if item.var.type.is_float else 1
        elif isinstance(item, (list, tuple)):
            for element in item:
                reads(element, assigned)

    def walk(stmts, assigned):
        """The variables assigned on every path through stmts."""
        assigned = set(assigned)
        for stmt in stmts:
            if isinstance(stmt, P.DeclVar):
                assigned.discard(stmt.var)
                if stmt.init is None and stmt.var.size is None:
                    pending[stmt.var] = stmt
                else:
                    assigned.add(stmt.var)
            elif isinstance(stmt, P.Assign):
                reads(stmt.expr, assigned)
                if stmt.target[0] == "elem":
                    reads(stmt.target[2], assigned)
                elif stmt.target[0] == "var":
                    assigned.add(stmt.target[1])
            elif isinstance(stmt, P.If):
                reads(stmt.cond, assigned)
                assigned = walk(stmt.then, assigned) & walk(stmt.orelse or [], assigned)
            elif isinstance(stmt, P.For):
                reads([stmt.lower, stmt.upper, stmt.step], assigned)
                walk(stmt.body, assigned)
            elif isinstance(stmt, P.Do):
                assigned = walk(stmt.body, assigned)
            elif isinstance(stmt, P.Switch):
                reads(stmt.expr, assigned)
                paths = [walk(body, assigned) for _, body in stmt.cases] + [walk(stmt.default, assigned)]
                assigned = set.intersection(*paths)
            elif isinstance(stmt, P.Let):
                reads(stmt.expr, assigned)
            elif isinstance(stmt, P.CallStmt):
                reads(stmt.args, assigned)
            elif isinstance(stmt, (P.Print,)):
                reads(stmt.expr, assigned)
            elif isinstance(stmt, P.Return):
                reads(stmt.exprs, assigned)
        return assigned

    pending = {}
    for f in prog.functions:
        if f.blocks is None:
            walk(f.body, set())
            continue
        # The entry block runs first; what each other block may read is
        # taken as assigned only if the entry assigned it.
        entry = walk(f.blocks[0].stmts, set())
        reads(_terms(f.blocks[0]), entry)
        for block in f.blocks[1:]:
            after = walk(block.stmts, entry)
            reads(_terms(block), after)


def _terms(block):
    """The expressions of a block's terminator."""
    term = block.term
    if isinstance(term, P.Br):
        return list(term.args)
    if isinstance(term, P.CondBr):
        return [term.cond] + list(term.true_args) + list(term.false_args)
    if isinstance(term, P.Return):
        return list(term.exprs)
    return []


def generate_program(seed, number, options=None):
    """Program `number` of the batch `seed`, with the lines it prints."""
    options = options or Options()
    for attempt in range(50):
        rng = random.Random(f"vexil-programs:{seed}:{number}:{attempt}")
        prog = Generator(rng, f"p{number}", options).generate()
        initialise_reads_before_writes(prog)
        settle_constants(prog)
        for _ in range(MAX_REPAIRS):
            try:
                output = P.Interpreter(prog, MAX_STEPS).run()
                # The repairs write new comparisons and operations on
                # constants: settled and quieted like the first ones, and
                # run again if that changed anything.
                if not settle_constants(prog):
                    return prog, output
            except P.UB as error:
                repair(error)
            except P.Uninitialised as error:
                error.decl.init = Generator(rng, "", options).const_value(error.decl.var.type)
            except P.TooLong:
                break
    raise RuntimeError(f"no program {number} for seed {seed}")
