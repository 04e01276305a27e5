#!/bin/sh
# Writes the linker version script that makes libvexil export its public
# interface only. Run by CMake just before the link:
#   export-list.sh NM OUTPUT OBJECT...
# A defined global symbol of the objects is exported when its name (the
# class of a vtable or typeinfo) lies in namespace vexil or orvan, unless it
#   - is a template instantiation (every user instantiates its own copy);
#   - belongs to the parser (vexil::text) or the verifier
#     (vexil::verification), whose classes no public header declares;
#   - is in vexil::detail but not one of the names the headers define;
#   - is a lambda or a type without a name.
# Everything else, the standard library's instantiations included, is local.
set -eu
nm="$1"
output="$2"
shift 2

# The same listing twice, in symbol-table order: mangled names for the
# script (exact whatever demangler the linker has), demangled for the rules.
tmp="$output.tmp"
"$nm" -g --defined-only -p "$@" >"$tmp.mangled"
"$nm" -C -g --defined-only -p "$@" >"$tmp.demangled"
paste -d '\t' "$tmp.mangled" "$tmp.demangled" | awk -F '\t' '
  {
    split($1, m, " ")
    if (length(m) != 3 || m[2] !~ /^[A-Za-z]$/) next
    name = $2
    if (sub(/^[^ ]+ [A-Za-z] /, "", name) == 0) next
    key = name
    sub(/^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|guard variable for|non-virtual thunk to|virtual thunk to|covariant return thunk to) /, "", key)
    if (key !~ /^(vexil|orvan)::/) next
    if (key ~ /^vexil::(text|verification)::/) next
    if (key ~ /^vexil::detail::/ &&
        key !~ /^vexil::detail::(ValueImpl|OpResultImpl|BlockArgumentImpl|ValueUseIterator|TypeStorage|AttributeStorage|isFloatOfSemantics)([^A-Za-z0-9_]|$)/)
      next
    if (key ~ /\{lambda|\{unnamed|\(anonymous namespace\)/) next
    # A "<" before the parameter list marks a template (operators aside).
    gsub(/operator(<=>|<<=|<<|<=|<)/, "operator", key)
    head = key
    sub(/\(.*/, "", head)
    if (head ~ /</) next
    print m[3]
  }' | LC_ALL=C sort -u | {
  echo "{"
  echo "  global:"
  sed 's/.*/    &;/'
  echo "  local: *;"
  echo "};"
} >"$tmp"
rm -f "$tmp.mangled" "$tmp.demangled"
mv "$tmp" "$output"
