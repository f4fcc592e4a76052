#!/usr/bin/env bash
# The Scoop manifest of a release, for its archive: timeprovctl on the PATH in the
# bitness of the machine (bin64\ on 64-bit Windows, bin\ on 32-bit), the archive's
# hash read off the file, how to start the service in the notes, and how a bucket
# finds and fetches the next version (checkver, autoupdate).
#   scoop-manifest.sh ZIP VERSION URL_BASE HOME_URL OUT.json
set -euo pipefail
zip=${1:?the release archive}
version=${2:?its version}
base=${3:?the address the files are downloaded from}
home=${4:?the address of the project page}
out=${5:?the manifest to write}
mkdir -p "$(dirname "$out")"
python3 - "$zip" "$version" "${base%/}" "$home" "$out" <<'PY'
import hashlib, json, os, sys
zip_path, version, base, home, out = sys.argv[1:]
top = os.path.basename(zip_path)[: -len(".zip")]
digest = hashlib.sha256(open(zip_path, "rb").read()).hexdigest()
def architecture(folder):
    return {"url": f"{base}/{os.path.basename(zip_path)}", "hash": digest,
            "bin": [f"{folder}\\timeprovctl.exe"]}
# A new version: found on the project's page by its archive's name, fetched from the
# same address with the version put in.
def for_version(text):
    return text.replace(version, "$version")
manifest = {
    "version": version,
    "description": "The local time for other programs, as seconds from 2060-01-01 00:00:00.",
    "homepage": home,
    "license": "MIT",
    "architecture": {"64bit": architecture("bin64"), "32bit": architecture("bin")},
    "extract_dir": top,
    "checkver": {"url": home, "regex": r"Timeprovider-([\d.]+)-windows\.zip"},
    "autoupdate": {
        "architecture": {arch: {"url": for_version(entry["url"])}
                         for arch, entry in (("64bit", architecture("bin64")), ("32bit", architecture("bin")))},
        "extract_dir": for_version(top),
    },
    "notes": [
        "Start the service (it runs in the background, without a window):",
        "    & \"$dir\\bin\\timeprov.exe\" /C /I",
        "To start it at every log-on, see $dir\\README.txt. Stop it with: timeprovctl stop",
    ],
}
with open(out, "w", newline="\n") as f:
    json.dump(manifest, f, indent=4)
    f.write("\n")
PY
