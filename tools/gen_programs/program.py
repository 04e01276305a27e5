"""The generated programs: their tree form, and an interpreter that gives the
output a correct translation must print.

Expressions are trees of Node; statements are small classes. The same tree is
written out in every form (one operation per statement, or folded into
emitc.expression operations), so the interpreter runs once per program.

The interpreter evaluates every operand of every node, also the arms of a
conditional and the right operand of && and ||: that is what the form with
one operation per statement does, and a superset of what a folded form does,
so a program it runs without undefined behaviour is defined in every form.
"""

import c_model as cm


class Value:
    """An SSA value: a parameter, a block or loop argument, a call result or
    the result of a Let."""

    def __init__(self, type_):
        self.type = type_


def _count(shape):
    count = 1
    for extent in shape:
        count *= extent
    return count


def flat_index(shape, indices):
    flat = 0
    for extent, index in zip(shape, indices):
        flat = flat * extent + index
    return flat


class Var:
    """A local variable (emitc.variable): a scalar, or an array of `shape`
    (held flat, in row-major order, `size` elements)."""

    def __init__(self, type_, shape=None):
        self.type = type_
        self.shape = shape
        self.size = _count(shape) if shape else None


class Global:
    def __init__(self, name, type_, init, shape=None, const=False, static=False):
        self.name = name
        self.type = type_
        self.init = init  # a value, or the flat list of elements of an array
        self.shape = shape
        self.size = _count(shape) if shape else None
        self.const = const
        self.static = static
        self.hidden = False  # not for the generator to pick: the checksum


class Node:
    """One node of an expression tree. kind is one of const, ref, loadvar,
    loadglobal, loadelem, bin, un, cmp, cond, cast, call; args holds the
    operand nodes."""

    def __init__(self, kind, type_, args=(), **fields):
        self.kind = kind
        self.type = type_
        self.args = list(args)
        self.value = fields.get("value")  # const
        self.ref = fields.get("ref")  # ref: a Value
        self.var = fields.get("var")  # loadvar, loadelem: a Var or a Global
        self.op = fields.get("op")  # bin, un: operator name; cmp: predicate
        self.func = fields.get("func")  # call

    def become(self, other):
        """Turns this node into other in place, so that every holder of the
        node sees the rewritten tree."""
        self.__dict__.clear()
        self.__dict__.update(other.__dict__)

    def copy(self):
        node = Node(self.kind, self.type)
        node.__dict__.update(self.__dict__)
        node.args = list(self.args)
        return node


def const(t, v):
    return Node("const", t, value=v)


def ref(value):
    return Node("ref", value.type, ref=value)


def cast(t, node):
    return Node("cast", t, [node])


def binary(op, t, a, b):
    return Node("bin", t, [a, b], op=op)


def cmp(predicate, a, b):
    return Node("cmp", cm.BOOL, [a, b], op=predicate)


def cond(c, a, b):
    return Node("cond", a.type, [c, a, b])


# Statements ----------------------------------------------------------------

class Let:
    def __init__(self, value, expr):
        self.value, self.expr = value, expr


class DeclVar:
    def __init__(self, var, init):
        self.var, self.init = var, init  # init None: no initialiser


class Assign:
    """target: ("var", Var), ("global", Global) or ("elem", Var or Global, [index Node])."""

    def __init__(self, target, expr):
        self.target, self.expr = target, expr


class If:
    def __init__(self, cond, then, orelse):
        self.cond, self.then, self.orelse = cond, then, orelse  # orelse None: no else region


class For:
    def __init__(self, iv, lower, upper, step, body):
        self.iv, self.lower, self.upper, self.step, self.body = iv, lower, upper, step, body


class Do:
    """do { body } while (counter < limit); the body ends by incrementing the counter."""

    def __init__(self, counter, limit, body):
        self.counter, self.limit, self.body = counter, limit, body


class Switch:
    def __init__(self, expr, cases, default):
        self.expr, self.cases, self.default = expr, cases, default  # cases: [(int, [stmt])]


class CallStmt:
    def __init__(self, results, func, args):
        self.results, self.func, self.args = results, func, args


class Print:
    def __init__(self, expr):
        self.expr = expr  # of type i64, ui64 or f64


class Return:
    def __init__(self, exprs):
        self.exprs = exprs


class Br:
    def __init__(self, dest, args):
        self.dest, self.args = dest, args


class CondBr:
    def __init__(self, cond, true_dest, true_args, false_dest, false_args):
        self.cond = cond
        self.true_dest, self.true_args = true_dest, true_args
        self.false_dest, self.false_args = false_dest, false_args


class Block:
    def __init__(self, args):
        self.args = args  # [Value]
        self.stmts = []
        self.term = None  # Br, CondBr or Return


class Function:
    def __init__(self, name, kind, params, results, pure):
        self.name = name
        self.kind = kind  # "emitc" (emitc.func) or "func" (func.func)
        self.params = params  # [Value]
        self.results = results  # [ScalarType]
        self.pure = pure  # writes no global and prints nothing: callable inside expressions
        self.body = []  # the statements of a function of one block
        self.blocks = None  # [Block] for a function of several blocks; blocks[0].args = params
        self.static = False


class Program:
    def __init__(self, prefix):
        self.prefix = prefix
        self.globals = []
        self.functions = []  # the last one is the program's entry, "<prefix>_main"

    @property
    def has_blocks(self):
        return any(f.blocks is not None for f in self.functions)


# Interpreter ---------------------------------------------------------------

class UB(Exception):
    """Undefined behaviour at a node, with the statement list and position
    where a value can be computed before it."""

    def __init__(self, node, message, where):
        super().__init__(message)
        self.node, self.message, self.where = node, message, where


class TooLong(Exception):
    pass


class Uninitialised(Exception):
    def __init__(self, decl):
        super().__init__("read of an uninitialised variable")
        self.decl = decl


class _Return(Exception):
    def __init__(self, values):
        self.values = values


_UNSET = object()


class Interpreter:
    def __init__(self, program, budget):
        self.program = program
        self.budget = budget
        self.steps = 0
        self.output = []
        self.globals = {g: (list(g.init) if g.size is not None else g.init) for g in program.globals}
        self.where = []  # stack of (statement list, index) being executed

    def run(self):
        self.call(self.program.functions[-1], [])
        return self.output

    def tick(self):
        self.steps += 1
        if self.steps > self.budget:
            raise TooLong()

    # Expressions
    def eval(self, node, env):
        self.tick()
        kind = node.kind
        if kind == "const":
            return node.value
        if kind == "ref":
            return env.values[node.ref]
        values = [self.eval(arg, env) for arg in node.args]
        try:
            return self.apply(node, values, env)
        except cm.UndefinedBehaviour as error:
            raise UB(node, str(error), self.where[-1]) from None

    def apply(self, node, values, env):
        kind = node.kind
        if kind == "loadvar":
            value = env.vars[node.var]
            if value is _UNSET:
                raise Uninitialised(env.decls[node.var])
            return value
        if kind == "loadglobal":
            return self.globals[node.var]
        if kind == "loadelem":
            storage = self.globals[node.var] if isinstance(node.var, Global) else env.vars[node.var]
            element = storage[flat_index(node.var.shape, values)]
            if element is _UNSET:
                raise Uninitialised(env.decls[node.var])
            return element
        if kind == "bin":
            a, b = values
            if node.op == "land":
                return int(bool(a) and bool(b))
            if node.op == "lor":
                return int(bool(a) or bool(b))
            return cm.binary(node.op, node.type, a, b)
        if kind == "un":
            return cm.unary(node.op, node.type, values[0])
        if kind == "cmp":
            return cm.compare(node.op, values[0], values[1])
        if kind == "cond":
            return values[1] if values[0] else values[2]
        if kind == "cast":
            return cm.convert(node.type, values[0], node.args[0].type)
        if kind == "call":
            return self.call(node.func, values)[0]
        raise ValueError(kind)

    # Statements
    def call(self, func, args):
        self.tick()
        env = _Frame()
        if func.blocks is None:
            for param, arg in zip(func.params, args):
                env.values[param] = arg
            try:
                self.exec_list(func.body, env)
            except _Return as ret:
                return ret.values
            return []
        block = func.blocks[0]
        incoming = args
        while True:
            self.tick()
            for arg, value in zip(block.args, incoming):
                env.values[arg] = value  # all at once: the arguments of a block are set in parallel
            self.exec_list(block.stmts, env)
            term = block.term
            self.where.append((block.stmts, len(block.stmts)))
            try:
                if isinstance(term, Return):
                    return [self.eval(e, env) for e in term.exprs]
                if isinstance(term, Br):
                    incoming = [self.eval(e, env) for e in term.args]
                    block = term.dest
                else:
                    c = self.eval(term.cond, env)
                    true_args = [self.eval(e, env) for e in term.true_args]
                    false_args = [self.eval(e, env) for e in term.false_args]
                    block, incoming = (term.true_dest, true_args) if c else (term.false_dest, false_args)
            finally:
                self.where.pop()

    def exec_list(self, stmts, env):
        for index, stmt in enumerate(stmts):
            self.where.append((stmts, index))
            try:
                self.exec(stmt, env)
            finally:
                self.where.pop()

    def exec(self, stmt, env):
        self.tick()
        if isinstance(stmt, Let):
            env.values[stmt.value] = self.eval(stmt.expr, env)
        elif isinstance(stmt, DeclVar):
            env.decls[stmt.var] = stmt
            if stmt.init is None:
                env.vars[stmt.var] = _UNSET if stmt.var.size is None else [_UNSET] * stmt.var.size
            else:
                env.vars[stmt.var] = list(stmt.init) if stmt.var.size is not None else stmt.init
        elif isinstance(stmt, Assign):
            kind = stmt.target[0]
            indices = [self.eval(i, env) for i in stmt.target[2]] if kind == "elem" else None
            value = self.eval(stmt.expr, env)
            if kind == "var":
                env.vars[stmt.target[1]] = value
            elif kind == "global":
                self.globals[stmt.target[1]] = value
            else:
                holder = stmt.target[1]
                storage = self.globals[holder] if isinstance(holder, Global) else env.vars[holder]
                storage[flat_index(holder.shape, indices)] = value
        elif isinstance(stmt, If):
            if self.eval(stmt.cond, env):
                self.exec_list(stmt.then, env)
            elif stmt.orelse is not None:
                self.exec_list(stmt.orelse, env)
        elif isinstance(stmt, For):
            lower = self.eval(stmt.lower, env)
            upper = self.eval(stmt.upper, env)
            step = self.eval(stmt.step, env)
            i = lower
            while i < upper:
                env.values[stmt.iv] = i
                self.exec_list(stmt.body, env)
                i = cm.wrap(stmt.iv.type, i + step)
        elif isinstance(stmt, Do):
            while True:
                self.exec_list(stmt.body, env)
                if not env.vars[stmt.counter] < stmt.limit:
                    break
        elif isinstance(stmt, Switch):
            value = self.eval(stmt.expr, env)
            for case, body in stmt.cases:
                if case == value:
                    self.exec_list(body, env)
                    break
            else:
                self.exec_list(stmt.default, env)
        elif isinstance(stmt, CallStmt):
            args = [self.eval(a, env) for a in stmt.args]
            results = self.call(stmt.func, args)
            for value, result in zip(stmt.results, results):
                env.values[value] = result
        elif isinstance(stmt, Print):
            self.output.append(cm.format_printed(stmt.expr.type, self.eval(stmt.expr, env)))
        elif isinstance(stmt, Return):
            raise _Return([self.eval(e, env) for e in stmt.exprs])
        else:
            raise ValueError(stmt)


class _Frame:
    def __init__(self):
        self.values = {}
        self.vars = {}
        self.decls = {}
