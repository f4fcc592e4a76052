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

fails() { ! "$@"; } # fails COMMAND...: the command must fail (for check)

msi_property() { # msi_property MSI NAME: a value of the MSI's Property table
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}

# Wine's marks of a function it does not implement: the loader's for an import it
# lacks (a warning of its module channel, which wine-environment keeps on) and the
# one it prints when a stub is called.
wine_met_a_stub() { # wine_met_a_stub FILE: FILE holds one of them
    grep -q -e 'No implementation for' -e 'Unimplemented function' "$1"
}
# Wine's debugger off, in a prefix's system.reg (both views of the registry): a fault
# or a called stub then ends the process, with Wine's message, instead of holding it
# in a debugger that waits for ever.
# shellcheck disable=SC2034 # used by the scripts that source this
wine_no_debugger_edit='s/^"Debugger"="winedbg --auto %ld %ld"$/"Debugger"=""/'

windows_floor() { # windows_floor FIELD: a field of packaging/windows-floor.txt (name, version, build, servicepack)
    awk -v field="$1" '$1 == field { sub(/^[^ ]+ +/, ""); print }' \
        "$(dirname "${BASH_SOURCE[0]}")/../packaging/windows-floor.txt"
}

python_with() { # python_with MODULE...: the first python3 on PATH that imports every MODULE
    # (Debian's packages, which setup.sh installs, serve Debian's python3; another
    # python3 earlier on PATH may lack them.)
    local candidate modules
    modules=$(IFS=,; echo "$*")
    while IFS= read -r candidate; do
        "$candidate" -c "import $modules" 2>/dev/null && { echo "$candidate"; return 0; }
    done < <(type -ap python3)
    echo "no python3 on PATH imports $modules (scripts/setup.sh installs Debian's)" >&2
    return 1
}

pkcs11_uri_parts() { # pkcs11_uri_parts URI: each attribute of a PKCS#11 URI (RFC 7512)
    # a line, "path NAME=VALUE" or "query NAME=VALUE"
    local uri=${1#pkcs11:} path query="" attribute
    path=${uri%%\?*}
    [ "$path" = "$uri" ] || query=${uri#*\?}
    local IFS=';'
    for attribute in $path; do [ -z "$attribute" ] || printf 'path %s\n' "$attribute"; done
    IFS='&'
    for attribute in $query; do [ -z "$attribute" ] || printf 'query %s\n' "$attribute"; done
}

pkcs11_uri_without_pin() { # pkcs11_uri_without_pin URI: the URI without the PIN it may
    # carry (pin-value or pin-source, in its path or its query), for command lines and logs
    local kind attribute path="" query=""
    while read -r kind attribute; do
        case $attribute in pin-value=* | pin-source=*) continue ;; esac
        if [ "$kind" = path ]; then path+="${path:+;}$attribute"; else query+="${query:+&}$attribute"; fi
    done < <(pkcs11_uri_parts "$1")
    printf 'pkcs11:%s%s\n' "$path" "${query:+?$query}"
}

pkcs11_uri_pin() { # pkcs11_uri_pin URI: the PIN the URI carries: pin-value, percent-decoded,
    # or the content of the file that pin-source names (file:PATH or PATH), without its
    # line end (a file written by echo ends with one). Status 1 when it carries none, 2
    # when its pin-source cannot be read.
    local kind attribute value
    while read -r kind attribute; do
        case $attribute in
        pin-value=*)
            value=${attribute#pin-value=}
            value=${value//\\/\\\\} # a backslash stands for itself
            printf '%b' "${value//%/\\x}"
            return 0
            ;;
        pin-source=*)
            value=${attribute#pin-source=}
            value=${value#file://}
            value=${value#file:}
            [ -r "$value" ] || { echo "cannot read the PIN's source: $value" >&2; return 2; }
            value=$(<"$value")
            printf '%s' "${value%$'\r'}"
            return 0
            ;;
        esac
    done < <(pkcs11_uri_parts "$1")
    return 1
}

pkcs11_engine_config() { # pkcs11_engine_config MODULE FILE: an OpenSSL configuration whose
    # pkcs11 engine reaches the token through MODULE
    printf 'openssl_conf = init\n[init]\nengines = engines\n[engines]\npkcs11 = pkcs11\n[pkcs11]\nengine_id = pkcs11\nMODULE_PATH = %s\n' \
        "$1" >"$2"
}

pkcs11_sign() { # pkcs11_sign MODULE URI FILE SIGNATURE: SHA-256 signature of FILE by the
    # token's key that URI (RFC 7512) names, through OpenSSL's PKCS#11 engine; the PIN
    # from descriptor 3 unless the URI carries one (pin-value or pin-source), added as
    # a query attribute. A failure (the engine may crash) is reported with OpenSSL's
    # own message, and nothing is left at SIGNATURE.
    local module=$1 uri=$2 file=$3 signature=$4 config said status=0
    case "$uri" in
    *pin-value=* | *pin-source=*) ;;
    *\?*) uri="$uri&pin-source=file:/dev/fd/3" ;;
    *) uri="$uri?pin-source=file:/dev/fd/3" ;;
    esac
    config=$(mktemp)
    pkcs11_engine_config "$module" "$config"
    said=$(OPENSSL_CONF=$config openssl dgst -sha256 -engine pkcs11 -keyform engine -sign "$uri" \
        -out "$signature" "$file" 2>&1) || status=$?
    rm -f "$config"
    [ "$status" = 0 ] && return 0
    rm -f "$signature"
    echo "the token did not sign $(basename "$file") (openssl exit $status):" \
        "$(echo "$said" | grep -v '^Engine "pkcs11" set' | tail -n 1)" >&2
    return 1
}
