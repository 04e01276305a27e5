#!/usr/bin/env python3
"""Measures vexil-translate against its performance goals, the writing floor
and the peer translator wasm2c, and says which goals hold.

Workloads (all written by the generators in this directory):
  peer N     gen_vexil.py's N functions and gen_wat.py's same N functions in
             WebAssembly text (both generators' run(A, B) must agree, or the
             run stops)
  dense T    one global of --dense-elements elements of type T (i8, i32,
             f32, f64) initialised by a dense attribute
  shape S    each scaling shape of gen_vexil.py (dense of i32 included) at
             --scaling-sizes operations (elements for dense)

Each workload's commands run in interleaved rounds, the order turning each
round, so that every ratio compares runs made under the same load:
  ours      vexil-translate --vexil-to-cpp in.vx -o out.cpp
  floor     vexil-write-floor in.vx out.cpp -o floor.cpp: maps the input,
            classifies every byte, writes our output's bytes in 40-byte
            pieces through a buffered writer
  vexil     vexil-translate --vexil-to-vexil in.vx -o out.vx  (goal 4)
  wasm2c    wasm2c in.wasm -o out.c        (peer workloads up to --peer-max)
  wat2wasm  wat2wasm in.wat -o in.wasm     (the peer's parser, for reference)
  empty     vexil-translate on an empty input  (scaling shapes, goal 5)
Times are medians of wall time, memory the largest peak resident set.

Goals:
  G1 peer workload: ours <= 3x the floor and >= 150 MB/s of input at 10,000
     and 100,000 functions; at 1,000 functions the median per-round ratio
     ours / wasm2c <= 0.25
  G2 peak memory <= 2.5 bytes per input byte, peer workload at 100,000
  G3 dense attributes of 10^7 elements, each type: >= 150 MB/s of input, peak
     memory <= 1.5 bytes per input byte plus the raw elements' size
  G4 --vexil-to-vexil no slower per operation than --vexil-to-cpp (peer
     workloads from 10,000 functions, every shape at its largest size)
  G5 time and memory per operation at the largest scaling size within 1.2x
     of the smallest, every shape; the time is the median over rounds of the
     run's time less that of an empty input in the same round, the memory
     the peak less the empty input's

  bench/compare.py [--check] [--goals 1,2,3,4,5] [--sizes 1000,10000,100000]
                   [--dense-elements 10000000] [--elements i8,i32,f32,f64]
                   [--scaling-sizes 10000,100000,1000000] [--runs 5]
                   [--peer-max 10000] [--peer-budget SECONDS] [--no-peer]
                   [--build DIR] [--gen-wat PATH] [--json FILE] [--keep DIR]

--build names a tree configured with -DCMAKE_BUILD_TYPE=Release
-DVEXIL_BUILD_BENCH=ON (default build-bench/, configured and brought up to
date with -j4). --check first compiles our translation of the smallest peer
size and runs run(A, B), runs the peer's program in wasm-interp, and
compiles each dense type at 10^4 elements, checking the elements read.
wasm2c's time grows faster than its input (about fourteen minutes at
100,000 functions here): it runs up to --peer-max functions, and a command
whose runs add up to more than --peer-budget seconds (default 120) is not
repeated. Without wabt's programs the peer columns are left empty.
Exit status: 0 when every goal measured holds, 1 when one fails.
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
BENCH = ROOT / "bench"
ARGS = (12345, -678)
SHAPES = ("functions", "one_function", "globals", "declare_func", "blocks", "expression", "dense")
ELEMENT_BYTES = {"i8": 1, "i32": 4, "f32": 4, "f64": 8}
MB = 1e6


def run_measured(cmd):
    """Runs cmd; returns (wall seconds, peak RSS in bytes) of that process alone.

    The peak comes from /usr/bin/time: a child forked (or even vforked) by
    this interpreter would carry the interpreter's own peak into its
    rusage, as Linux records the old address space's peak at exec."""
    with tempfile.NamedTemporaryFile("r") as peak, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *map(str, cmd)],
                              stdout=subprocess.DEVNULL, stderr=err)
        wall = time.perf_counter() - start
        if proc.returncode != 0:
            err.seek(0)
            sys.exit(f"compare.py: {' '.join(map(str, cmd))} failed ({proc.returncode}):\n"
                     + err.read().decode(errors="replace"))
        return wall, int(peak.read().split()[-1]) * 1024


def ensure_build(build):
    """Configures build (Release, with bench/) when needed and brings the
    tool and the floor up to date."""
    if not (build / "CMakeCache.txt").exists():
        print(f"== configuring {build} (Release, with the benchmarks)", file=sys.stderr)
        gen = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", ROOT, "-B", build, *gen, "-DCMAKE_BUILD_TYPE=Release",
                        "-DVEXIL_BUILD_BENCH=ON", "-DVEXIL_BUILD_TESTS=OFF"], check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", "4", "--target", "vexil-translate",
                    "vexil-write-floor"], check=True, stdout=subprocess.DEVNULL)
    return build / "vexil-translate", build / "bench" / "vexil-write-floor"


def gen_vexil(*args):
    out = subprocess.run([sys.executable, BENCH / "gen_vexil.py", *map(str, args)], check=True,
                         capture_output=True, text=True)
    return json.loads(out.stdout)


def measure(commands, rounds, budget):
    """Runs the commands in `rounds` interleaved rounds, the order turning
    each round; a command whose runs add up to more than budget seconds is
    not run again. Returns {name: {"times": [...], "peak": bytes}}; a
    round's times stay at the same index (None where it did not run)."""
    got = {name: {"times": [], "peak": 0} for name, _ in commands}
    for r in range(rounds):
        shift = r % len(commands)
        for name, cmd in commands[shift:] + commands[:shift]:
            spent = sum(t for t in got[name]["times"] if t)
            if spent > budget and name in ("wasm2c", "wat2wasm"):
                got[name]["times"].append(None)
                continue
            wall, peak = run_measured(cmd)
            got[name]["times"].append(wall)
            got[name]["peak"] = max(got[name]["peak"], peak)
    return got


def summary(got):
    """Median time and peak per command, and the per-round ratios of ours
    to each other command."""
    out = {}
    ours = got["ours"]["times"]
    for name, g in got.items():
        times = [t for t in g["times"] if t is not None]
        ratios = [o / t for o, t in zip(ours, g["times"]) if t]
        diffs = [o - t for o, t in zip(ours, g["times"]) if t]
        out[name] = {"seconds": statistics.median(times), "runs": len(times), "peak": g["peak"],
                     "round_ratio": statistics.median(ratios) if ratios else None,
                     "round_diff": statistics.median(diffs) if diffs else None}
    return out


def rounds_for(ns, seconds_hint):
    """Runs of tens of milliseconds are of the size of this machine's noise:
    they get more rounds for their medians."""
    if seconds_hint < 0.05:
        return ns.runs * 8
    if seconds_hint < 0.5:
        return ns.runs * 2
    return ns.runs


def first_run(cmd):
    return run_measured(cmd)[0]


# --- Workloads ------------------------------------------------------------------

def peer_workload(ns, n, tool, floor, work, peer_ok):
    wat, wasm, vx = work / f"w{n}.wat", work / f"w{n}.wasm", work / f"v{n}.vx"
    ours = gen_vexil(n, "-o", vx, "--expect", *ARGS)
    row = {"workload": f"peer {n:,}", "functions": n, "operations": ours["operations"],
           "input_bytes": vx.stat().st_size}
    cpp, vexil_out, floor_out = work / f"v{n}.cpp", work / f"v{n}.out.vx", work / f"f{n}.cpp"
    commands = [("ours", [tool, "--vexil-to-cpp", vx, "-o", cpp])]
    hint = first_run(commands[0][1])
    commands.append(("floor", [floor, vx, cpp, "-o", floor_out]))
    if 4 in ns.goals and n >= 10000:
        commands.append(("vexil", [tool, "--vexil-to-vexil", vx, "-o", vexil_out]))
    if peer_ok:
        peer = json.loads(subprocess.run([sys.executable, ns.gen_wat, str(n), "-o", wat, "--expect",
                                          *map(str, ARGS)], check=True, capture_output=True,
                                         text=True).stdout)
        if peer["expect"]["result"] != ours["expect"]["result"]:
            sys.exit(f"compare.py: the generators disagree on run{ARGS} for N={n}: "
                     f"{peer['expect']['result']} vs {ours['expect']['result']}")
        row["peer_instructions"] = peer["instructions"]
        row["wat_bytes"] = wat.stat().st_size
        if n <= ns.peer_max:
            subprocess.run(["wat2wasm", wat, "-o", wasm], check=True)
            commands.append(("wasm2c", ["wasm2c", wasm, "-o", work / f"w{n}.c"]))
            commands.append(("wat2wasm", ["wat2wasm", wat, "-o", wasm]))
    row["tools"] = summary(measure(commands, rounds_for(ns, hint), ns.peer_budget))
    row["output_bytes"] = cpp.stat().st_size
    if floor_out.read_bytes() != cpp.read_bytes():
        sys.exit(f"compare.py: the floor's output differs from ours for N={n}")
    for f in work.glob(f"*{n}*"):
        f.unlink()
    return row


def dense_workload(ns, element, n, tool, floor, work, goal4=False, scaling=False):
    vx = work / f"dense_{element}_{n}.vx"
    stats = gen_vexil("--shape", "dense", "--ops", n, "--element", element, "-o", vx)
    cpp, floor_out = work / f"dense_{element}.cpp", work / f"dense_{element}.floor.cpp"
    commands = [("ours", [tool, "--vexil-to-cpp", vx, "-o", cpp])]
    hint = first_run(commands[0][1])
    commands.append(("floor", [floor, vx, cpp, "-o", floor_out]))
    if goal4:
        commands.append(("vexil", [tool, "--vexil-to-vexil", vx, "-o", work / "dense.out.vx"]))
    if scaling:
        commands.append(empty_command(tool, work))
    row = {"workload": f"dense {element} {n:,}", "element": element, "units": stats["units"],
           "operations": stats["units"], "input_bytes": vx.stat().st_size,
           "tools": summary(measure(commands, rounds_for(ns, hint), ns.peer_budget)),
           "output_bytes": cpp.stat().st_size}
    for f in (vx, cpp, floor_out):
        f.unlink()
    return row


def empty_command(tool, work):
    """An empty input through the whole tool: what every run costs before
    its first operation (start-up, loading the dialects)."""
    empty = work / "empty.vx"
    empty.write_text("")
    return ("empty", [tool, "--vexil-to-cpp", empty, "-o", work / "empty.cpp"])


def shape_workload(ns, shape, ops, tool, floor, work, goal4):
    if shape == "dense":
        row = dense_workload(ns, "i32", ops, tool, floor, work, goal4, scaling=True)
        row["shape"] = shape
        return row
    vx = work / f"{shape}{ops}.vx"
    stats = gen_vexil("--shape", shape, "--ops", ops, "-o", vx)
    at_top = ["--declare-variables-at-top"] if shape == "blocks" else []
    cpp = work / f"{shape}.cpp"
    commands = [("ours", [tool, "--vexil-to-cpp", *at_top, vx, "-o", cpp])]
    hint = first_run(commands[0][1])
    commands.append(("floor", [floor, vx, cpp, "-o", work / f"{shape}.floor.cpp"]))
    if goal4:
        commands.append(("vexil", [tool, "--vexil-to-vexil", vx, "-o", work / f"{shape}.out.vx"]))
    commands.append(empty_command(tool, work))
    row = {"workload": f"{shape} {stats['operations']:,}", "shape": shape,
           "operations": stats["operations"], "input_bytes": vx.stat().st_size,
           "tools": summary(measure(commands, rounds_for(ns, hint), ns.peer_budget))}
    row["output_bytes"] = cpp.stat().st_size
    for f in work.glob(f"{shape}*"):
        f.unlink()
    return row


# --- Checks ---------------------------------------------------------------------

def check_peer(ns, tool, n, work, peer_ok):
    """Compiles our translation of n functions and runs run(A, B); runs the
    peer's module in wasm-interp; both must give the generators' value."""
    vx, cpp = work / f"check{n}.vx", work / f"check{n}.cpp"
    expected = gen_vexil(n, "-o", vx, "--expect", *ARGS)["expect"]["result"]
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
        sys.exit(f"compare.py: our translated module computes {got}, expected {expected}")
    print(f"== check: our translation of {n} functions computes run{ARGS} = {got}, as expected",
          file=sys.stderr)
    if peer_ok and shutil.which("wasm-interp"):
        wat, wasm = work / f"check{n}.wat", work / f"check{n}.wasm"
        subprocess.run([sys.executable, ns.gen_wat, str(n), "-o", wat, "--entry", *map(str, ARGS)],
                       check=True, capture_output=True)
        subprocess.run(["wat2wasm", wat, "-o", wasm], check=True)
        out = subprocess.run(["wasm-interp", "--run-all-exports", wasm], check=True,
                             capture_output=True, text=True).stdout
        # "main() => i32:VALUE", the value unsigned
        value = int(out.strip().rsplit(":", 1)[1])
        value = value - (1 << 32) if value >= 1 << 31 else value
        if value != expected:
            sys.exit(f"compare.py: the peer's module computes {value} in wasm-interp, "
                     f"expected {expected}")
        print(f"== check: the peer's module computes the same in wasm-interp", file=sys.stderr)
    for element in ns.elements:
        dense = work / f"check_{element}.vx"
        subprocess.run([sys.executable, BENCH / "gen_vexil.py", "--shape", "dense", "--ops", "10000",
                        "--element", element, "-o", dense, "--check", "--translator", tool],
                       check=True, capture_output=True)
    print(f"== check: dense tables of {', '.join(ns.elements)} compile and read back",
          file=sys.stderr)


# --- The goals ------------------------------------------------------------------

def goal_rows(fig, ns):
    """(goal, workload, measure, ours, floor, wasm2c, ratio text, bound, ok) rows."""
    rows = []
    peer = {r["functions"]: r for r in fig.get("peer", [])}
    mbps = lambda r, k="ours": r["input_bytes"] / r["tools"][k]["seconds"] / MB
    secs = lambda r, k: r["tools"][k]["seconds"] if k in r["tools"] else None
    if 1 in ns.goals:
        for n in (10000, 100000):
            if n in peer:
                r = peer[n]
                ratio = r["tools"]["floor"]["round_ratio"]
                rows.append(("G1", r["workload"], "time s", secs(r, "ours"), secs(r, "floor"),
                             secs(r, "wasm2c"), f"ours/floor {ratio:.2f}", "<= 3", ratio <= 3))
                rows.append(("G1", r["workload"], "input MB/s", mbps(r), mbps(r, "floor"), None, "",
                             ">= 150", mbps(r) >= 150))
        if 1000 in peer and "wasm2c" in peer[1000]["tools"]:
            r = peer[1000]
            ratio = r["tools"]["wasm2c"]["round_ratio"]
            rows.append(("G1", r["workload"], "time s", secs(r, "ours"), secs(r, "floor"),
                         secs(r, "wasm2c"), f"ours/wasm2c {ratio:.3f}", "<= 0.25", ratio <= 0.25))
    if 2 in ns.goals and 100000 in peer:
        r = peer[100000]
        per = r["tools"]["ours"]["peak"] / r["input_bytes"]
        rows.append(("G2", r["workload"], "peak MiB", r["tools"]["ours"]["peak"] / 2**20,
                     r["tools"]["floor"]["peak"] / 2**20,
                     r["tools"]["wasm2c"]["peak"] / 2**20 if "wasm2c" in r["tools"] else None,
                     f"B/input B {per:.2f}", "<= 2.5", per <= 2.5))
    if 3 in ns.goals:
        for r in fig.get("dense", []):
            rows.append(("G3", r["workload"], "input MB/s", mbps(r), mbps(r, "floor"), None,
                         f"ours/floor {r['tools']['floor']['round_ratio']:.2f}", ">= 150",
                         mbps(r) >= 150))
            raw = ELEMENT_BYTES[r["element"]] * r["units"]
            bound = 1.5 * r["input_bytes"] + raw
            peak = r["tools"]["ours"]["peak"]
            rows.append(("G3", r["workload"], "peak MiB", peak / 2**20,
                         r["tools"]["floor"]["peak"] / 2**20, None,
                         f"peak/bound {peak / bound:.2f}",
                         f"<= {bound / 2**20:.0f} MiB", peak <= bound))
    if 4 in ns.goals:
        largest = {}
        for r in fig.get("scaling", []):
            if "vexil" in r["tools"] and r["operations"] >= largest.get(r["shape"], (0,))[0]:
                largest[r["shape"]] = (r["operations"], r)
        candidates = [r for r in fig.get("peer", []) if "vexil" in r["tools"]]
        candidates += [r for _, r in largest.values()]
        for r in candidates:
            ratio = 1 / r["tools"]["vexil"]["round_ratio"]
            rows.append(("G4", r["workload"], "time s", secs(r, "ours"), secs(r, "floor"), None,
                         f"vexil/cpp {ratio:.2f} ({secs(r, 'vexil'):.3f} s)", "<= 1", ratio <= 1))
    if 5 in ns.goals and fig.get("scaling"):
        by_shape = {}
        for r in fig["scaling"]:
            by_shape.setdefault(r["shape"], []).append(r)
        for shape, rs in by_shape.items():
            if len(rs) < 2:
                continue
            lo, hi = min(rs, key=lambda r: r["operations"]), max(rs, key=lambda r: r["operations"])
            def t(r):
                return max(r["tools"]["empty"]["round_diff"], 0) / r["operations"]

            def m(r):
                return max(r["tools"]["ours"]["peak"] - r["tools"]["empty"]["peak"], 0) / r["operations"]

            tr = t(hi) / t(lo) if t(lo) else float("inf")
            mr = m(hi) / m(lo) if m(lo) else float("inf")
            what = f"{shape} {lo['operations']:,} -> {hi['operations']:,}"
            rows.append(("G5", what, "ns/op", t(hi) * 1e9, None, None,
                         f"large/small {tr:.2f} ({t(lo) * 1e9:.0f} ns)", "<= 1.2", tr <= 1.2))
            rows.append(("G5", what, "B/op", m(hi), None, None,
                         f"large/small {mr:.2f} ({m(lo):.0f} B)", "<= 1.2", mr <= 1.2))
    return rows


def fmt(x, width):
    if x is None:
        return f"{'-':>{width}}"
    return f"{x:>{width}.3f}" if x < 100 else f"{x:>{width}.0f}"


def print_measurements(fig):
    print("== measurements: median wall time of interleaved runs, largest peak resident set "
          f"(load average {fig['load_average'][0]:.1f} on {fig['cores']} cores at the start)")
    head = (f"{'workload':<24} {'tool':<9} {'runs':>4} {'time s':>9} {'peak MiB':>9} "
            f"{'in MB/s':>8} {'ours/this':>9}")
    print(head)
    print("-" * len(head))
    rows = fig.get("peer", []) + fig.get("dense", []) + fig.get("scaling", [])
    for r in rows:
        for name, t in r["tools"].items():
            rate = r["input_bytes"] / t["seconds"] / MB if name in ("ours", "floor", "vexil") else None
            ratio = t["round_ratio"] if name != "ours" else None
            print(f"{r['workload']:<24} {name:<9} {t['runs']:>4} {t['seconds']:>9.3f} "
                  f"{t['peak'] / 2**20:>9.1f} {fmt(rate, 8)} {fmt(ratio, 9)}")


def print_goals(rows):
    print("== goals: ours = vexil-translate --vexil-to-cpp; ratios are medians of per-round ratios")
    head = (f"{'goal':<4} {'workload':<30} {'measure':<10} {'ours':>9} {'floor':>9} {'wasm2c':>9} "
            f"{'ratio':<34} {'bound':<12} verdict")
    print(head)
    print("-" * len(head))
    for goal, what, measure_, ours, floor, peer, ratio, bound, ok in rows:
        print(f"{goal:<4} {what:<30} {measure_:<10} {fmt(ours, 9)} {fmt(floor, 9)} {fmt(peer, 9)} "
              f"{ratio:<34} {bound:<12} {'PASS' if ok else 'FAIL'}")
    verdicts = {}
    for goal, *_, ok in rows:
        verdicts[goal] = verdicts.get(goal, True) and ok
    if not verdicts:
        print("== no goal is measured at these sizes (G1 needs 1,000, 10,000 or 100,000 functions, "
              "G2 100,000)")
        return True
    print("== " + ", ".join(f"{g} {'PASS' if ok else 'FAIL'}" for g, ok in sorted(verdicts.items())))
    return all(verdicts.values())


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--goals", default="1,2,3,4,5", help="goals to measure (default all)")
    p.add_argument("--sizes", default="1000,10000,100000", help="peer workload sizes (functions)")
    p.add_argument("--dense-elements", type=int, default=10_000_000)
    p.add_argument("--elements", default="i8,i32,f32,f64")
    p.add_argument("--scaling-sizes", default="10000,100000,1000000")
    p.add_argument("--runs", type=int, default=5, help="rounds per workload (more when short)")
    p.add_argument("--peer-max", type=int, default=10000,
                   help="largest peer size that wasm2c runs at (default 10000)")
    p.add_argument("--peer-budget", type=float, default=120.0)
    p.add_argument("--no-peer", action="store_true", help="leave wat2wasm and wasm2c out")
    p.add_argument("--build", type=pathlib.Path, default=ROOT / "build-bench")
    p.add_argument("--gen-wat", type=pathlib.Path, default=BENCH / "gen_wat.py")
    p.add_argument("--json", type=pathlib.Path, help="also write the figures as JSON")
    p.add_argument("--check", action="store_true")
    p.add_argument("--keep", type=pathlib.Path, help="work directory to keep (default: temporary)")
    ns = p.parse_args()
    ns.goals = {int(g) for g in ns.goals.split(",") if g}
    ns.elements = [e for e in ns.elements.split(",") if e]
    if not ns.goals <= {1, 2, 3, 4, 5} or not set(ns.elements) <= set(ELEMENT_BYTES):
        p.error("goals are 1 to 5; elements are i8, i32, f32, f64")
    if not shutil.which("/usr/bin/time"):
        sys.exit("compare.py: /usr/bin/time not found: install the Debian package time")
    peer_ok = not ns.no_peer and all(shutil.which(x) for x in ("wat2wasm", "wasm2c"))
    if not ns.no_peer and not peer_ok:
        print("compare.py: wat2wasm or wasm2c not found (Debian package wabt): the peer columns "
              "stay empty and the wasm2c part of G1 is not measured", file=sys.stderr)
    if peer_ok and not ns.gen_wat.exists():
        sys.exit(f"compare.py: {ns.gen_wat} not found (give --gen-wat)")
    tool, floor = ensure_build(ns.build.resolve())
    # Inputs and outputs live in memory (/dev/shm) where there is one, so
    # that every program is timed at its work and not at the disk's
    # write-back, which comes in bursts of its own.
    shm = pathlib.Path("/dev/shm")
    scratch = shm if shm.is_dir() and os.access(shm, os.W_OK) else None
    work = ns.keep or pathlib.Path(tempfile.mkdtemp(prefix="vexil-compare-", dir=scratch))
    work.mkdir(parents=True, exist_ok=True)
    # A shared machine's load moves every figure: the run states it.
    fig = {"load_average": os.getloadavg(), "cores": os.cpu_count()}
    print(f"== load average {fig['load_average'][0]:.1f} on {fig['cores']} cores at the start",
          file=sys.stderr)
    sizes = [int(x) for x in ns.sizes.split(",") if x]
    try:
        if ns.check:
            check_peer(ns, tool, min(sizes) if sizes else 1000, work, peer_ok)
        if ns.goals & {1, 2, 4}:
            fig["peer"] = []
            for n in sizes:
                print(f"== peer {n:,}", file=sys.stderr)
                fig["peer"].append(peer_workload(ns, n, tool, floor, work, peer_ok))
        if 3 in ns.goals:
            fig["dense"] = []
            for element in ns.elements:
                print(f"== dense {element}", file=sys.stderr)
                fig["dense"].append(dense_workload(ns, element, ns.dense_elements, tool, floor, work))
        if ns.goals & {4, 5}:
            fig["scaling"] = []
            scaling = [int(x) for x in ns.scaling_sizes.split(",") if x]
            for shape in SHAPES:
                print(f"== shape {shape}", file=sys.stderr)
                for ops in scaling:
                    goal4 = 4 in ns.goals and ops == max(scaling)
                    fig["scaling"].append(shape_workload(ns, shape, ops, tool, floor, work, goal4))
    finally:
        if not ns.keep:
            shutil.rmtree(work, ignore_errors=True)
    print_measurements(fig)
    rows = goal_rows(fig, ns)
    ok = print_goals(rows)
    if ns.json:
        ns.json.write_text(json.dumps({"figures": fig, "goals": [list(r) for r in rows]}, indent=1)
                           + "\n")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
