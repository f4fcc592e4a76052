#!/usr/bin/env bash
# A private Wine environment with its own virtual X display.
#   wine-session.sh start DIR [SETTING]  start Xvfb and a wineserver for the prefix DIR/prefix
#   wine-session.sh run DIR CMD...       run CMD (a Windows program and its arguments) in it,
#                                        with this script's standard input and output, and
#                                        its standard error apart
#   wine-session.sh stop DIR             end the wineserver, the display and any window manager
# SETTING (a prefix made for another setting is made anew):
#   defaults   (default) no window manager and Wine's own defaults, as a headless Wine
#              host and anyone running the program without our scripts has them
#   unmanaged  no window manager, and Wine told not to wait for one (Managed=N)
#   openbox    Wine's defaults with a window manager (openbox) on the display
set -euo pipefail
action=${1:?start, run or stop}
dir=$(mkdir -p "${2:?state folder}" && cd "$2" && pwd)
shift 2
env_file=$dir/env
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

start() {
    local setting=${1:-defaults}
    case $setting in unmanaged | defaults | openbox) ;; *) echo "unknown setting: $setting" >&2; exit 2 ;; esac
    stop_quietly
    # Xvfb takes the first free display itself, so that sessions started at the same
    # time never race for one, and says which once it listens.
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" </dev/null \
        >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
    [ -s "$dir/display" ] || { echo "Xvfb did not start: $dir/xvfb.log" >&2; exit 1; }
    local display
    display=$(cat "$dir/display")
    if [ "$setting" = openbox ]; then
        command -v openbox >/dev/null || "$(dirname "$0")/setup.sh" openbox
        DISPLAY=:$display openbox </dev/null >"$dir/openbox.log" 2>&1 &
        echo $! >"$dir/openbox.pid"
    fi
    cat >"$env_file" <<ENV
export DISPLAY=:$display
export WINEPREFIX=$dir/prefix
ENV
    grep -v -e '^#' -e '^$' "$(dirname "$0")/wine-environment" | sed 's/^/export /' >>"$env_file"
    # shellcheck disable=SC1090
    . "$env_file"
    if [ "$(cat "$dir/setting" 2>/dev/null)" != "$setting" ]; then
        rm -rf "$WINEPREFIX"
        echo "$setting" >"$dir/setting"
    fi
    if [ ! -f "$WINEPREFIX/user.reg" ]; then
        # A new prefix is a copy of one made by wineboot once for this Wine version and
        # kept (a prefix is made in some twenty seconds and copied in one).
        local cache=${XDG_CACHE_HOME:-$HOME/.cache}/timeprovider
        local template
        template=$cache/wine-prefix-$(wine --version | tr -c 'A-Za-z0-9.\n' _)
        if [ ! -f "$template/user.reg" ]; then
            mkdir -p "$cache"
            local made
            made=$(mktemp -d "$cache/prefix.XXXXXX")
            WINEPREFIX=$made wineboot -i >"$dir/wineboot.log" 2>&1
            WINEPREFIX=$made wineserver -w
            # Whoever made one first keeps theirs.
            mv -T "$made" "$template" 2>/dev/null || rm -rf "$made"
        fi
        rm -rf "$WINEPREFIX"
        copy_prefix "$template" "$WINEPREFIX"
        # Without a window manager Wine waits for one, two seconds each time a managed
        # window is hidden. The product hides none, so it needs no such setting; the
        # tests and benchmarks compare with it.
        if [ "$setting" = unmanaged ]; then
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$dir/wineboot.log" 2>&1
        fi
    fi
    # (The server is down: the registry is read from the file at its start.)
    sed -i "$wine_no_debugger_edit" "$WINEPREFIX/system.reg"
    echo "Wine under test: $(wine --version) ($setting)"
    # One server for the whole session, kept up between programs.
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
}

# copy_prefix FROM TO: a prefix of its own, on a few megabytes of disk. Wine only ever
# reads the program images it puts in a prefix (it rewrites them when its version
# changes, and the template is made per version), so those are hard links to the
# template's; everything else (the registry, the users' folders) is a copy. Where the
# two are on different file systems, all of it is copied.
copy_prefix() {
    local from=$1 to=$2
    if ! cp -al "$from" "$to" 2>/dev/null; then
        rm -rf "$to"
        cp -a "$from" "$to"
        return
    fi
    find "$to" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
        -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.tlb' -o -iname '*.cpl' \
        -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.nls' \
        -o -iname '*.vxd' -o -iname '*.com' -o -iname '*.msstyles' \) \
        -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
}

stop_quietly() {
    if [ -f "$env_file" ]; then
        # shellcheck disable=SC1090
        (. "$env_file" && wineserver -k) >/dev/null 2>&1 || true
    fi
    local pidfile
    for pidfile in "$dir/openbox.pid" "$dir/xvfb.pid"; do
        [ -f "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    done
}

case $action in
start) start "$@" ;;
run)
    # shellcheck disable=SC1090
    . "$env_file"
    # The program gets our standard input and output as they are: a pipe's reader that
    # goes is one the program sees go. Its standard error goes through a file, passed on
    # as it grows: Wine's helper processes (services, the desktop), which start with the
    # first program and outlive it, and a copy of the service that the program starts
    # hold the standard error they were given open, and would keep our caller waiting.
    # The file is read to its end once the program has ended, and searched for stubs.
    err=$(mktemp "$dir/run.XXXXXX")
    status=0
    # (A program started with & would get no standard input: it is given ours.)
    wine "$@" <&0 2>"$err" &
    program=$!
    tail -c +1 -s 0.05 -f --pid="$program" "$err" >&2 &
    relay=$!
    wait "$program" || status=$?
    wait "$relay" || true
    if wine_met_a_stub "$err"; then
        echo "wine-session.sh: $1 met a function Wine does not implement (named above):" \
            "call it only through a run-time lookup with a fallback" >&2
        [ "$status" -ne 0 ] || status=1
    fi
    rm -f "$err"
    exit "$status"
    ;;
stop) stop_quietly ;;
*) echo "unknown action: $action" >&2; exit 2 ;;
esac
