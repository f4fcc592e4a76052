#!/usr/bin/env bash
# The Scoop manifest of a release, for its archive: timeprovctl on the PATH in the
# bitness of the machine (bin64\ on 64-bit Windows, bin\ on 32-bit), the archive's
# hash as the release's SHA256SUMS gives it (checked against the file), how to start
# the service in the notes, its copy stopped before an update or a removal replaces
# or deletes its files (the uninstaller), and how a bucket finds and fetches the next
# version (checkver, autoupdate: its hash from the SHA256SUMS published beside it).
#   scoop-manifest.sh ZIP SHA256SUMS VERSION URL_BASE HOME_URL OUT.json
set -euo pipefail
zip=${1:?the release archive}
sums=${2:?the SHA256SUMS of the release}
version=${3:?its version}
base=${4:?the address the files are downloaded from}
home=${5:?the address of the project page}
out=${6:?the manifest to write}
mkdir -p "$(dirname "$out")"
python3 "$(dirname "$0")/scoop_manifest.py" "$zip" "$sums" "$version" "${base%/}" "$home" "$out"
