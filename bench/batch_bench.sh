#!/usr/bin/env bash
# timeprovctl's batch conversions (decode - and encode -) on 1,000,000 random values
# over the whole 32-bit range, one a line, against GNU date -f and Python's datetime
# on the same values in the same run, with their results compared; then its peak
# memory on a line of 300 MB (a coprocess's answers: bench/coprocess_bench.sh).
# Prints two tables.
#   bench/batch_bench.sh TIMEPROVCTL [COUNT]
set -euo pipefail
ctl=${1:?the native timeprovctl}
count=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The 2060 epoch in Unix seconds, for date's @N input and +%s output.
# The goal: at least this many times as fast as date -f, both ways.
goal=25
export TP_EPOCH=2840140800 TP_COUNT=$count TP_GOAL=$goal TZ=UTC

python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
epoch, count = int(os.environ["TP_EPOCH"]), int(os.environ["TP_COUNT"])
random.seed(2060)
values = [random.randint(-2**31, 2**31 - 1) for _ in range(count)]
with open(f"{work}/seconds", "w") as f:
    f.writelines(f"{v}\n" for v in values)
with open(f"{work}/unix", "w") as f:
    f.writelines(f"@{v + epoch}\n" for v in values)
PY

cat >"$work/calendar_of_python.py" <<'PY'
# Python's own calendar: decode or encode one value a line, as timeprovctl does.
import datetime, sys
epoch = datetime.datetime(2060, 1, 1)
out = sys.stdout
if sys.argv[1] == "decode":
    out.writelines((epoch + datetime.timedelta(seconds=int(line))).strftime("%Y-%m-%d %H:%M:%S") + "\n"
                   for line in sys.stdin)
else:
    out.writelines(str(int((datetime.datetime.strptime(line.rstrip("\n"), "%Y-%m-%d %H:%M:%S") - epoch)
                           .total_seconds())) + "\n" for line in sys.stdin)
PY

python3 - "$work" "$ctl" <<'PY'
import os, subprocess, sys, time
work, ctl = sys.argv[1], sys.argv[2]
epoch = int(os.environ["TP_EPOCH"])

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
    python = run(["python3", f"{work}/calendar_of_python.py", way], source, f"{work}/{way}.python", 1)
    rows.append((way, ours, date, python, same))

print(f"| {int(os.environ['TP_COUNT']):,} values | timeprovctl | GNU date -f | Python datetime | date / timeprovctl | goal | same results |")
print("|---|---|---|---|---|---|---|")
for way, ours, date, python, same in rows:
    ratio = date / ours
    print(f"| {way} - | {ours * 1e3:.1f} ms | {date * 1e3:.0f} ms | {python * 1e3:.0f} ms | {ratio:.1f} | >= {os.environ['TP_GOAL']} | "
          f"{'yes' if same else '**no**'} |")
PY

python3 - "$ctl" <<'PY'
import subprocess, sys
ctl = sys.argv[1]

# Peak memory: a 300 MB line with no newline until its end, then a good line, fed
# through a pipe; against the same run on 10^6 plain lines.
def peak_kib(feed):
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", ctl, "decode", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    feed(child.stdin)
    child.stdin.close()
    err = child.stderr.read().decode().split()
    child.wait()
    return int(err[-1])

def long_line(pipe):
    chunk = b"7" * (1 << 20)
    for _ in range(300):
        pipe.write(chunk)
    pipe.write(b"\n0\n")

def plain_lines(pipe):
    pipe.write(b"".join(b"%d\n" % (i * 2147) for i in range(1000000)))

long_kib, plain_kib = peak_kib(long_line), peak_kib(plain_lines)
print()
print("| timeprovctl decode - | figure |")
print("|---|---|")
print(f"| peak memory, a 300 MB line then a good one | {long_kib / 1024:.1f} MiB |")
print(f"| peak memory, 1,000,000 plain lines | {plain_kib / 1024:.1f} MiB |")
PY
