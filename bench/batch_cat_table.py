"""The table of the batches against cat, from WORK/times.
    batch_cat_table.py WORK CAT_LINES"""
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
best = {}
for line in open(f"{work}/times"):
    kind, way, who, seconds = line.split()
    key = (kind, way, who)
    best[key] = min(best.get(key, float("inf")), float(seconds))
goals = {"native": 2.0, "wine8": 2.5, "wine10": 2.5}
offset_goal = {"native": None, "wine8": 3.0, "wine10": 3.0}
names = {"native": "natively, cat", "wine8": "Wine 8, minimal cat", "wine10": "Wine 10, minimal cat"}
ways = {"decode": "decode -", "encode": "encode -", "offset": "encode -, with offsets"}
def same(kind, way):
    folder = work if kind != "wine10" else f"{work}/wine10"
    path = f"{folder}/{kind}.{way}.ours"
    if not os.path.exists(path):
        return "?"
    with open(path, "rb") as got, open(f"{work}/native.{way}.expected", "rb") as expected:
        return "yes" if got.read().replace(b"\r\n", b"\n") == expected.read() else "**no**"
print(f"| {count:,} lines, file to file | setting | cat | timeprovctl | ratio | goal | | same results |")
print("|---|---|---|---|---|---|---|---|")
for kind in ("native", "wine8", "wine10"):
    for way in ("decode", "encode", "offset"):
        if (kind, way, "ours") not in best:
            continue
        cat, ours = best[(kind, way, "cat")], best[(kind, way, "ours")]
        ratio = ours / cat
        goal = goals[kind] if way != "offset" else offset_goal[kind]
        verdict = "" if goal is None else ("met" if ratio <= goal else "**missed**")
        print(f"| {ways[way]} | {names[kind]} | {cat * 1e3:.0f} ms | {ours * 1e3:.0f} ms | {ratio:.2f} | "
              f"{'' if goal is None else f'<= {goal}'} | {verdict} | {same(kind, way)} |")
