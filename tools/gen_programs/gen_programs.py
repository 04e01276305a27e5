#!/usr/bin/env python3
"""Writes random IR programs, each in every form, with the output a correct
translation prints.

    gen_programs.py --seed 1 --count 20 --out DIR

gives, for each program N of the batch, DIR/pN.statements.vx (one operation
per statement), DIR/pN.expressions.vx (operations folded into
emitc.expression) and DIR/pN.expected (the lines it prints). A program's
entry is the function pN_main, which takes nothing and returns nothing; the
same seed and number give the same program on every machine.

A program whose functions have several blocks (has_blocks) can be translated
only with --declare-variables-at-top.

--source-names gives the values and blocks names instead of %vN and ^bbN,
some of them unusable in C on purpose (see source_names.py), to check a
translator's --names-from-source; the programs are the same.
"""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402
import ir_writer  # noqa: E402

FORMS = ("statements", "expressions")


class GeneratedProgram:
    def __init__(self, number, texts, expected, has_blocks):
        self.number = number
        self.name = f"p{number}"
        self.texts = texts  # form -> IR text
        self.expected = expected  # printed lines
        self.has_blocks = has_blocks


def make_program(seed, number, options=None, source_names=False):
    prog, output = generate.generate_program(seed, number, options)
    texts = {}
    for form in FORMS:
        rng = random.Random(f"vexil-forms:{seed}:{number}:{form}")
        name_rng = random.Random(f"vexil-names:{seed}:{number}:{form}") if source_names else None
        texts[form] = ir_writer.write_program(prog, form == "expressions", rng, name_rng)
    return GeneratedProgram(number, texts, output, prog.has_blocks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0, help="number of the first program")
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--out", required=True, help="directory to write to")
    parser.add_argument("--no-blocks", action="store_true", help="only functions of one block")
    parser.add_argument("--source-names", action="store_true",
                        help="name values and blocks from a list of words, keywords and library names")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    gen_options = generate.Options(0.0 if options.no_blocks else 0.35)
    for number in range(options.first, options.first + options.count):
        program = make_program(options.seed, number, gen_options, options.source_names)
        for form, text in program.texts.items():
            with open(os.path.join(options.out, f"{program.name}.{form}.vx"), "w") as f:
                f.write(text)
        with open(os.path.join(options.out, f"{program.name}.expected"), "w") as f:
            f.write("".join(line + "\n" for line in program.expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
