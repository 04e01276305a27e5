#!/usr/bin/env python3
"""The tool's diagnostics on bad input: every error of a file in one run,
the notes that say what to do next, and one located error for each
malformed short form. Each case gives the input and the exact
'line:col: severity: message' lines the tool must print (the source
excerpts under them are left out), with exit status 1 and nothing written.
"""

import argparse
import re
import subprocess
import sys

HEAD_RE = re.compile(r"^<stdin>:(\d+):(\d+): (error|note|warning): (.*)$")

CASES = [
    # Misspelt and foreign operations.
    ("emitc.fnc @f()\n",
     ["1:1: error: unknown operation 'emitc.fnc'", "1:1: note: did you mean 'emitc.func'?"]),
    ("foo.bar\n",
     ["1:1: error: unknown operation 'foo.bar'",
      "1:1: note: operations of other dialects are kept as they are with --allow-unregistered-ops"]),
    # Misspelt types and attribute keywords.
    ("%a = literal \"x\" : !emitc.ptrr<i32>\n",
     ["1:21: error: unknown type '!emitc.ptrr'", "1:21: note: did you mean '!emitc.ptr'?"]),
    ("!text = !emitc.opaque<\"char\">\n%a = literal \"x\" : !txt\n",
     ["2:21: error: unknown type '!txt'", "2:21: note: did you mean '!text'?"]),
    ("%a = literal \"x\" : indx\n",
     ["1:20: error: unknown type 'indx'", "1:20: note: did you mean 'index'?"]),
    ("%a = constant #emitc.opaqe<\"x\"> : i32\n",
     ["1:16: error: unknown attribute '#emitc.opaqe'", "1:16: note: did you mean '#emitc.opaque'?"]),
    # Redefinitions point at the first definition.
    ("emitc.func @f(%a: i32) {\n  %a = emitc.literal \"x\" : i32\n  emitc.return\n}\n",
     ["2:3: error: redefinition of value %a", "1:15: note: %a is defined here first"]),
    ("func.func @f() {\n  cf.br [^b]\n^b:\n  cf.br [^b]\n^b:\n  func.return\n}\n",
     ["5:1: error: redefinition of block ^b", "3:1: note: ^b is defined here first"]),
    # A use that its definition does not dominate points at the definition,
    # by the value's name; a value without one by its operand number.
    ("emitc.func @f() {\n  %b = emitc.unary_minus %a : i32\n  %a = emitc.literal \"1\" : i32\n"
     "  emitc.return\n}\n",
     ["2:3: error: operand #0 does not dominate this use", "3:3: note: %a is defined here"]),
    ("func.func @f(%c: i1) -> i32 {\n  cf.cond_br(%c) [^left, ^join]\n^left:\n"
     "  %x = emitc.literal \"1\" : i32\n  cf.br [^join]\n^join:\n  func.return(%x)\n}\n",
     ["7:3: error: operand #0 does not dominate this use", "4:3: note: %x is defined here"]),
    ("func.func @f(%c: i1) -> i32 {\n  cf.cond_br(%c) [^left(%c), ^join]\n^left(%arg: i1):\n"
     "  cf.br [^join]\n^join:\n  %r = emitc.cast %arg : i32\n  func.return(%r)\n}\n",
     ["6:3: error: operand #0 does not dominate this use", "3:7: note: %arg is defined here"]),
    ("func.func @f() {\n  %1 = emitc.unary_minus %0 : i32\n  %0 = emitc.literal \"1\" : i32\n"
     "  func.return\n}\n",
     ["2:3: error: operand #0 does not dominate this use", "3:3: note: operand #0 is defined here"]),
    # An input that ends early: the error on the last line, a note at the
    # bracket left open.
    ("emitc.func @f() {\n  emitc.if %c {\n",
     ["2:16: error: expected '}' to end region, found end of file",
      "2:15: note: to match this '{'"]),
    # One error for each top-level operation, the next one parsed again.
    ("%a = emitc.add %b : i32\nemitc.include \"ok.h\"\n%c = emitc.cmp lte, %a, %a : i1\n"
     "emitc.func @f() {\n  emitc.retrun\n}\n",
     ["1:19: error: expected ',' between operands, found ':'",
      "3:16: error: expected one of eq, ne, lt, le, gt, ge, three_way, found 'lte'",
      "5:3: error: unknown operation 'emitc.retrun'", "5:3: note: did you mean 'emitc.return'?"]),
    # Every failing operation, with the misspelt attribute that explains one.
    ("emitc.func @f() {\n  emitc.return\n}\nemitc.func @g() {\n  emitc.call {calee = @f}\n"
     "  emitc.return\n}\nemitc.include \"\"\n",
     ["5:3: error: 'emitc.call' op requires attribute 'callee'",
      "5:3: note: unknown attribute 'calee' of 'emitc.call'; did you mean 'callee'?",
      "8:1: error: 'emitc.include' op include name must not be empty"]),
    # The option that a function of several blocks needs.
    ("func.func @f() {\n  cf.br [^b]\n^b:\n  func.return\n}\n",
     ["1:1: error: 'func.func' op with multiple blocks needs variables declared at top",
      "1:1: note: translate with --declare-variables-at-top to declare them there"]),
    # A byte-order mark is skipped: columns count after it.
    ("\ufeffemitc.include \"a.h\"\n%x = emitc.bogus : i32\n",
     ["2:6: error: unknown operation 'emitc.bogus'"]),
    # Malformed short forms.
    ("%r = emitc.constant 1\n", ["1:22: error: expected ':' and the result type, found end of file"]),
    ("emitc.func @f(%a: i32) -> i32\n",
     ["1:30: error: expected '{' to begin the function body, found end of file"]),
    ("emitc.func @f(i32) {\n}\n", ["1:20: error: a function body needs named parameters"]),
    ("emitc.func @f(%a) {\n}\n", ["1:17: error: expected ':' after parameter name, found ')'"]),
    ("emitc.func @f(%a: i32) {\n  emitc.assign %a %a\n}\n",
     ["2:19: error: expected 'to', found '%a'"]),
    # A value name after the name of an operation with a short form is that
    # short form's, never the next operation's result.
    ("emitc.func @f(%n: index) {\n  emitc.for %i = %n to %n step %n {\n  }\n}\n",
     ["2:16: error: expected 'in', found '='"]),
    ("emitc.func @f(%a: i32) {\n  assign %a, %a\n  return\n}\n",
     ["2:12: error: expected 'to', found ','"]),
    ("emitc.func @f(%a: i32) {\n  %e = expression(%x %a) : i32 {\n    yield(%x)\n  }\n  return\n}\n",
     ["2:22: error: expected '=' after the binding name, found '%a'"]),
    # The operands of an operation without a short form are in parentheses.
    ("emitc.func @f(%a: i32) -> i32 {\n  return %a\n}\n",
     ["2:10: error: expected '(' before the operands of 'emitc.return', found '%a'"]),
    # A misspelt short name is matched against the short names.
    ("emitc.func @f(%a: i32) {\n  %x = ad %a, %a\n  return\n}\n",
     ["2:8: error: unknown operation 'ad'", "2:8: note: did you mean 'add'?"]),
    # Constants written as their number, calls by C name, lvalues by the
    # type they hold, array initial values without their tensor type.
    ("emitc.func @f() {\n  %k = 1 i32\n  return\n}\n",
     ["2:10: error: expected ':' and the result type, found 'i32'"]),
    ("emitc.func @f() {\n  %k = -x : i32\n  return\n}\n",
     ["2:9: error: expected 'inf' or 'nan' after '-', found 'x'"]),
    ("%c = call \"f\" %a : i32\n", ["1:15: error: expected '(' to begin the arguments, found '%a'"]),
    ("emitc.func @f(%a: i32) {\n  member_call_opaque \"f\" %a\n  return\n}\n",
     ["2:26: error: expected '(' to begin the arguments, found '%a'"]),
    ("global @t : !emitc.array<2xi32> = dense<[1, 2, 3]>\n",
     ["1:35: error: expected 2 dense elements for tensor<2xi32>, found 3"]),
    ("global @t : i32 = dense<[1, 2]>\n",
     ["1:32: error: expected ':' and a type after dense elements, found end of file"]),
    ("emitc.func @f() {\n  %v = variable 0\n  return\n}\n",
     ["3:3: error: expected ':' and the result type, found 'return'"]),
    ("emitc.func @f(%c: i1) {\n  emitc.do {\n    emitc.verbatim \"x\"\n  } until {\n  }\n}\n",
     ["4:5: error: expected 'while' and the condition, found 'until'"]),
    ("emitc.func @f(%v: i32) {\n  emitc.switch %v case 1 {\n  }\n}\n",
     ["4:1: error: expected 'case' or 'default', found '}'"]),
    ("emitc.func @f(%v: i32) {\n  emitc.switch %v case x {\n  }\n}\n",
     ["2:24: error: expected case value, found 'x'"]),
    ("func.func @f() {\n  %e = emitc.expression(%x = %late) : i32 {\n  }\n  %late = emitc.literal \"1\" : i32\n}\n",
     ["2:25: error: the type of %x is not known here: write it after the value (': type')"]),
    ("emitc.global static @g = 1\n", ["1:24: error: expected ':' and the type, found '='"]),
    ("emitc.include <\"a.h\"\n", ["1:21: error: expected '>' to end the include name, found end of file"]),
    ("emitc.class struct Point {}\n", ["1:20: error: expected class name, found 'Point'"]),
    ("%m = emitc.member %s \"x\" : i32\n", ["1:22: error: expected ',' before the member name, found '\"x\"'"]),
    ("%s = emitc.subscript %a %i : i32\n", ["1:25: error: expected '[' to begin the indices, found '%i'"]),
    ("%r = emitc.call @f %a : i32\n", ["1:20: error: expected '(' to begin the arguments, found '%a'"]),
    ("emitc.verbatim \"x\" attributes value\n",
     ["1:31: error: expected '{' after 'attributes', found 'value'"]),
    ("%v = emitc.variable 1 : i32 attributes {a}\n",
     ["1:29: error: expected end of operation, found 'attributes'"]),
    # The nesting limit holds for the short form's regions and types.
    ("func @f(%c: i1) {\n" + "if %c {\n" * 2000 + "}\n" * 2000 + "return\n}\n",
     ["513:7: error: nesting exceeds 512 levels"]),
    ("func @f(%c: i1) {\n" + "do {\n" * 2000 + "} while {}\n" * 2000 + "return\n}\n",
     ["513:4: error: nesting exceeds 512 levels"]),
    ("func @f(%c: i32) {\n" + "switch %c default {\n" * 2000 + "}\n" * 2000 + "return\n}\n",
     ["513:19: error: nesting exceeds 512 levels"]),
    ("func @f() {\n" + "%e = expression : i32 {\n" * 2000 + "}\n" * 2000 + "return\n}\n",
     ["513:19: error: nesting exceeds 512 levels"]),
    ("class @A {\n" * 2000 + "}\n" * 2000, ["513:10: error: nesting exceeds 512 levels"]),
    ("%v = variable 0 : " + "!emitc.ptr<" * 2000 + "i32" + ">" * 2000 + "\n",
     ["1:5651: error: nesting exceeds 512 levels"]),
    ("global @t : !emitc.array<1xi32> = dense<" + "[" * 2000 + "]" * 2000 + ">\n",
     ["1:553: error: nesting exceeds 512 levels"]),
    # After an error the next operation is found at the start of a line: the
    # result type after the failed operation's regions is not taken for one.
    ("%r = foo.op ({\n^bb1:\n  foo.end\n}, {}) : i32\nfoo.bare\n",
     ["1:6: error: unknown operation 'foo.op'",
      "1:6: note: operations of other dialects are kept as they are with --allow-unregistered-ops",
      "5:1: error: unknown operation 'foo.bare'",
      "5:1: note: operations of other dialects are kept as they are with --allow-unregistered-ops"]),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    failures = 0
    for text, expected in CASES:
        run = subprocess.run([args.tool, "--vexil-to-cpp"], input=text.encode(), capture_output=True,
                             timeout=60)
        heads = []
        for line in run.stderr.decode(errors="replace").splitlines():
            m = HEAD_RE.match(line)
            if m:
                heads.append(f"{m.group(1)}:{m.group(2)}: {m.group(3)}: {m.group(4)}")
        if run.returncode != 1 or run.stdout or heads != expected:
            failures += 1
            print(f"FAIL {text!r}\n  exit {run.returncode}, expected:\n    " + "\n    ".join(expected) +
                  "\n  got:\n    " + "\n    ".join(heads), file=sys.stderr)
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
