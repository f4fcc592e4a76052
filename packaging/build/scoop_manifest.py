"""The Scoop manifest of a release (scoop-manifest.sh).
    scoop_manifest.py ZIP SHA256SUMS VERSION URL_BASE HOME_URL OUT.json"""
import hashlib, json, os, sys
zip_path, sums_path, version, base, home, out = sys.argv[1:]
name = os.path.basename(zip_path)
top = name[: -len(".zip")]
# sha256sum's lines: the hash, a space, " " or "*", the name.
listed = [line.split()[0] for line in open(sums_path)
          if line.rstrip("\n").split(None, 1)[1:] in ([name], ["*" + name])]
if len(listed) != 1:
    sys.exit(f"scoop-manifest.sh: {sums_path} has {'no line' if not listed else 'more than one line'} "
             f"for {name}; make it with sha256sum beside the archive")
digest = listed[0]
if digest != hashlib.sha256(open(zip_path, "rb").read()).hexdigest():
    sys.exit(f"scoop-manifest.sh: {sums_path} gives {name} another hash than the file's; "
             "make it again from the archive")
def architecture(folder):
    return {"url": f"{base}/{name}", "hash": digest,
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
        "architecture": {arch: {"url": for_version(entry["url"]),
                                "hash": {"url": "$baseurl/SHA256SUMS"}}
                         for arch, entry in (("64bit", architecture("bin64")), ("32bit", architecture("bin")))},
        "extract_dir": for_version(top),
    },
    # Run by Scoop for the installed version before an update and a removal: its own
    # copy of the service (by the program's folder, the version's or "current"), never
    # a copy another install runs.
    "uninstaller": {"script": [
        "$ctl = \"$dir\\bin\\timeprovctl.exe\"",
        "if (Test-Path $ctl) {",
        "    $found = & $ctl status --json | ConvertFrom-Json",
        "    $ours = @(\"$dir\\\", \"$(Split-Path $dir)\\current\\\")",
        "    if ($found.program -and ($ours | Where-Object { $found.program.StartsWith($_, 'OrdinalIgnoreCase') })) {",
        "        & $ctl stop --if-running | Out-Null",
        "    }",
        "}",
    ]},
    "notes": [
        "Start the service (it runs in the background, without a window):",
        "    & \"$dir\\bin\\timeprov.exe\" /C /I",
        "To start it at every log-on, see $dir\\README.txt. Stop it with: timeprovctl stop",
    ],
}
with open(out, "w", newline="\n") as f:
    json.dump(manifest, f, indent=4)
    f.write("\n")
