#!/usr/bin/env bash
# timeprovctl decode - as a coprocess (one line written, its answer awaited, then the
# next) against the least program that answers at all: cat natively, a minimal
# Windows cat under Wine (bench/minimal_cat.c), in turns in the same harness. Prints
# the median and spread of a line's round trip and the ratios to the goals.
#   bench/coprocess_bench.sh NATIVE_TIMEPROVCTL [WINDOWS_BIN_DIR WINE_SESSION_DIR [LINES]]
set -euo pipefail
native=${1:?the native timeprovctl}
windows=${2:-}
session=${3:-}
lines=${4:-2000}
python3 - "$native" "$windows" "$session" "$lines" <<'PY'
import os, select, statistics, subprocess, sys, time
native, windows, session, lines = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
wine = ["bash", "-c", '. "$0/env" && exec wine "$@"', session] if session else []

def round_trips(command, count):
    """Each line's round trip in microseconds, after a warm-up of 100 lines."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    into, out = child.stdin.fileno(), child.stdout.fileno()
    times = []
    for i in range(count + 100):
        line = b"%d\n" % (i * 7919)
        start = time.perf_counter()
        os.write(into, line)
        got = b""
        while not got.endswith(b"\n"):
            if not select.select([out], [], [], 30)[0]:
                sys.exit(f"no answer within 30 s from {command}")
            got += os.read(out, 256)
        if i >= 100:
            times.append((time.perf_counter() - start) * 1e6)
    child.stdin.close()
    child.wait()
    return times

def quartiles(times):
    q = statistics.quantiles(times, n=4)
    return q[0], q[1], q[2]

rows = [("natively", ["cat"], [native, "decode", "-"], 2)]
if windows:
    rows.append(("under Wine", wine + [f"{windows}/minimal_cat.exe"],
                 wine + [f"{windows}/timeprovctl.exe", "decode", "-"], 3))
print(f"| {lines:,} lines one at a time | minimal cat: median (25th-75th) | timeprovctl: median (25th-75th) | ratio of medians | goal | |")
print("|---|---|---|---|---|---|")
for name, floor, ours, goal in rows:
    # In turns, so that both meet the same load.
    a, b = [], []
    for _ in range(4):
        a += round_trips(floor, lines // 4)
        b += round_trips(ours, lines // 4)
    fa, fb = quartiles(a), quartiles(b)
    ratio = fb[1] / fa[1]
    verdict = "met" if ratio <= goal else "**missed**"
    print(f"| {name} | {fa[1]:.1f} µs ({fa[0]:.1f}-{fa[2]:.1f}) | {fb[1]:.1f} µs ({fb[0]:.1f}-{fb[2]:.1f}) | "
          f"{ratio:.2f} | <= {goal} | {verdict} |")
PY
