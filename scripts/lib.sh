# shellcheck shell=bash
# Shell functions that several scripts share; sourced, never run:
#   . "$(dirname "$0")/lib.sh"   (or the path from the sourcing script's own folder)

# sudo where this is not root, nothing where it is.
# shellcheck disable=SC2034 # used by the scripts that source this
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# Test scripts: each check says ok or FAILED, and failures counts the latter.
failures=0
check() { # check WHAT COMMAND...: the command must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

msi_property() { # msi_property MSI NAME: a value of the MSI's Property table
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
