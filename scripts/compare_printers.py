#!/usr/bin/env python3
"""Compares what two builds of vexil-translate print back (--vexil-to-vexil in
the short form, with --print-generic and with --print-locations): stdout,
stderr and exit status must be the same byte for byte.

Inputs: every golden file (tests/**/*.vx) whole and split at '// -----', the
examples and docs/examples, the fuzzers' seed corpus (fuzz/make_corpus.py)
and regressions, every bench shape at small sizes, and generated programs.

Usage: compare_printers.py --old OLD_TOOL --new NEW_TOOL [--generated N]
"""
import argparse
import concurrent.futures
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools" / "gen_programs"))
sys.path.insert(0, str(ROOT / "tests" / "text"))

MODES = ([], ["--print-generic"], ["--print-locations"], ["--print-generic", "--print-locations"])


def run(tool, args, data):
    r = subprocess.run([tool, "--vexil-to-vexil", *args], input=data, capture_output=True,
                       timeout=300)
    return r.returncode, r.stdout, r.stderr


def compare(old, new, where, data):
    differing = []
    for unregistered in ([], ["--allow-unregistered-ops"]):
        for mode in MODES:
            args = unregistered + mode
            if run(old, args, data) != run(new, args, data):
                differing.append(f"{where} {' '.join(args)}")
    return differing


def inputs(generated, seed, work):
    import roundtrip_all
    files = sorted(ROOT.glob("tests/**/*.vx")) + sorted(ROOT.glob("examples/**/*.vx")) + \
        sorted(ROOT.glob("docs/examples/**/*.vx"))
    for path in files:
        yield str(path), path.read_bytes()
        for start, text in roundtrip_all.chunks(path):
            yield f"{path}:{start}", text.encode("utf-8", "surrogateescape")
    corpus = work / "corpus"
    subprocess.run([sys.executable, ROOT / "fuzz" / "make_corpus.py", corpus], check=True,
                   capture_output=True)
    for path in sorted(corpus.iterdir()) + sorted((ROOT / "fuzz" / "regressions").rglob("*")):
        if path.is_file():
            yield str(path), path.read_bytes()
    gen = ROOT / "bench" / "gen_vexil.py"
    for n in (1, 3, 50):
        yield f"peer {n}", subprocess.run([sys.executable, gen, str(n)], check=True,
                                          capture_output=True).stdout
    for shape in ("functions", "one_function", "globals", "declare_func", "blocks",
                  "expression"):
        for ops in (10, 300, 3000):
            yield f"{shape} {ops}", subprocess.run(
                [sys.executable, gen, "--shape", shape, "--ops", str(ops)], check=True,
                capture_output=True).stdout
    for element in ("i8", "i32", "f32", "f64"):
        yield f"dense {element}", subprocess.run(
            [sys.executable, gen, "--shape", "dense", "--ops", "100", "--element", element],
            check=True, capture_output=True).stdout
    if generated:
        import gen_programs
        import generate
        for number in range(generated):
            program = gen_programs.make_program(seed, number, generate.Options(0.35))
            for form, text in program.texts.items():
                yield f"generated {seed}/{number} ({form})", text.encode("utf-8",
                                                                         "surrogateescape")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--old", required=True)
    p.add_argument("--new", required=True)
    p.add_argument("--generated", type=int, default=1000)
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--jobs", type=int, default=3)
    ns = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        cases = list(inputs(ns.generated, ns.seed, pathlib.Path(tmp)))
    with concurrent.futures.ThreadPoolExecutor(ns.jobs) as pool:
        results = list(pool.map(lambda c: compare(ns.old, ns.new, *c), cases))
    differing = [d for r in results for d in r]
    for d in differing[:50]:
        print("differs:", d, file=sys.stderr)
    runs = len(cases) * 2 * len(MODES)
    print(f"{len(cases)} inputs, {runs} runs of each tool, {len(differing)} differing")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
