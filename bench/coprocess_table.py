"""The table of coprocess_bench.sh's times: medians, quartiles and their ratios
against the floor.
    coprocess_table.py TIMES LINES"""
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    kind, pair, side, us = line.split()
    times.setdefault((kind, pair, side), []).append(float(us))
names = {"native": "natively", "wine8": "Wine 8", "wine10": "Wine 10"}
floors = {"native": "cat", "wine8": "minimal cat", "wine10": "minimal cat"}
goals = {("native", "cat"): 2, ("wine8", "cat"): 3, ("wine10", "cat"): 3,
         ("wine8", "offset"): 1.5, ("wine10", "offset"): 1.5}
pairs = {"cat": (None, "timeprovctl decode -"),
         "offset": ("encode -, no offset", "encode -, with +05:45")}
print(f"| {int(sys.argv[2]):,} lines one at a time | setting | against | its median (25th-75th) | timeprovctl's | ratio of medians | goal | |")
print("|---|---|---|---|---|---|---|---|")
for pair in ("cat", "offset"):
    for kind in ("native", "wine8", "wine10"):
        if (kind, pair, "ours") not in times:
            continue
        fa, fb = [statistics.quantiles(times[(kind, pair, side)], n=4) for side in ("floor", "ours")]
        ratio = fb[1] / fa[1]
        goal = goals.get((kind, pair))
        verdict = "" if goal is None else ("met" if ratio <= goal else "**missed**")
        print(f"| {pairs[pair][1]} | {names[kind]} | {pairs[pair][0] or floors[kind]} | {fa[1]:.1f} µs ({fa[0]:.1f}-{fa[2]:.1f}) | "
              f"{fb[1]:.1f} µs ({fb[0]:.1f}-{fb[2]:.1f}) | {ratio:.2f} | "
              f"{'' if goal is None else f'<= {goal}'} | {verdict} |")
