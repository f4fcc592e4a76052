#!/usr/bin/env bash
# imports.py with a python3 that has pefile (scripts/setup.sh installs Debian's).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"
python=$(python_with pefile)
exec "$python" "$here/imports.py" "$@"
