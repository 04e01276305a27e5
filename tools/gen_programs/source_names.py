"""Opt-in naming mode of the generator (gen_programs.py --source-names): the
values and blocks of each function get names instead of %vN and ^bbN, drawn
so that they exercise a translator's --names-from-source. Most are ordinary
words, but on purpose some are C or C++ keywords, names of the C library,
names reserved to the implementation, names of the translator's own form
(v1, i2, label3), names no C identifier can be (a.b, x-y), the program's own
function and global names, and names that repeat: the same word again in
every function, and within a function the same word with a suffix.

The names are drawn from a random stream of their own, so that the programs
and their other text are the same with or without the mode.
"""

PLAIN = ["sum", "count", "total", "value", "acc", "tmp", "x", "y", "idx", "result", "flag", "lhs",
         "rhs", "item", "step", "left", "right", "data", "n", "k", "_local", "index", "swap"]
KEYWORDS = ("int for class new and default register auto this delete template bool true while restrict "
            "not typename goto case").split()
LIBRARY = ["printf", "abs", "exp", "log", "errno", "stdin", "EOF", "NULL", "assert", "sqrtf", "size_t",
           "INT_MAX", "round", "div", "time", "remove", "signal", "std", "main", "EINVAL", "strlen",
           "PRId32", "uint8_t", "NAN", "INFINITY", "Tensor", "linux"]
RESERVED = ["_Tmp", "a__b", "__x", "_Z"]
OWN_FORMS = ["v1", "v2", "v7", "i3", "j4", "u17", "label2", "label1"]
INVALID = ["a.b", "x-y", "c$d", "t.0", "sum.sum"]
# Category weights, in the order of the lists above plus the program's names.
WEIGHTS = [45, 10, 12, 5, 10, 5, 8]


class SourceNamer:
    """Names for the values and blocks of one function of a program."""

    def __init__(self, rng, program_names):
        self.rng = rng
        self.pools = [PLAIN, KEYWORDS, LIBRARY, RESERVED, OWN_FORMS, INVALID, program_names or PLAIN]
        self.used = {"%": set(), "^": set()}

    def value_name(self):
        return "%" + self._pick("%")

    def block_name(self):
        return "^" + self._pick("^")

    def _pick(self, sigil):
        pool = self.rng.choices(self.pools, WEIGHTS)[0]
        name = self.rng.choice(pool)
        used = self.used[sigil]
        if name in used:
            # The textual form allows a name only once per function: the
            # repeat gets a suffix, a valid C one or (with `.`) not.
            number = 2
            separator = self.rng.choice(["_", "."])
            while f"{name}{separator}{number}" in used:
                number += 1
            name = f"{name}{separator}{number}"
        used.add(name)
        return name
