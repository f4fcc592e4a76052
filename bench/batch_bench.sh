#!/usr/bin/env bash
# timeprovctl's batch conversions (decode - and encode -) on 1,000,000 random values
# over the whole 32-bit range, one a line, against GNU date -f and Python's datetime
# on the same values in the same run, with their results compared; then its peak
# memory on a line of 300 MB (a coprocess's answers: bench/coprocess_bench.sh); then,
# given the harness, the same batches of 10^7 lines against the least program that
# passes them on (cat natively, bench/minimal_cat.c under Wine), the two in turns,
# from a file to a file, natively and under Wine 8 and Wine 10. Prints the tables.
#   bench/batch_bench.sh TIMEPROVCTL [COUNT]
#   bench/batch_bench.sh TIMEPROVCTL COUNT HARNESS [CAT_LINES [WINDOWS_BIN_DIR
#                        [WINE_SESSION_DIR [wine10]]]]
# HARNESS is bench/pipe_harness.c's program; wine10 runs it in scripts/wine10.sh's root.
# A COUNT of 0 leaves out the tables of date, Python and memory.
set -euo pipefail
ctl=${1:?the native timeprovctl}
count=${2:-1000000}
harness=${3:-}
cat_lines=${4:-10000000}
windows=${5:-}
session=${6:-}
wine10=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The 2060 epoch in Unix seconds, for date's @N input and +%s output.
# The goal: at least this many times as fast as date -f, both ways.
goal=25
export TP_EPOCH=2840140800 TP_COUNT=$count TP_GOAL=$goal TZ=UTC

# COUNT 0: the tables against cat alone.
if [ "$count" -gt 0 ]; then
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
fi
[ -n "$harness" ] || exit 0
echo

# Against cat: 10^7 lines each way, and encode with an offset (each line's local time
# by the zone's rules), in turns with the cat of the same setting; best of 3 each.
python3 - "$work" "$cat_lines" <<'PY'
import os, random, sys
work, count = sys.argv[1], int(sys.argv[2])
epoch = int(os.environ["TP_EPOCH"])
random.seed(2061)
with open(f"{work}/cat.decode", "w") as values:
    for _ in range(count // 1000):
        chunk = [random.randint(-2**31 + 86400, 2**31 - 1 - 86400) for _ in range(1000)]
        values.writelines(f"{v}\n" for v in chunk)
PY
"$ctl" decode - <"$work/cat.decode" >"$work/cat.encode"
# Date-times with an offset, each an instant whose local time the zone's rules give
# (no value lies within a day of the range's ends).
sed 's/ /T/; s/$/+05:45/' "$work/cat.encode" >"$work/cat.offset"
"$ctl" encode - <"$work/cat.offset" >"$work/native.offset.expected"
cp "$work/cat.decode" "$work/native.encode.expected"
"$ctl" decode - <"$work/cat.decode" >"$work/native.decode.expected"

# run_pairs KIND HARNESS CAT CTL...: the three batches, cat and timeprovctl in turns;
# a line "KIND WAY cat|ours SECONDS" for each run.
run_pairs() {
    local kind=$1 harness=$2 cat=$3 dir=$4
    shift 4
    local way input
    for _ in 1 2 3; do
        for way in decode encode offset; do
            input=$dir/cat.$way
            local command=decode
            [ "$way" = decode ] || command=encode
            echo "$kind $way cat $("$harness" batch "$input" "$dir/$kind.$way.cat" "$@" "$cat")"
            echo "$kind $way ours $("$harness" batch "$input" "$dir/$kind.$way.ours" "$@" "${ctl_of_kind[$kind]}" "$command" -)"
        done
    done
}
declare -A ctl_of_kind=([native]=$ctl)
{
    run_pairs native "$harness" cat "$work"
    if [ -n "$windows" ] && [ -n "$session" ]; then
        ctl_of_kind[wine8]=$windows/timeprovctl.exe
        (
            # shellcheck disable=SC1091
            . "$session/env"
            run_pairs wine8 "$harness" "$windows/minimal_cat.exe" "$work" wine
        )
    fi
} >"$work/times"
if [ -n "$windows" ] && [ "$wine10" = wine10 ]; then
    # Wine 10's root sees one folder: the programs, the harness and the inputs go there.
    mkdir -p "$work/wine10"
    cp "$windows/timeprovctl.exe" "$windows/minimal_cat.exe" "$harness" "$work/wine10/"
    for way in decode encode offset; do mv "$work/cat.$way" "$work/wine10/"; done
    # shellcheck disable=SC2016 # expanded in the root
    "$(dirname "$0")/../scripts/wine10.sh" script "$work/wine10" '
        for _ in 1 2 3; do
            for way in decode encode offset; do
                command=decode
                [ "$way" = decode ] || command=encode
                echo "wine10 $way cat $(./pipe_harness batch cat.$way wine10.$way.cat wine minimal_cat.exe)"
                echo "wine10 $way ours $(./pipe_harness batch cat.$way wine10.$way.ours wine timeprovctl.exe $command -)"
            done
        done 2>/dev/null' | grep '^wine10 ' >>"$work/times"
fi

python3 - "$work" "$cat_lines" <<'PY'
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
PY
