"""Writes a generated program as IR text, in one of two shapes of the same
computation:

- "statements": every operation is a statement of its own;
- "expressions": the operations of each expression tree are folded into
  emitc.expression operations, some trees cut into several expressions at
  random points (an expression whose user is another expression, or that is
  marked do_not_inline, is then printed as a statement of its own).

Inside an emitc.expression a constant is written where it is used, and the
translator must keep its IR type there (a bare C literal is an int, a long or
a double, and 18446744073709551615 has no type in C). Half of those constants
also get a cast of their own in the IR, so both texts are run.
"""

import math

import c_model as cm
import program as P
import source_names

IR_OPS = {
    "add": "emitc.add", "sub": "emitc.sub", "mul": "emitc.mul", "div": "emitc.div", "rem": "emitc.rem",
    "and": "emitc.bitwise_and", "or": "emitc.bitwise_or", "xor": "emitc.bitwise_xor",
    "shl": "emitc.bitwise_left_shift", "shr": "emitc.bitwise_right_shift",
    "land": "emitc.logical_and", "lor": "emitc.logical_or",
}
UNARY_OPS = {"plus": "emitc.unary_plus", "minus": "emitc.unary_minus", "not": "emitc.bitwise_not",
             "lnot": "emitc.logical_not"}
PREDICATE_NUMBERS = {p: i for i, p in enumerate(cm.PREDICATES)}
# Types whose constants are C literals of the same type.
UNCAST_LITERAL_TYPES = {cm.I32, cm.SI32, cm.F32, cm.F64, cm.BOOL}
STRING_TYPE = '!emitc.ptr<!emitc.opaque<"const char">>'


def float_text(v):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return repr(v)


def element_text(t, v):
    if t.is_bool:
        return "true" if v else "false"
    if t.is_float:
        return float_text(v)
    return str(v)


def attr_text(t, v):
    if t.is_bool:
        return element_text(t, v)
    return f"{element_text(t, v)} : {t.ir}"


def dense_text(t, values, shape):
    def nested(values, shape):
        if len(shape) == 1:
            return "[" + ", ".join(element_text(t, v) for v in values) + "]"
        step = len(values) // shape[0]
        return "[" + ", ".join(nested(values[i:i + step], shape[1:]) for i in range(0, len(values), step)) + "]"
    return f"dense<{nested(values, shape)}> : tensor<{'x'.join(map(str, shape))}x{t.ir}>"


def lvalue_type(t):
    return f"!emitc.lvalue<{t.ir}>"


def array_type(t, shape):
    return f"!emitc.array<{'x'.join(map(str, shape))}x{t.ir}>"


def storage_type(holder):
    return lvalue_type(holder.type) if holder.size is None else array_type(holder.type, holder.shape)


def function_type(f):
    params = ", ".join(p.type.ir for p in f.params)
    if len(f.results) == 1:
        results = f.results[0].ir
    else:
        results = "(" + ", ".join(t.ir for t in f.results) + ")"
    return f"({params}) -> {results}"


class FunctionWriter:
    def __init__(self, fold, rng, namer=None):
        self.fold = fold
        self.rng = rng
        self.namer = namer  # a source_names.SourceNamer in the naming mode
        self.lines = []
        self.depth = 1
        self.count = 0
        self.names = {}  # Value, Var or Block -> its name in the text

    def fresh(self):
        self.count += 1
        if self.namer:
            return self.namer.value_name()
        return f"%v{self.count}"

    def line(self, text):
        self.lines.append("  " * self.depth + text)

    def name_of(self, value):
        if value not in self.names:
            self.names[value] = self.fresh()
        return self.names[value]

    # One operation per statement
    def expr(self, node):
        if node.kind == "ref":
            return self.name_of(node.ref)
        if self.fold and node.kind != "const":
            return self.folded(node)
        return self.emit_node(node, self.operand_outside, self.line)

    def emit_node(self, node, operand, line, in_expression=False):
        """Writes the operation of node with line, its operands through
        operand, and returns its result's name."""
        kind, t = node.kind, node.type
        if kind == "const":
            name = self.fresh()
            line(f"{name} = emitc.constant {{value = {attr_text(t, node.value)}}} : {t.ir}")
            if in_expression and t not in UNCAST_LITERAL_TYPES and self.rng.random() < 0.5:
                cast_name = self.fresh()
                line(f"{cast_name} = emitc.cast({name}) : {t.ir}")
                return cast_name
            return name
        if kind == "loadvar":
            name = self.fresh()
            line(f"{name} = emitc.load({operand(node.var)}) : {t.ir}")
            return name
        if kind == "loadglobal":
            g = self.fresh()
            line(f"{g} = emitc.get_global {{name = @{node.var.name}}} : {lvalue_type(t)}")
            name = self.fresh()
            line(f"{name} = emitc.load({g}) : {t.ir}")
            return name
        if kind == "loadelem":
            element = self.subscript(node.var, node.args, operand, line)
            name = self.fresh()
            line(f"{name} = emitc.load({element}) : {t.ir}")
            return name
        names = [operand(arg) for arg in node.args]
        result = self.fresh()
        if kind == "bin":
            line(f"{result} = {IR_OPS[node.op]}({names[0]}, {names[1]}) : {t.ir}")
        elif kind == "un":
            line(f"{result} = {UNARY_OPS[node.op]}({names[0]}) : {t.ir}")
        elif kind == "cmp":
            predicate = PREDICATE_NUMBERS[node.op] if self.rng.random() < 0.5 else f'"{node.op}"'
            line(f"{result} = emitc.cmp({names[0]}, {names[1]}) {{predicate = {predicate}}} : i1")
        elif kind == "cond":
            line(f"{result} = emitc.conditional({', '.join(names)}) : {t.ir}")
        elif kind == "cast":
            line(f"{result} = emitc.cast({names[0]}) : {t.ir}")
        elif kind == "call":
            line(f"{result} = emitc.call({', '.join(names)}) {{callee = @{node.func.name}}} : {t.ir}")
        else:
            raise ValueError(kind)
        return result

    def subscript(self, holder, indices, operand, line):
        if isinstance(holder, P.Global):
            array = self.fresh()
            line(f"{array} = emitc.get_global {{name = @{holder.name}}} : {array_type(holder.type, holder.shape)}")
        else:
            array = operand(holder)
        names = [operand(index) for index in indices]
        element = self.fresh()
        line(f"{element} = emitc.subscript({', '.join([array] + names)}) : {lvalue_type(holder.type)}")
        return element

    # Folded into emitc.expression operations
    def folded(self, root):
        operands = []  # (outer name, argument name, type text)
        argument_of = {}
        body = []

        def body_line(text):
            body.append(text)

        def outer(name, type_text):
            if name not in argument_of:
                argument_of[name] = self.fresh()
                operands.append((name, argument_of[name], type_text))
            return argument_of[name]

        def operand(item):
            if isinstance(item, P.Var):
                return outer(self.name_of(item), storage_type(item))
            node = item
            if node.kind == "ref":
                return outer(self.name_of(node.ref), node.type.ir)
            if node is not root and node.kind not in ("const",) and self.rng.random() < 0.12:
                return outer(self.folded(node), node.type.ir)  # a cut: an expression of its own, written first
            return self.emit_node(node, operand, body_line, in_expression=True)

        yielded = self.emit_node(root, operand, body_line, in_expression=True)
        result = self.fresh()
        attrs = " {do_not_inline}" if self.rng.random() < 0.05 else ""
        outer_names = ", ".join(o[0] for o in operands)
        self.line(f"{result} = emitc.expression({outer_names}){attrs} ({{")
        if operands:
            self.line("^bb0(" + ", ".join(f"{a}: {t}" for _, a, t in operands) + "):")
        for text in body:
            self.line("  " + text)
        self.line(f"  emitc.yield({yielded})")
        self.line(f"}}) : {root.type.ir}")
        return result

    # Statements
    def stmts(self, stmts):
        for stmt in stmts:
            self.stmt(stmt)

    def region(self, stmts, head=None):
        self.depth += 1
        if head:
            self.lines.append("  " * (self.depth - 1) + head)
        self.stmts(stmts)
        self.line("emitc.yield")
        self.depth -= 1

    def stmt(self, stmt):
        if isinstance(stmt, P.Let):
            self.names[stmt.value] = self.expr(stmt.expr)
        elif isinstance(stmt, P.DeclVar):
            var = stmt.var
            if stmt.init is None:
                value = '#emitc.opaque<"">'
            elif var.size is not None:
                value = dense_text(var.type, stmt.init, var.shape)
            else:
                value = attr_text(var.type, stmt.init)
            self.line(f"{self.name_of(var)} = emitc.variable {{value = {value}}} : {storage_type(var)}")
        elif isinstance(stmt, P.Assign):
            kind = stmt.target[0]
            holder = stmt.target[1]
            if kind == "elem":
                target = self.subscript(holder, stmt.target[2], self.operand_outside, self.line)
            elif kind == "global":
                target = self.fresh()
                self.line(f"{target} = emitc.get_global {{name = @{holder.name}}} : {lvalue_type(holder.type)}")
            else:
                target = self.name_of(holder)
            value = self.expr(stmt.expr)
            self.line(f"emitc.assign({target}, {value})")
        elif isinstance(stmt, P.If):
            c = self.expr(stmt.cond)
            self.line(f"emitc.if({c}) ({{")
            self.region(stmt.then)
            if stmt.orelse is None:
                self.line("}, {})")
            else:
                self.line("}, {")
                self.region(stmt.orelse)
                self.line("})")
        elif isinstance(stmt, P.For):
            bounds = [self.expr(e) for e in (stmt.lower, stmt.upper, stmt.step)]
            self.line(f"emitc.for({', '.join(bounds)}) ({{")
            self.region(stmt.body, f"^bb0({self.name_of(stmt.iv)}: {stmt.iv.type.ir}):")
            self.line("})")
        elif isinstance(stmt, P.Do):
            self.line("emitc.do ({")
            self.depth += 1
            self.stmts(stmt.body)
            self.depth -= 1
            self.line("}, {")
            counter, loaded, limit, test, result = (self.fresh() for _ in range(5))
            self.depth += 1
            self.line(f"{result} = emitc.expression({self.name_of(stmt.counter)}) ({{")
            self.line(f"^bb0({counter}: {lvalue_type(cm.I32)}):")
            self.line(f"  {loaded} = emitc.load({counter}) : i32")
            self.line(f"  {limit} = emitc.constant {{value = {stmt.limit} : i32}} : i32")
            self.line(f"  {test} = emitc.cmp({loaded}, {limit}) {{predicate = 2}} : i1")
            self.line(f"  emitc.yield({test})")
            self.line("}) : i1")
            self.line(f"emitc.yield({result})")
            self.depth -= 1
            self.line("})")
        elif isinstance(stmt, P.Switch):
            value = self.expr(stmt.expr)
            cases = ", ".join(str(c) for c, _ in stmt.cases)
            self.line(f"emitc.switch({value}) {{cases = [{cases}]}} ({{")
            self.region(stmt.default)
            for _, body in stmt.cases:
                self.line("}, {")
                self.region(body)
            self.line("})")
        elif isinstance(stmt, P.CallStmt):
            self.call(stmt.results, stmt.func, [self.expr(a) for a in stmt.args])
        elif isinstance(stmt, P.Print):
            self.print(stmt.expr)
        elif isinstance(stmt, P.Return):
            self.ret([self.expr(e) for e in stmt.exprs])
        else:
            raise ValueError(stmt)

    def operand_outside(self, item):
        if isinstance(item, P.Var):
            return self.name_of(item)
        return self.expr(item)

    def call(self, results, func, args):
        names = [self.name_of(v) for v in results]
        prefix = ", ".join(names) + " = " if names else ""
        suffix = " : " + ", ".join(t.ir for t in func.results) if names else ""
        op = "emitc.call" if func.kind == "emitc" else "func.call"
        self.line(f"{prefix}{op}({', '.join(args)}) {{callee = @{func.name}}}{suffix}")

    def literal(self, text):
        name = self.fresh()
        escaped = text.replace("\\", "\\\\").replace('"', '\\"')
        self.line(f'{name} = emitc.literal {{value = "{escaped}"}} : {STRING_TYPE}')
        return name

    def print(self, node):
        value = self.expr(node)
        t = node.type
        if not t.is_float:
            fmt = self.literal('"%" PRIu64 "\\n"' if t is cm.UI64 else '"%" PRId64 "\\n"')
            self.line(f'emitc.call_opaque({fmt}, {value}) {{callee = "printf"}}')
            return
        # The sign printed for a NaN is not portable, and that of a zero not
        # reliable (GCC 12 folds 0.0 - (double) i into -(double) i, which is
        # -0.0 for i = 0): NaNs print as "nan", zeros as "0".
        is_nan = self.fresh()
        self.line(f"{is_nan} = emitc.cmp({value}, {value}) {{predicate = 1}} : i1")
        self.line(f"emitc.if({is_nan}) ({{")
        self.depth += 1
        self.print_text("nan")
        self.line("emitc.yield")
        self.depth -= 1
        self.line("}, {")
        self.depth += 1
        zero, is_zero = self.fresh(), self.fresh()
        self.line(f"{zero} = emitc.constant {{value = 0.0 : f64}} : f64")
        self.line(f"{is_zero} = emitc.cmp({value}, {zero}) {{predicate = 0}} : i1")
        self.line(f"emitc.if({is_zero}) ({{")
        self.depth += 1
        self.print_text("0")
        self.line("emitc.yield")
        self.depth -= 1
        self.line("}, {")
        self.depth += 1
        fmt = self.literal('"%.17g\\n"')
        self.line(f'emitc.call_opaque({fmt}, {value}) {{callee = "printf"}}')
        self.line("emitc.yield")
        self.depth -= 1
        self.line("})")
        self.line("emitc.yield")
        self.depth -= 1
        self.line("})")

    def print_text(self, text):
        fmt = self.literal(f'"{text}\\n"')
        self.line(f'emitc.call_opaque({fmt}) {{callee = "printf"}}')

    def ret(self, names):
        raise NotImplementedError  # set per function kind

    def terminator(self, term):
        if isinstance(term, P.Return):
            self.ret([self.expr(e) for e in term.exprs])
        elif isinstance(term, P.Br):
            args = [self.expr(e) for e in term.args]
            self.line(f"cf.br [{self.successor(term.dest, args)}]")
        else:
            c = self.expr(term.cond)
            true_args = [self.expr(e) for e in term.true_args]
            false_args = [self.expr(e) for e in term.false_args]
            self.line(f"cf.cond_br({c}) [{self.successor(term.true_dest, true_args)}, "
                      f"{self.successor(term.false_dest, false_args)}]")

    def successor(self, block, args):
        label = self.block_label(block)
        return f"{label}({', '.join(args)})" if args else label

    def block_label(self, block):
        if block not in self.names:
            if self.namer:
                self.names[block] = self.namer.block_name()
            else:
                self.names[block] = f"^bb{len([k for k in self.names if isinstance(k, P.Block)])}"
        return self.names[block]


def write_function(f, fold, rng, namer=None):
    w = FunctionWriter(fold, rng, namer)
    if f.kind == "emitc":
        def ret(names):
            w.line(f"emitc.return({names[0]})" if names else "emitc.return")
    else:
        def ret(names):
            w.line(f"func.return({', '.join(names)})" if names else "func.return")
    w.ret = ret
    op = "emitc.func" if f.kind == "emitc" else "func.func"
    specifiers = ', specifiers = ["static"]' if f.static else ""
    head = f'{op} {{sym_name = "{f.name}", function_type = {function_type(f)}{specifiers}}} ({{'
    params = ", ".join(f"{w.name_of(p)}: {p.type.ir}" for p in f.params)
    if f.blocks is None:
        if params:
            w.lines.append(f"^bb0({params}):")
        w.stmts(f.body)
    else:
        for block in f.blocks:
            w.block_label(block)
        for index, block in enumerate(f.blocks):
            args = ", ".join(f"{w.name_of(a)}: {a.type.ir}" for a in block.args)
            w.lines.append(f"{w.block_label(block)}({args}):" if args else f"{w.block_label(block)}:")
            w.stmts(block.stmts)
            w.terminator(block.term)
    return [head] + ["  " + line for line in w.lines] + ["})"]


def write_program(prog, fold, rng, name_rng=None):
    """The program as one module, in the shape fold selects. With name_rng,
    values and blocks get names from source_names (the naming mode)."""
    lines = ["module {",
             '  emitc.include {include = "stdio.h", is_standard_include}',
             '  emitc.include {include = "inttypes.h", is_standard_include}']
    for g in prog.globals:
        if g.size is None:
            init = attr_text(g.type, g.init)
            type_text = g.type.ir
        else:
            init = dense_text(g.type, g.init, g.shape)
            type_text = array_type(g.type, g.shape)
        flags = (", const_specifier" if g.const else "") + (", static_specifier" if g.static else "")
        lines.append(f'  emitc.global {{sym_name = "{g.name}", type = {type_text}, initial_value = {init}{flags}}}')
    program_names = [f.name for f in prog.functions] + [g.name for g in prog.globals]
    for f in prog.functions:
        namer = source_names.SourceNamer(name_rng, program_names) if name_rng else None
        lines.extend("  " + line for line in write_function(f, fold, rng, namer))
    lines.append("}")
    return "\n".join(lines) + "\n"
