#!/usr/bin/env bash
# Wine 10, as Debian 13 ships it, in a root file system of its own beside this
# machine's Wine: the Windows tests run there too.
#   wine10.sh ensure                make the root file system when missing or broken
#   wine10.sh version               the Wine version in it
#   wine10.sh run BIN_DIR PROGRAM [ARGUMENTS...]
#                                   run BIN_DIR/PROGRAM under Wine 10 and Xvfb in a
#                                   fresh prefix, with Wine's defaults
#   wine10.sh script BIN_DIR SCRIPT [ARGUMENTS...]
#                                   run the bash SCRIPT there in BIN_DIR, in one Wine
#                                   session, with the caller's standard handles (for
#                                   benchmarks: programs of the host need a static build)
# The root file system is kept between runs in TP_WINE10_ROOT (default:
# ~/.cache/timeprovider/wine10-trixie); making it takes a few minutes. Its packages
# come from the Debian mirror this machine's own package sources name (a machine
# behind a local mirror has no other), or from TP_DEBIAN_MIRROR.
# Needs root (or sudo) for debootstrap, chroot and mounts.
# The scripts run inside the root are in single quotes on purpose:
# shellcheck disable=SC2016
set -euo pipefail
root=${TP_WINE10_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/timeprovider/wine10-trixie}
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
plain_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)

# Made to the end, and its packages still whole.
usable() {
    [ -f "$root/.complete" ] && [ -f "$root/opt/prefix/system.reg" ] &&
        $sudo chroot "$root" "${plain_env[@]}" dpkg-query -W -f='${Status}\n' wine wine32:i386 \
            wine64 xvfb 2>/dev/null | grep -c "install ok installed" | grep -qx 4
}

# Mounts live in a mount namespace of their own: they end with it, so a tree is never
# left with the host's /dev bound into it.
in_namespace() { # in_namespace SCRIPT ARGS...: SCRIPT runs with ROOT set
    $sudo unshare --mount --propagation private \
        env ROOT="$root" BIN="${BIN:-}" ZONE="${ZONE:-UTC}" \
            WINE_ENVIRONMENT="$(grep -v -e '^#' -e '^$' "$(dirname "$0")/wine-environment" | tr '\n' ' ')" \
            bash -c "$@"
}

# The main archive of this machine's package sources (deb822 or one-line form), not
# its security archive.
debian_mirror() {
    if [ -n "${TP_DEBIAN_MIRROR:-}" ]; then
        echo "$TP_DEBIAN_MIRROR"
        return
    fi
    local uri
    uri=$( {
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" { for (i = 2; i <= NF; i++) print $i }'
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }'
    } | grep -E '/debian/?$' | head -n 1)
    [ -n "$uri" ] || { echo "no Debian archive in this machine's package sources: set TP_DEBIAN_MIRROR" >&2; exit 1; }
    echo "${uri%/}"
}

make_root() {
    command -v debootstrap >/dev/null || "$(dirname "$0")/setup.sh" debootstrap >&2
    local mirror
    mirror=$(debian_mirror)
    echo "Making a Debian 13 root file system with Wine 10 in $root" >&2
    $sudo rm -rf --one-file-system "$root"
    $sudo mkdir -p "$(dirname "$root")"
    $sudo debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.log" 2>&1 ||
        { tail -20 "$root.log" >&2; exit 1; }
    in_namespace '
        set -e
        mount -t proc proc "$ROOT/proc"
        mount --rbind /dev "$ROOT/dev"
        cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
        chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive sh -c "
            dpkg --add-architecture i386 &&
            apt-get update -qq &&
            apt-get install -y -qq --no-install-recommends wine wine32:i386 wine64 xvfb xauth \
                xfonts-base tzdata >/dev/null"
    ' >>"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
    # A prefix made once: each run starts from a copy of it, which takes a second
    # where making one takes a minute.
    run_in_root "$root/root" '
        wineboot -i >/tmp/wineboot.log 2>&1
        wineserver -w
        rm -rf /opt/prefix && cp -a /tmp/prefix /opt/prefix
    ' >>"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
    $sudo touch "$root/.complete"
}

# run_in_root FOLDER SCRIPT ARGS...: SCRIPT runs in the root with FOLDER bound on
# /mnt/bin as its working folder, a fresh /tmp, Xvfb on a free display and
# WINEPREFIX=/tmp/prefix.
run_in_root() {
    export BIN=$1 ZONE=${TZ:-UTC}
    shift
    in_namespace '
        set -e
        mount -t proc proc "$ROOT/proc"
        mount --rbind /dev "$ROOT/dev"
        mount -t tmpfs tmpfs "$ROOT/tmp"
        mkdir -p "$ROOT/mnt/bin"
        mount --bind "$BIN" "$ROOT/mnt/bin"
        exec chroot "$ROOT" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 TZ="$ZONE" \
            WINE_ENVIRONMENT="$WINE_ENVIRONMENT" bash -c "$0" inner "$@"
    ' '
        set -e
        cd /mnt/bin
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display </dev/null \
            >/tmp/xvfb.log 2>&1 &
        xvfb=$!
        trap "kill $xvfb 2>/dev/null || true" EXIT
        for _ in $(seq 100); do [ -s /tmp/display ] && break; sleep 0.1; done
        export DISPLAY=:$(cat /tmp/display) WINEPREFIX=/tmp/prefix $WINE_ENVIRONMENT
        script=$1
        shift
        status=0
        bash -c "$script" inner "$@" || status=$?
        exit $status
    ' "$@"
}

case ${1:-} in
ensure)
    usable || make_root
    ;;
version)
    usable || make_root
    echo "wine $($sudo chroot "$root" "${plain_env[@]}" dpkg-query -W -f='${Version}' wine) (Debian $(cat "$root/etc/debian_version"))"
    ;;
run)
    bin=$(cd "${2:?folder of the Windows programs}" && pwd)
    shift 2
    usable || make_root
    $sudo sed -i "$wine_no_debugger_edit" "$root/opt/prefix/system.reg"
    # The programs' output goes through a file: Wine's helper processes outlive them.
    out=$(mktemp)
    status=0
    run_in_root "$bin" '
        echo "Wine under test: $(wine --version) (Debian $(cat /etc/debian_version))"
        cp -a /opt/prefix /tmp/prefix
        status=0
        wine "$@" </dev/null >/tmp/out 2>&1 || status=$?
        wineserver -k || true
        cat /tmp/out
        exit $status
    ' "$@" >"$out" 2>&1 || status=$?
    cat "$out"
    if wine_met_a_stub "$out"; then
        echo "wine10.sh: $1 met a function Wine does not implement (named above):" \
            "call it only through a run-time lookup with a fallback" >&2
        [ "$status" -ne 0 ] || status=1
    fi
    rm -f "$out"
    exit "$status"
    ;;
script)
    bin=$(cd "${2:?folder of the Windows programs}" && pwd)
    shift 2
    usable || make_root
    $sudo sed -i "$wine_no_debugger_edit" "$root/opt/prefix/system.reg"
    run_in_root "$bin" '
        cp -a /opt/prefix /tmp/prefix
        wineserver -p
        status=0
        bash -c "$@" || status=$?
        wineserver -k || true
        exit $status
    ' "$@"
    ;;
*) echo "usage: wine10.sh ensure | version | run BIN_DIR PROGRAM [ARGUMENTS...] | script BIN_DIR SCRIPT [ARGUMENTS...]" >&2; exit 2 ;;
esac
