#!/usr/bin/env python3
"""Checks that a shared library exports its public interface only.

Lists the library's exported symbols (nm -D --defined-only, demangled) and
fails on every one that allowed.txt does not allow for that library: a
symbol of an unlisted namespace, of a class that no public header defines,
or a template instantiation.

  check_exports.py --nm NM --include DIR --allowed FILE --library NAME PATH
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

# Prefixes of the symbols that belong to a class rather than naming one.
SPECIAL = re.compile(r"^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|"
                     r"guard variable for|non-virtual thunk to|virtual thunk to|"
                     r"covariant return thunk to) ")
OPERATOR = re.compile(r"operator(<=>|<<=|<<|<=|<)")
# A class or struct defined (not only declared) in a header.
CLASS_DEFINITION = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)"
                              r"(?:\s+final)?\s*(?::[^;]*)?\{", re.MULTILINE)
# A class defined by a macro, one per line: VEXIL_EMITC_SIMPLE_OP(AddOp).
MACRO_CLASS = re.compile(r"^[A-Z][A-Z0-9_]*\(([A-Z]\w*)\)\s*$", re.MULTILINE)


def read_allowed(path):
    sections = {}
    current = None
    for line in Path(path).read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], [])
        elif current is None:
            sys.exit(f"{path}: '{line}' stands before any [library] section")
        else:
            current.append(line)
    return sections


def public_classes(include_dir):
    names = set()
    for header in Path(include_dir).rglob("*.h"):
        text = header.read_text()
        names.update(CLASS_DEFINITION.findall(text))
        names.update(MACRO_CLASS.findall(text))
    return names


def qualified_name(symbol):
    """The name of the function, variable or class, without parameters."""
    name = SPECIAL.sub("", symbol)
    name = OPERATOR.sub("operator", name)
    return name.split("(", 1)[0]


def problem(symbol, allowed, classes, namespaces_mode):
    name = qualified_name(symbol)
    if "<" in name or " " in name.split("::operator")[0]:
        return "a template instantiation"
    if "{lambda" in symbol or "(anonymous namespace)" in symbol:
        return "a local entity"
    if not namespaces_mode:
        return None if name in allowed else "not an entry point of the library"
    # The longest listed namespace that holds the name.
    namespace = max((ns for ns in allowed if name.startswith(ns + "::")), key=len, default=None)
    if namespace is None:
        return "in no listed namespace"
    rest = name[len(namespace) + 2:].split("::")
    if len(rest) == 1:
        return None  # a free function or variable of the namespace
    if rest[0] in classes:
        return None  # a member of a public class
    return f"'{namespace}::{rest[0]}' is neither a listed namespace nor a public class"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--include", required=True, help="the public headers")
    parser.add_argument("--allowed", required=True)
    parser.add_argument("--library", required=True, help="the section of allowed.txt")
    parser.add_argument("path")
    args = parser.parse_args()

    allowed = read_allowed(args.allowed).get(args.library)
    if not allowed:
        sys.exit(f"{args.allowed} has no section [{args.library}]")
    # A section of namespaces, or one of exact entry points (names with '::').
    namespaces_mode = args.library == "libvexil"
    classes = public_classes(args.include)
    out = subprocess.run([args.nm, "-D", "--defined-only", "-C", args.path], check=True,
                         capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and len(parts[1]) == 1 and parts[1] not in "AU":
            symbols.append(parts[2])
    if not symbols:
        sys.exit(f"{args.path}: no exported symbols found")
    failures = [(s, p) for s in symbols if (p := problem(s, allowed, classes, namespaces_mode))]
    print(f"{args.path}: {len(symbols)} exported symbols")
    for symbol, reason in failures:
        print(f"  not public ({reason}): {symbol}")
    if failures:
        print(f"{len(failures)} symbols should be hidden (cmake/export-list.sh) "
              f"or, if public, allowed in {args.allowed}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
