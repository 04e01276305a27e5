#!/usr/bin/env python3
"""Builds prelude_test.c after the prelude, as the compile tests do, with
every compiler of every target asked for (as C++ and as C), runs it there
(under qemu-user for a cross target) and expects "prelude ok".

    check_prelude.py --features FILE --prelude DIR [--targets host,i686,...]

A target whose cross compiler or qemu is missing is skipped with a message.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "compile"))

import compilers  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description="Build and run the prelude's test on every target.")
    parser.add_argument("--features", required=True)
    parser.add_argument("--prelude", required=True)
    parser.add_argument("--targets", default="host")
    options = parser.parse_args()
    with open(os.path.join(HERE, "prelude_test.c"), encoding="utf-8") as f:
        text = compilers.prelude_source(f.read())
    scratch = compilers.scratch_dir()
    failed = checked = 0
    for target in compilers.parse_targets(options.targets):
        if target.is_host:
            chosen = compilers.read_features(options.features)
        elif target.missing():
            print(f"SKIP target {target.name}: {', '.join(target.missing())} not found "
                  f"(Debian packages {' '.join(target.packages())})")
            continue
        else:
            chosen = target.compilers()
        for compiler in chosen:
            source = os.path.join(scratch, f"prelude-{compiler.name}.{'cpp' if compiler.language == 'c++' else 'c'}")
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            binary = source + ".out"
            result = compilers.compile_source(compiler, source, binary, options.prelude, link=True,
                                              extra_flags=["-Werror"] if compiler.name != "tcc" else [])
            checked += 1
            if not result.ok:
                print(f"FAIL {compiler.name} ({target.name}) could not build the prelude's test:\n{result.log}")
                failed += 1
                continue
            status, stdout = compilers.run_binary(binary, target=target)
            if status != 0 or stdout != "prelude ok\n":
                print(f"FAIL the prelude's test built with {compiler.name} ({target.name}): {status}\n{stdout}")
                failed += 1
            else:
                print(f"PASS {compiler.name} ({target.name})")
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"prelude: {checked - failed} of {checked} builds ran and passed")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
