#!/usr/bin/env python3
"""Times vexil-translate against the peer translator, wasm2c, on the same
workload, and emitting against the cost of only writing its output.

For each size N (functions), gen_wat.py writes the WebAssembly text module
and gen_vexil.py the same functions in our textual form (their `--expect`
values for run(A, B) must agree, or the comparison stops). Then, RUNS times
each, interleaved:
  ours      vexil-translate --vexil-to-cpp in.vx -o out.cpp   (read, parse,
            verify, emit, write: the whole pipeline)
  wasm2c    wasm2c in.wasm -o out.c                            (the peer alone)
  wat2wasm  wat2wasm in.wat -o in.wasm                         (the peer's parser)
and reports the median wall time, the peak resident memory of the process,
the output bytes and operations per second (our IR operations; the peer's
wasm instructions), and the ratio ours / peer. `vexil-bench --floor` times
emitting the module to /dev/null against writing the same bytes in the same
pieces through our buffered stream (the floor).

Then, for scaling, each shape of gen_vexil.py (the peer's functions, one
function of many segments, globals, prototypes, blocks, expression trees) at
10^4, 10^5 and 10^6 operations through the whole tool: median time and peak
memory above that of an empty run, per operation, and their ratio at 10^6 to
10^4.

  bench/compare.py [--sizes 1000,10000,100000] [--runs 7] [--build DIR]
                   [--gen-wat PATH] [--json FILE] [--check]
                   [--scaling-sizes 10000,100000,1000000] [--no-peer] [--no-scaling]
                   [--peer-budget SECONDS]

--build names a tree configured with -DCMAKE_BUILD_TYPE=Release
-DVEXIL_BUILD_BENCH=ON (default: build-bench, configured and built when
missing). --check also compiles the translated module of the smallest size
and runs run(A, B) against the expected value. wasm2c takes time that grows
faster than its input (twenty minutes at 100,000 functions here): a peer run
longer than --peer-budget seconds (default 120) is not repeated.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
ARGS = (12345, -678)


def run_measured(cmd):
    """Runs cmd; returns (wall seconds, peak RSS in KiB) of that process alone.

    The peak comes from /usr/bin/time: a child forked (or even vforked) by
    this interpreter would carry the interpreter's own peak into its
    rusage, as Linux records the old address space's peak at exec."""
    with tempfile.NamedTemporaryFile("r") as peak, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *cmd],
                              stdout=subprocess.DEVNULL, stderr=err)
        wall = time.perf_counter() - start
        if proc.returncode != 0:
            err.seek(0)
            sys.exit(f"compare.py: {' '.join(map(str, cmd))} failed ({proc.returncode}):\n"
                     + err.read().decode(errors="replace"))
        return wall, int(peak.read().split()[-1])


def ensure_build(build):
    tool = build / "vexil-translate"
    bench = build / "bench" / "vexil-bench"
    if tool.exists() and bench.exists():
        return tool, bench
    print(f"== building {build} (Release, with the benchmarks)", file=sys.stderr)
    gen = ["-G", "Ninja"] if shutil.which("ninja") and not (build / "CMakeCache.txt").exists() else []
    subprocess.run(["cmake", "-S", ROOT, "-B", build, *gen, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVEXIL_BUILD_BENCH=ON", "-DVEXIL_BUILD_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2),
                    "--target", "vexil-translate", "vexil-bench"], check=True)
    return tool, bench


def generate(n, work, gen_wat):
    wat, wasm, vx = work / f"w{n}.wat", work / f"w{n}.wasm", work / f"v{n}.vx"
    peer = subprocess.run([sys.executable, gen_wat, str(n), "-o", wat, "--expect", *map(str, ARGS)],
                          check=True, capture_output=True, text=True)
    ours = subprocess.run([sys.executable, ROOT / "bench" / "gen_vexil.py", str(n), "-o", vx,
                           "--expect", *map(str, ARGS)], check=True, capture_output=True, text=True)
    peer, ours = json.loads(peer.stdout), json.loads(ours.stdout)
    if peer["expect"]["result"] != ours["expect"]["result"]:
        sys.exit(f"compare.py: the generators disagree on run{ARGS} for N={n}: "
                 f"{peer['expect']['result']} vs {ours['expect']['result']}")
    return wat, wasm, vx, peer, ours


def check_translation(tool, vx, n, expected, work):
    """Compiles our output with a small driver and runs run(A, B)."""
    cpp = work / f"check{n}.cpp"
    subprocess.run([tool, "--vexil-to-cpp", vx, "-o", cpp], check=True)
    driver = work / "driver.cpp"
    driver.write_text('#include <cstdio>\n#include <cstdlib>\n#include "' + cpp.name + '"\n'
                      "int main(int, char **argv) { std::printf(\"%d\\n\", "
                      "run(std::atoi(argv[1]), std::atoi(argv[2]))); }\n")
    exe = work / "check"
    subprocess.run(["c++", "-std=c++20", "-O1", "-w", "-I", work, driver, "-o", exe], check=True)
    got = int(subprocess.run([exe, *map(str, ARGS)], check=True, capture_output=True,
                             text=True).stdout)
    if got != expected:
        sys.exit(f"compare.py: the translated module computes {got}, expected {expected}")
    print(f"== check: the translated module of {n} functions computes run{ARGS} = {got}, as expected",
          file=sys.stderr)


def output_bytes(*paths):
    return sum(p.stat().st_size for p in paths if p.exists())


def peer_table(ns, tool, bench, work):
    """The side-by-side runs; returns one row per size."""
    rows = []
    sizes = [int(x) for x in ns.sizes.split(",")]
    for n in sizes:
        wat, wasm, vx, peer, ours = generate(n, work, ns.gen_wat)
        if ns.check and n == min(sizes):
            check_translation(tool, vx, n, ours["expect"]["result"], work)
        out_cpp, out_c = work / f"v{n}.cpp", work / f"w{n}.c"
        times = {"ours": [], "wasm2c": [], "wat2wasm": []}
        rss = {k: 0 for k in times}
        # A run of a few tens of milliseconds is of the size of this
        # machine's noise: small sizes get more runs for their medians.
        commands = [("wat2wasm", ["wat2wasm", wat, "-o", wasm]),
                    ("wasm2c", ["wasm2c", wasm, "-o", out_c]),
                    ("ours", [tool, "--vexil-to-cpp", vx, "-o", out_cpp])]
        for round_ in range(ns.runs * max(1, 10000 // n)):
            # The order turns each round, so that no tool always runs right
            # after the same other one (whose output and freed memory the
            # system is still settling).
            shift = round_ % len(commands)
            for name, cmd in commands[shift:] + commands[:shift]:
                if name != "ours" and times[name] and sum(times[name]) > ns.peer_budget:
                    continue
                wall, peak = run_measured(cmd)
                times[name].append(wall)
                rss[name] = max(rss[name], peak)
        floor = json.loads(subprocess.run([bench, "--floor", vx, "--runs", str(ns.runs)], check=True,
                                          capture_output=True, text=True).stdout)
        med = {k: statistics.median(v) for k, v in times.items()}
        rows.append({
            "functions": n,
            "ours": {"seconds": med["ours"], "peak_kib": rss["ours"], "output_bytes": output_bytes(out_cpp),
                     "operations": ours["operations"], "input_bytes": vx.stat().st_size},
            "wasm2c": {"seconds": med["wasm2c"], "peak_kib": rss["wasm2c"],
                       "output_bytes": output_bytes(out_c, out_c.with_suffix(".h")),
                       "operations": peer["instructions"]},
            "wat2wasm": {"seconds": med["wat2wasm"], "peak_kib": rss["wat2wasm"],
                         "output_bytes": output_bytes(wasm), "operations": peer["instructions"],
                         "input_bytes": wat.stat().st_size},
            "emit": floor,
            "runs": {k: len(v) for k, v in times.items()},
        })
        for f in (wat, wasm, vx, out_cpp, out_c, out_c.with_suffix(".h")):
            f.unlink(missing_ok=True)
    return rows


def print_peer_table(rows):
    print("== ours against the peer: median wall time; peak = maximum resident set of the process;")
    print("   ops = our IR operations / the peer's wasm instructions; ours/this = our time / this time")
    head = (f"{'N':>7} {'translator':<18} {'runs':>4} {'time s':>8} {'peak MiB':>9} {'out MB':>8} "
            f"{'ops':>9} {'Mops/s':>7} {'ours/this':>9}")
    print(head)
    print("-" * len(head))
    for r in rows:
        o = r["ours"]
        both = {"seconds": r["wasm2c"]["seconds"] + r["wat2wasm"]["seconds"],
                "peak_kib": max(r["wasm2c"]["peak_kib"], r["wat2wasm"]["peak_kib"]),
                "output_bytes": r["wasm2c"]["output_bytes"], "operations": r["wasm2c"]["operations"]}
        for name, x, runs in (("ours (whole tool)", o, r["runs"]["ours"]),
                              ("wasm2c", r["wasm2c"], r["runs"]["wasm2c"]),
                              ("wat2wasm", r["wat2wasm"], r["runs"]["wat2wasm"]),
                              ("wat2wasm+wasm2c", both, "")):
            print(f"{r['functions']:>7} {name:<18} {runs:>4} {x['seconds']:>8.3f} {x['peak_kib'] / 1024:>9.1f} "
                  f"{x['output_bytes'] / 1e6:>8.2f} {x['operations']:>9} "
                  f"{x['operations'] / x['seconds'] / 1e6:>7.2f} {o['seconds'] / x['seconds']:>9.2f}")
        e = r["emit"]
        print(f"{r['functions']:>7} {'emit only':<18} {'':>4} {e['emit_seconds']:>8.3f} {'':>9} "
              f"{e['bytes'] / 1e6:>8.2f} {o['operations']:>9} {o['operations'] / e['emit_seconds'] / 1e6:>7.2f}")
        print(f"{r['functions']:>7} {'writing floor':<18} {'':>4} {e['floor_seconds']:>8.3f} {'':>9} "
              f"{e['bytes'] / 1e6:>8.2f} {e['pieces']:>9} pieces; emit/floor = "
              f"{e['emit_seconds'] / e['floor_seconds']:.2f}")


SHAPES = ("functions", "one_function", "globals", "declare_func", "blocks", "expression")


def scaling_table(ns, tool, work):
    """Each shape at each size through the whole tool; one row per shape and size."""
    empty = work / "empty.vx"
    empty.write_text("")
    empty_runs = [run_measured([tool, "--vexil-to-cpp", empty, "-o", work / "empty.cpp"])
                  for _ in range(25)]
    baseline = max(m for _, m in empty_runs)
    baseline_seconds = statistics.median(t for t, _ in empty_runs)
    rows = []
    for shape in SHAPES:
        for ops in (int(x) for x in ns.scaling_sizes.split(",")):
            vx = work / f"{shape}{ops}.vx"
            stats = json.loads(subprocess.run(
                [sys.executable, ROOT / "bench" / "gen_vexil.py", "--shape", shape, "--ops", str(ops), "-o", vx],
                check=True, capture_output=True, text=True).stdout)
            args = ["--vexil-to-cpp"] + (["--declare-variables-at-top"] if shape == "blocks" else [])
            # Small inputs run in milliseconds, where the machine's noise is
            # of the size of the work: they get more runs for their median.
            repeat = ns.runs * max(1, 100000 // max(stats["operations"], 1))
            runs = [run_measured([tool, *args, vx, "-o", work / "out.cpp"]) for _ in range(repeat)]
            rows.append({"shape": shape, "operations": stats["operations"],
                         "seconds": statistics.median(t for t, _ in runs),
                         "peak_kib": max(m for _, m in runs), "baseline_kib": baseline,
                         "baseline_seconds": baseline_seconds})
            vx.unlink()
    return rows


def print_scaling_table(rows):
    print("== scaling: the whole tool per shape; time and memory per operation above an empty run's "
          f"({rows[0]['baseline_seconds'] * 1e3:.1f} ms, {rows[0]['baseline_kib'] / 1024:.1f} MiB); "
          "ratios against the smallest size")
    head = (f"{'shape':<13} {'ops':>9} {'time s':>8} {'ns/op':>7} {'peak MiB':>9} {'B/op':>7} "
            f"{'time ratio':>10} {'mem ratio':>9}")
    print(head)
    print("-" * len(head))
    first = {}
    for r in rows:
        per_op = max(r["seconds"] - r["baseline_seconds"], 0) / r["operations"] * 1e9
        mem = max(r["peak_kib"] - r["baseline_kib"], 0) * 1024 / r["operations"]
        base = first.setdefault(r["shape"], (per_op, mem))
        print(f"{r['shape']:<13} {r['operations']:>9} {r['seconds']:>8.3f} {per_op:>7.0f} "
              f"{r['peak_kib'] / 1024:>9.1f} {mem:>7.0f} {per_op / base[0]:>10.2f} "
              f"{(mem / base[1]) if base[1] else 0:>9.2f}")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--sizes", default="1000,10000,100000")
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--build", type=pathlib.Path, default=ROOT / "build-bench")
    p.add_argument("--gen-wat", type=pathlib.Path, default=ROOT.parent / "shared" / "bench" / "gen_wat.py")
    p.add_argument("--json", type=pathlib.Path, help="also write the figures as JSON")
    p.add_argument("--check", action="store_true")
    p.add_argument("--keep", type=pathlib.Path, help="work directory to keep (default: temporary)")
    p.add_argument("--peer-budget", type=float, default=120.0)
    p.add_argument("--scaling-sizes", default="10000,100000,1000000")
    p.add_argument("--no-peer", action="store_true")
    p.add_argument("--no-scaling", action="store_true")
    ns = p.parse_args()
    needed = ["/usr/bin/time"] + ([] if ns.no_peer else ["wat2wasm", "wasm2c"])
    for program in needed:
        if not shutil.which(program):
            sys.exit(f"compare.py: {program} not found: install the Debian packages wabt and time")
    if not ns.no_peer and not ns.gen_wat.exists():
        sys.exit(f"compare.py: {ns.gen_wat} not found (give --gen-wat)")
    tool, bench = ensure_build(ns.build.resolve())
    # Inputs and outputs live in memory (/dev/shm) where there is one, so
    # that both translators are timed at their work and not at the disk's
    # write-back, which comes in bursts of its own.
    shm = pathlib.Path("/dev/shm")
    scratch = shm if shm.is_dir() and os.access(shm, os.W_OK) else None
    work = ns.keep or pathlib.Path(tempfile.mkdtemp(prefix="vexil-compare-", dir=scratch))
    work.mkdir(parents=True, exist_ok=True)
    figures = {}
    try:
        if not ns.no_peer:
            figures["peer"] = peer_table(ns, tool, bench, work)
            print_peer_table(figures["peer"])
        if not ns.no_scaling:
            figures["scaling"] = scaling_table(ns, tool, work)
            print_scaling_table(figures["scaling"])
    finally:
        if not ns.keep:
            shutil.rmtree(work, ignore_errors=True)
    if ns.json:
        ns.json.write_text(json.dumps(figures, indent=1) + "\n")


if __name__ == "__main__":
    main()
