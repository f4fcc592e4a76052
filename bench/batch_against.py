"""timeprovctl's batches against GNU date -f and Python's datetime on the same values,
their results compared.
    batch_against.py WORK TIMEPROVCTL"""
import os, subprocess, sys, time
work, ctl = sys.argv[1], sys.argv[2]
epoch = int(os.environ["TP_EPOCH"])
calendar_of_python = os.path.join(os.path.dirname(os.path.abspath(__file__)), "calendar_of_python.py")

def run(command, source, target, rounds):
    best = None
    for _ in range(rounds):
        with open(source) as i, open(target, "w") as o:
            start = time.perf_counter()
            subprocess.run(command, stdin=i, stdout=o, check=True)
            elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best

rows = []
for way in ("decode", "encode"):
    source = f"{work}/seconds" if way == "decode" else f"{work}/dates"
    ours = run([ctl, way, "-"], source, f"{work}/{way}.ours", 7)
    if way == "decode":
        date = run(["date", "-f", f"{work}/unix", "+%Y-%m-%d %H:%M:%S"], "/dev/null", f"{work}/decode.date", 3)
        same = open(f"{work}/decode.ours").read() == open(f"{work}/decode.date").read()
        os.rename(f"{work}/decode.ours", f"{work}/dates")
    else:
        date = run(["date", "-f", f"{work}/dates", "+%s"], "/dev/null", f"{work}/encode.date", 3)
        shifted = "".join(f"{int(v) - epoch}\n" for v in open(f"{work}/encode.date"))
        same = open(f"{work}/encode.ours").read() == shifted == open(f"{work}/seconds").read()
    python = run(["python3", calendar_of_python, way], source, f"{work}/{way}.python", 1)
    rows.append((way, ours, date, python, same))

print(f"| {int(os.environ['TP_COUNT']):,} values | timeprovctl | GNU date -f | Python datetime | date / timeprovctl | goal | same results |")
print("|---|---|---|---|---|---|---|")
for way, ours, date, python, same in rows:
    ratio = date / ours
    print(f"| {way} - | {ours * 1e3:.1f} ms | {date * 1e3:.0f} ms | {python * 1e3:.0f} ms | {ratio:.1f} | >= {os.environ['TP_GOAL']} | "
          f"{'yes' if same else '**no**'} |")
