#!/usr/bin/env python3
"""Places every kind of operation at every level the verifier may accept it
and compiles what the translator writes there.

Levels: directly in a module, in a selected file, in a class, in a function
body (also with --declare-variables-at-top), in an if, a for, a switch and a
do body, in a class local to a function, and, for what C has too, a module
and a function body built as C11. Each placement must either be rejected
with a diagnostic (by the verifier or the translator) or translate to text
that every compiler of the features file takes with -Wall -Wextra
(-Wpedantic as C) and no warning but those of values the snippet leaves
unused.

    placements.py --tool vexil-translate --features FILE
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compilers  # noqa: E402

CXX_PRELUDE = """#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <stdbool.h>
#include <sys/types.h>
#include <tuple>
struct S { int x; int m() { return x; } S *next; };
"""
C_PRELUDE = """#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <stdbool.h>
#include <sys/types.h>
"""
# What the snippets leave unused is theirs, not the translator's.
UNUSED_WARNINGS = {"-Wunused-variable", "-Wunused-but-set-variable", "-Wunused-function", "-Wunused-parameter",
                   "-Wunused-const-variable", "-Wunused-private-field", "-Wunused-value"}
S = '!emitc.opaque<"S">'
SNIPPETS = {
 "constant": ['%a = emitc.constant {value = 7 : i32} : i32'],
 "constant_index_neg": ['%a = emitc.constant {value = -1 : index} : index'],
 "constant_i64_min": ['%a = emitc.constant {value = -9223372036854775808 : i64} : i64'],
 "variable": ['%a = emitc.variable {value = 7 : i32} : !emitc.lvalue<i32>'],
 "variable_noinit": ['%a = emitc.variable {value = #emitc.opaque<"">} : !emitc.lvalue<i32>'],
 "array_variable": ['%a = emitc.variable {value = dense<[1, 2]> : tensor<2xi32>} : !emitc.array<2xi32>'],
 "array_variable_index": ['%a = emitc.variable {value = dense<[-1, 2]> : tensor<2xindex>} : !emitc.array<2x!emitc.ptrdiff_t>'],
 "literal_add": ['%a = emitc.literal {value = "3"} : i32', '%b = emitc.add(%a, %a) : i32'],
 "binary": ['%a = emitc.constant {value = 7 : i32} : i32', '%b = emitc.mul(%a, %a) : i32'],
 "unary": ['%a = emitc.constant {value = -7 : i32} : i32', '%b = emitc.unary_minus(%a) : i32'],
 "cmp": ['%a = emitc.constant {value = 7 : i32} : i32', '%z = emitc.constant {value = 8 : i32} : i32', '%b = emitc.cmp(%a, %z) {predicate = "lt"} : i1'],
 "conditional": ['%c = emitc.constant {value = true} : i1', '%a = emitc.constant {value = 7 : i32} : i32', '%b = emitc.conditional(%c, %a, %a) : i32'],
 "cast": ['%a = emitc.constant {value = 7 : i32} : i32', '%b = emitc.cast(%a) : i64'],
 "load": ['%a = emitc.variable {value = 7 : i32} : !emitc.lvalue<i32>', '%b = emitc.load(%a) : i32'],
 "assign": ['%a = emitc.variable {value = 7 : i32} : !emitc.lvalue<i32>', '%c = emitc.constant {value = 1 : i32} : i32', 'emitc.assign(%a, %c)'],
 "address_of": ['%a = emitc.variable {value = 7 : i32} : !emitc.lvalue<i32>', '%p = emitc.address_of(%a) : !emitc.ptr<i32>'],
 "dereference": ['%a = emitc.variable {value = 7 : i32} : !emitc.lvalue<i32>', '%p = emitc.address_of(%a) : !emitc.ptr<i32>', '%d = emitc.dereference(%p) : i32'],
 "subscript": ['%a = emitc.variable {value = dense<[1, 2]> : tensor<2xi32>} : !emitc.array<2xi32>', '%i = emitc.constant {value = 1 : index} : index', '%e = emitc.subscript(%a, %i) : !emitc.lvalue<i32>', '%l = emitc.load(%e) : i32'],
 "member": [f'%s = emitc.variable {{value = #emitc.opaque<"">}} : !emitc.lvalue<{S}>', '%m = emitc.member(%s) {member = "x"} : !emitc.lvalue<i32>', '%l = emitc.load(%m) : i32'],
 "member_value": [f'%s = emitc.variable {{value = #emitc.opaque<"">}} : !emitc.lvalue<{S}>', f'%v = emitc.load(%s) : {S}', '%m = emitc.member(%v) {member = "x"} : i32'],
 "member_of_ptr": [f'%s = emitc.variable {{value = #emitc.opaque<"">}} : !emitc.lvalue<{S}>', f'%p = emitc.address_of(%s) : !emitc.ptr<{S}>', '%m = emitc.member_of_ptr(%p) {member = "x"} : !emitc.lvalue<i32>', '%l = emitc.load(%m) : i32'],
 "get_global": ['%g = emitc.get_global {name = @gv} : !emitc.lvalue<i32>', '%l = emitc.load(%g) : i32'],
 "address_const_global": ['%g = emitc.get_global {name = @gc} : !emitc.lvalue<i32>', '%p = emitc.address_of(%g) : !emitc.ptr<i32>'],
 "call_opaque": ['%a = emitc.constant {value = -7 : i32} : i32', '%r = emitc.call_opaque(%a) {callee = "abs"} : i32'],
 "call_opaque_void": ['emitc.call_opaque {callee = "helper_void"}'],
 "call_opaque_two": ['%r, %s = emitc.call_opaque {callee = "pair"} : i32, i32'],
 "call_opaque_template": ['%a = emitc.constant {value = 1 : i32} : i32', '%r = emitc.call_opaque(%a) {callee = "tmpl", template_args = [i32]} : i32'],
 "call": ['%a = emitc.constant {value = 7 : i32} : i32', '%r = emitc.call(%a) {callee = @helper} : i32'],
 "func_call": ['%a = emitc.constant {value = 7 : i32} : i32', '%r = func.call(%a) {callee = @fhelper} : i32'],
 "member_call": [f'%s = emitc.variable {{value = #emitc.opaque<"">}} : !emitc.lvalue<{S}>', '%r = emitc.member_call_opaque(%s) {callee = "m"} : i32'],
 "member_call_ptr": [f'%s = emitc.variable {{value = #emitc.opaque<"">}} : !emitc.lvalue<{S}>', '%m = emitc.member(%s) {member = "next"} : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"S">>>', '%r = emitc.member_call_opaque(%m) {callee = "m"} : i32'],
 "expression": ['%a = emitc.constant {value = 7 : i32} : i32', '%e = emitc.expression(%a) ({', '^bb0(%x: i32):', '  %s = emitc.add(%x, %x) : i32', '  emitc.yield(%s)', '}) : i32', '%v = emitc.variable {value = 0 : i32} : !emitc.lvalue<i32>', 'emitc.assign(%v, %e)'],
 "expression_const_global": ['%g = emitc.get_global {name = @gc} : !emitc.lvalue<i32>', '%e = emitc.expression(%g) ({', '^bb0(%x: !emitc.lvalue<i32>):', '  %p = emitc.address_of(%x) : !emitc.ptr<i32>', '  emitc.yield(%p)', '}) : !emitc.ptr<i32>', '%v = emitc.variable {value = #emitc.opaque<"">} : !emitc.lvalue<!emitc.ptr<i32>>', 'emitc.assign(%v, %e)'],
 "if": ['%c = emitc.constant {value = true} : i1', 'emitc.if(%c) ({', '  %a = emitc.constant {value = 1 : i32} : i32', '  emitc.yield', '}, {', '  emitc.yield', '})'],
 "for": ['%lo = emitc.constant {value = 0 : index} : index', '%hi = emitc.constant {value = 3 : index} : index', 'emitc.for(%lo, %hi, %hi) ({', '^b(%i: index):', '  %x = emitc.add(%i, %i) : index', '  emitc.yield', '})'],
 "do": ['%v = emitc.variable {value = 0 : i32} : !emitc.lvalue<i32>', 'emitc.do ({', '  %one = emitc.constant {value = 1 : i32} : i32', '  emitc.assign(%v, %one)', '}, {', '  %t = emitc.expression(%v) ({', '  ^e(%p: !emitc.lvalue<i32>):', '    %l = emitc.load(%p) : i32', '    %z = emitc.literal {value = "0"} : i32', '    %c = emitc.cmp(%l, %z) {predicate = "eq"} : i1', '    emitc.yield(%c)', '  }) : i1', '  emitc.yield(%t)', '})'],
 "switch": ['%x = emitc.constant {value = 1 : i32} : i32', 'emitc.switch(%x) {cases = [1]} ({', '  emitc.yield', '}, {', '  %a = emitc.constant {value = 1 : i32} : i32', '  emitc.yield', '})'],
 "func_def": ['emitc.func {sym_name = "inner", function_type = (i32) -> i32} ({', '^e(%q: i32):', '  emitc.return(%q)', '})'],
 "func_proto": ['emitc.func {sym_name = "inner2", function_type = (i32) -> i32} ({})'],
 "funcfunc_def": ['func.func {sym_name = "inner3", function_type = (i32) -> i32} ({', '^e(%q: i32):', '  func.return(%q)', '})'],
 "declare_func": ['emitc.declare_func {sym_name = @helper}', '%a = emitc.constant {value = 7 : i32} : i32'],
 "global": ['emitc.global {sym_name = "g1", type = i32, initial_value = 1 : i32}'],
 "global_static": ['emitc.global {sym_name = "g2", type = i32, initial_value = 1 : i32, static_specifier}'],
 "global_const": ['emitc.global {sym_name = "g3", type = i32, initial_value = 1 : i32, const_specifier}'],
 "global_extern": ['emitc.global {sym_name = "g4", type = i32, extern_specifier}'],
 "global_array": ['emitc.global {sym_name = "g5", type = !emitc.array<2x!emitc.ssize_t>, initial_value = dense<[-1, 1]> : tensor<2xindex>}'],
 "class": ['emitc.class {sym_name = "K2", class_type = "struct"} ({', '  emitc.field {sym_name = "f", type = i32, initial_value = 2 : i32}', '})'],
 "class_method": ['emitc.class {sym_name = "K3"} ({', '  emitc.field {sym_name = "f", type = i32}', '  emitc.func {sym_name = "get", function_type = () -> i32} ({', '    %f = emitc.get_field {field_name = @f} : !emitc.lvalue<i32>', '    %l = emitc.load(%f) : i32', '    emitc.return(%l)', '  })', '})'],
 "include": ['emitc.include {include = "stdint.h", is_standard_include}'],
 "verbatim": ['emitc.verbatim {value = "/* note */"}'],
 "file": ['emitc.file {id = "inner"} ({', '  %a = emitc.constant {value = 1 : i32} : i32', '})'],
}
HEAD = [
 'emitc.verbatim {value = "static int helper_void() {{ return 0; } static std::tuple<int32_t, int32_t> pair() {{ return {{1, 2}; } template <typename T> T tmpl(T x) {{ return x; }"}',
 'emitc.global {sym_name = "gv", type = i32, initial_value = 1 : i32}',
 'emitc.global {sym_name = "gc", type = i32, initial_value = 1 : i32, const_specifier}',
 'emitc.func {sym_name = "helper", function_type = (i32) -> i32} ({', '^e(%h: i32):', '  emitc.return(%h)', '})',
 'func.func {sym_name = "fhelper", function_type = (i32) -> i32} ({', '^e(%h: i32):', '  func.return(%h)', '})',
]
CHEAD = [
 'emitc.verbatim {value = "static int helper_void(void) {{ return 0; }"}',
 'emitc.global {sym_name = "gv", type = i32, initial_value = 1 : i32}',
 'emitc.global {sym_name = "gc", type = i32, initial_value = 1 : i32, const_specifier}',
 'emitc.func {sym_name = "helper", function_type = (i32) -> i32} ({', '^e(%h: i32):', '  emitc.return(%h)', '})',
 'func.func {sym_name = "fhelper", function_type = (i32) -> i32} ({', '^e(%h: i32):', '  func.return(%h)', '})',
]
CPRE = """#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <stdbool.h>
"""
# A global that C takes needs a constant initialiser: a value computed from
# other values at module level is C++ only.
COMPUTED = {"binary", "unary", "cmp", "conditional", "cast", "load", "dereference", "subscript", "get_global",
            "call_opaque", "call", "func_call"}
CXX_ONLY = {"member", "member_value", "member_of_ptr", "member_call", "member_call_ptr", "call_opaque_two", "call_opaque_template", "class", "class_method", "file"}
def indent(lines, n): return ["  " * n + l for l in lines]
def place(level, body):
    if level == "module": return HEAD + body, []
    if level == "file": return HEAD + ['emitc.file {id = "f"} ({'] + indent(body, 1) + ['})'], ["--file-id=f"]
    if level == "class": return HEAD + ['emitc.class {sym_name = "K", class_type = "struct"} ({'] + indent(body, 1) + ['})'], []
    fn = ['emitc.func {sym_name = "fn", function_type = () -> ()} ({']
    if level in ("function", "function_top"):
        return HEAD + fn + indent(body, 1) + ['  emitc.return', '})'], (["--declare-variables-at-top"] if level == "function_top" else [])
    if level in ("if", "if_top"):
        return HEAD + fn + ['  %cc = emitc.constant {value = true} : i1', '  emitc.if(%cc) ({'] + indent(body, 2) + ['    emitc.yield', '  }, {})', '  emitc.return', '})'], (["--declare-variables-at-top"] if level == "if_top" else [])
    if level in ("for_top",):
        return HEAD + fn + ['  %l0 = emitc.constant {value = 0 : index} : index', '  %l1 = emitc.constant {value = 2 : index} : index', '  emitc.for(%l0, %l1, %l1) ({', '  ^lb(%li: index):'] + indent(body, 2) + ['    emitc.yield', '  })', '  emitc.return', '})'], ["--declare-variables-at-top"]
    if level == "switch":
        return HEAD + fn + ['  %sx = emitc.constant {value = 1 : i32} : i32', '  emitc.switch(%sx) {cases = [1]} ({', '    emitc.yield', '  }, {'] + indent(body, 2) + ['    emitc.yield', '  })', '  emitc.return', '})'], []
    if level == "do_top":
        return HEAD + fn + ['  emitc.do ({'] + indent(body, 2) + ['  }, {', '    %dt = emitc.expression ({', '      %dl = emitc.literal {value = "0"} : i1', '      emitc.yield(%dl)', '    }) : i1', '    emitc.yield(%dt)', '  })', '  emitc.return', '})'], ["--declare-variables-at-top"]
    if level == "c_function":
        return CHEAD + fn + indent(body, 1) + ['  emitc.return', '})'], []
    if level == "c_module":
        return CHEAD + body, []
    if level == "local_class":
        return HEAD + fn + ['  emitc.class {sym_name = "L", class_type = "struct"} ({'] + indent(body, 2) + ['  })', '  emitc.return', '})'], []
LEVELS = ["module", "file", "class", "function", "function_top", "if", "if_top", "local_class", "for_top", "switch", "do_top", "c_function", "c_module"]


def check(tool, all_compilers, scratch, name, level):
    """None when the placement is rejected or compiles cleanly, else a report."""
    lines, args = place(level, SNIPPETS[name])
    ir = "\n".join(lines) + "\n"
    status, out, err = compilers.translate(tool, ["--vexil-to-cpp"] + args, ir)
    where = f"{name} in {level}"
    if status != 0:
        if status == 1 and "error:" in err and not out:
            return None
        return f"{where}: the translator exited {status}\n{err}\n--- the IR ---\n{ir}"
    is_c = level.startswith("c_")
    source = os.path.join(scratch, f"{name}-{level}." + ("c" if is_c else "cpp"))
    with open(source, "w") as f:
        f.write((C_PRELUDE if is_c else CXX_PRELUDE) + out)
    reports = []
    for compiler in all_compilers:
        if (compiler.language == "c") != is_c:
            continue
        command = [compiler.path] + compiler.flags + compiler.syntax_only + [source]
        process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=compilers.COMPILE_TIMEOUT)
        log = process.stdout.decode("utf-8", "replace")
        unexpected = set(compilers.warning_kinds(log)) - UNUSED_WARNINGS
        if process.returncode != 0 or unexpected:
            reports.append(f"{compiler.name}: {' '.join(command)}\n{log}")
    if reports:
        return f"{where}:\n" + "\n".join(reports) + f"--- the C text ---\n{out}"
    return None


def main():
    parser = argparse.ArgumentParser(description="Compile every operation at every level.")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--features", required=True)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    options = parser.parse_args()
    all_compilers = compilers.read_features(options.features)
    with tempfile.TemporaryDirectory(prefix="vexil-placements-") as scratch:
        placements = [(n, lv) for n in SNIPPETS for lv in LEVELS
                      if not (lv.startswith("c_") and n in CXX_ONLY) and not (lv == "c_module" and n in COMPUTED)]
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            reports = list(pool.map(lambda p: check(options.tool, all_compilers, scratch, *p), placements))
    failures = [r for r in reports if r]
    for report in failures:
        print(f"FAIL {report}")
    print(f"{len(placements) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
