#!/usr/bin/env bash
# Runs every benchmark and writes docs/benchmarks.md and docs/roundtrip.png: the
# conversions against <chrono> (native), timeprovctl's batches against GNU date and
# Python and against cat (natively, under Wine 8 and Wine 10), as a coprocess, and
# the service against a bare window under Wine in three settings (Wine's defaults
# without a window manager, Managed=N, openbox), its concurrency, the client library,
# and a long run.
#   scripts/bench.sh [ROUNDS REQUESTS LONG_REQUESTS LONG_CLICKS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh openbox gnuplot-nox
rounds=${1:-5}
requests=${2:-5000}
long_requests=${3:-1000000}
long_clicks=${4:-10000}
jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target conversion_bench pipe_harness >/dev/null
scripts/wine10.sh ensure
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target service_bench timeprovctl minimal_cat >/dev/null

echo "== conversions"
conversions=$(build/native/bin/conversion_bench 2>&1)
echo "$conversions"
echo "== batch conversions"
cmake --build --preset native -j "$jobs" --target timeprovctl >/dev/null
batch=$(bench/batch_bench.sh build/native/bin/timeprovctl)
echo "$batch"
echo "== bad lines"
bad=$(bench/bad_lines_bench.sh build/native/bin/timeprovctl)
echo "$bad"

out=build/windows/bench
mkdir -p "$out"
session=""
trap '[ -z "$session" ] || scripts/wine-session.sh stop "$session"' EXIT
echo "== batch conversions against cat, natively and under Wine 8 and 10"
session=$out/session-cat
scripts/wine-session.sh start "$session" defaults
against_cat=$(bench/batch_bench.sh build/native/bin/timeprovctl 0 build/native/bin/pipe_harness \
    10000000 build/windows/bin "$session" wine10 | sed 1d)
echo "$against_cat"
echo "== a coprocess, natively and under Wine 8 and 10"
coprocess=$(bench/coprocess_bench.sh build/native/bin/timeprovctl build/native/bin/pipe_harness \
    build/windows/bin "$session" wine10)
echo "$coprocess"
scripts/wine-session.sh stop "$session"
session=""
settings=(defaults unmanaged openbox)
declare -A described=(
    [defaults]="Wine's defaults, display without a window manager (a headless Wine host)"
    [unmanaged]="\`Managed=N\`, display without a window manager"
    [openbox]="Wine's defaults with a window manager (openbox) on the display")
results=""
for setting in "${settings[@]}"; do
    echo "== the service against a bare window, under Wine: $setting"
    session=$out/session-$setting
    scripts/wine-session.sh start "$session" "$setting"
    table=$(scripts/wine-session.sh run "$session" build/windows/bin/service_bench.exe \
        "$setting" "$out/roundtrip-$setting.dat" "$rounds" "$requests" | tr -d '\r')
    echo "$table"
    results+=$(printf '\n\n%s\n\n%s' "${described[$setting]}." "$(echo "$table" | sed '1,2d')")
    if [ "$setting" = defaults ]; then
        echo "== bad lines, under Wine"
        bad_wine=$(bench/bad_lines_bench.sh build/windows/bin/timeprovctl.exe 1000000 "$session")
        echo "$bad_wine"
        echo "== long run"
        long=$(scripts/wine-session.sh run "$session" build/windows/bin/service_bench.exe \
            --long "$long_requests" "$long_clicks" | tr -d '\r')
        echo "$long"
    fi
    scripts/wine-session.sh stop "$session"
    session=""
done

gnuplot <<PLOT
set terminal pngcairo size 1100,380 font "DejaVu Sans,10"
set output "docs/roundtrip.png"
set multiplot layout 1,3 title "Single round trips right after the start ($rounds rounds x $requests requests each)"
set xlabel "round trip (µs, 5 µs bins)"
set ylabel "share of requests"
set xrange [0:1000]
set grid
set key top right
set title "Wine's defaults, no window manager" font ",9"
plot "$out/roundtrip-defaults.dat" using 1:2 with steps lw 2 title "timeprov", "" using 1:3 with steps lw 2 dt 2 title "bare window"
set title "Managed=N, no window manager" font ",9"
plot "$out/roundtrip-unmanaged.dat" using 1:2 with steps lw 2 title "timeprov", "" using 1:3 with steps lw 2 dt 2 title "bare window"
set title "openbox on the display" font ",9"
plot "$out/roundtrip-openbox.dat" using 1:2 with steps lw 2 title "timeprov", "" using 1:3 with steps lw 2 dt 2 title "bare window"
unset multiplot
PLOT

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
{
    echo "# Benchmarks"
    echo
    echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    echo "Machine: $cpu, $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB;"
    # shellcheck disable=SC1091
    echo "$(. /etc/os-release && echo "$PRETTY_NAME"), $(wine --version), g++ $(g++ -dumpversion),"
    echo "MinGW-w64 $(i686-w64-mingw32-g++-posix -dumpversion) (i686), Xvfb."
    echo
    echo "## Conversions against \`<chrono>\` (native, same inputs, medians of 12 repetitions in random order)"
    echo
    echo '```'
    echo "$conversions" | sed -n '/^Per conversion/,$p'
    echo '```'
    echo
    echo "## Batch conversions against GNU date and Python (native)"
    echo
    echo "\`timeprovctl decode -\` and \`encode -\` on 1,000,000 random values over the whole"
    echo "range, one a line, from a file to a file; \`date -f\` (\`@N\` in, \`+%s\` out, shifted"
    echo "by the 2060 epoch, TZ=UTC) and Python's \`datetime\` on the same values in the same"
    echo "run; best of 7 runs for timeprovctl, 3 for date, 1 for Python. The results are"
    echo "compared line by line; each table gives its goals. Then the peak memory of one line"
    echo "of 300 MB and of 10^6 plain lines."
    echo
    echo "$batch"
    echo
    echo "## Batch conversions against cat"
    echo
    echo "\`bench/batch_bench.sh\` with \`bench/pipe_harness.c\`: \`timeprovctl decode -\`, \`encode -\` and"
    echo "\`encode -\` of date-times with an offset (\`+05:45\`, each line's local time by the"
    echo "zone's rules), 10^7 lines each, from a file to a file, against the least program"
    echo "that passes the same file on (\`cat\` natively, \`bench/minimal_cat.c\` under Wine), the"
    echo "two in turns in one harness, natively, under Wine 8 and Wine 10 (the harness runs in"
    echo "Wine 10's root, \`scripts/wine10.sh script\`); best of 3 each, the start of a Wine"
    echo "process included, TZ=UTC. Every output is compared with the native one."
    echo "Natively \`cat\` copies file to file in the kernel (\`copy_file_range\`), and decode"
    echo "writes twice the bytes it reads; what is left of the native goal is named below."
    echo
    echo "$against_cat"
    echo
    echo "What is left natively (perf, 10^7 lines decoded): the write of the output alone"
    echo "(twice the input's bytes) is about 1.6 x cat, the difference between a run to a file"
    echo "and one to /dev/null; the conversion is 29 ns a line on one thread, its first load"
    echo "of each line most of that (the block comes from another core's cache), in up to"
    echo "four parts at once; and a block's read does not overlap its conversion. Under Wine 8"
    echo "a fifth of a decode's samples were the writer's newline translation to CRLF, a"
    echo "push_back a byte, until it wrote through a pointer. Natively a line with an offset"
    echo "still asks the C library (\`localtime_r\`) for its local time, with no goal of its own."
    echo
    echo "## A coprocess against a minimal cat"
    echo
    echo "\`bench/coprocess_bench.sh\`: one line written to \`timeprovctl decode -\`, its answer"
    echo "awaited, then the next, against the least program that answers at all (\`cat\`"
    echo "natively, \`bench/minimal_cat.c\` under Wine's defaults), and \`encode -\` of a date-time"
    echo "with an offset against one without; each pair in turns in one harness"
    echo "(\`bench/pipe_harness.c\`), natively, under Wine 8 and Wine 10; each line's round"
    echo "trip after a warm-up, median and 25th-75th percentiles. A small read is converted"
    echo "and written on the thread that read it, and asks for one page: Wine 10 touches"
    echo "every page a read asks for before it reads (a 256 KiB request cost a line some 6 µs"
    echo "in one run). The threads of the batches above take over for large blocks, where"
    echo "they pay."
    echo
    echo "$coprocess"
    echo
    echo "## Bad lines against good ones"
    echo
    echo "\`bench/bad_lines_bench.sh\`: \`timeprovctl decode -\` on 10^6 good values, 10^6 empty lines"
    echo "(each a bad item with its message) and 10^6 lines of which every tenth is bad; best"
    echo "of 3 runs. A bad line costs about three times a good one where its message is"
    echo "written to a file, in proportion to its bytes: a message (\`timeprovctl decode: line"
    echo "N: not a 32-bit time value: \"\"\`, 61 bytes on average here) is three times the 20"
    echo "bytes of a good line's output, and writing those bytes is most of a line's cost."
    echo "Natively:"
    echo
    echo "$bad"
    echo
    echo "The Windows build under Wine (its defaults, no window manager), the start of a"
    echo "Wine process included:"
    echo
    echo "$bad_wine"
    echo
    echo "## The service against a bare window (under Wine)"
    echo
    echo "\`service_bench.exe\` is a client program under the same Wine. It starts"
    echo "\`timeprov.exe /C /I\` and \`bare_window.exe\` (one plain top-level window answering"
    echo "\`WM_TIMESERVICE\` code 2 and nothing else) in turns. Start to ready runs from"
    echo "CreateProcess until the window is found by class and caption; the round trips"
    echo "are SendMessage calls made right after that; close to exit runs from a close"
    echo "request (code 1; the bare window: WM_CLOSE) until the process has ended; the"
    echo "peak working set is read before the close. Ratios are timeprov over the bare window."
    echo "With both running, the comparisons are many short pairs of rounds, the two"
    echo "alternating, the ratio taken per pair: \"met\" when even the 75th percentile of the"
    echo "ratios is within the goal, \"missed\" when even the 25th is beyond it, and \"within the"
    echo "spread\" between, where this machine's noise cannot tell."
    echo
    echo "![Distribution of single round trips](roundtrip.png)"
    echo "$results"
    echo
    echo "## A long run (Wine's defaults, no window manager)"
    echo
    echo "$long"
    echo
    echo "Under Wine 8, GetGuiResources and GetProcessHandleCount give 0 for another process,"
    echo "so USER, GDI and kernel objects are not counted from outside; the memory figures"
    echo "above are what Wine reports."
} >docs/benchmarks.md
echo "docs/benchmarks.md and docs/roundtrip.png written"
