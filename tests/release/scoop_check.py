"""The Scoop manifest against the release archive and its SHA256SUMS.
    scoop_check.py MANIFEST ZIP URL_BASE SHA256SUMS"""
import hashlib, json, os, sys, zipfile
manifest_path, zip_path, base, sums_path = sys.argv[1:]
manifest = json.load(open(manifest_path))
names = set(zipfile.ZipFile(zip_path).namelist())
digest = hashlib.sha256(open(zip_path, "rb").read()).hexdigest()
assert manifest["license"] == "MIT" and manifest["version"], manifest
top = manifest["extract_dir"]
assert f"{top}/LICENSE" in names and f"{top}/README.txt" in names, top
bins = {}
for arch, entry in manifest["architecture"].items():
    assert entry["url"] == f"{base}/{os.path.basename(zip_path)}", entry["url"]
    assert entry["hash"] == digest, (entry["hash"], digest)
    for program in entry["bin"]:
        assert f"{top}/" + program.replace("\\", "/") in names, program
    bins[arch] = entry["bin"]
assert bins == {"64bit": ["bin64\\timeprovctl.exe"], "32bit": ["bin\\timeprovctl.exe"]}, bins
assert any("timeprov.exe\" /C /I" in line for line in manifest["notes"]), manifest["notes"]
# The next version as a bucket's updater makes it: the page's archive name matched,
# the address and folder with the version put in.
import re
checkver, autoupdate = manifest["checkver"], manifest["autoupdate"]
assert checkver["url"] and re.fullmatch(checkver["regex"], os.path.basename(zip_path)), checkver
found = re.fullmatch(checkver["regex"], os.path.basename(zip_path)).group(1)
assert found == manifest["version"], found
# Its hash from the SHA256SUMS published beside the archive ($baseurl: the address
# without the file's name), which holds the archive's line.
assert f"{digest}  {os.path.basename(zip_path)}\n" in open(sums_path).readlines(), sums_path
for arch, entry in autoupdate["architecture"].items():
    assert entry["url"].replace("$version", found) == manifest["architecture"][arch]["url"], entry
    assert entry["hash"] == {"url": "$baseurl/SHA256SUMS"}, entry
assert autoupdate["extract_dir"].replace("$version", found) == top, autoupdate
# Before an update or a removal, Scoop's own copy of the service stopped, found by
# its program's folder.
script = "\n".join(manifest["uninstaller"]["script"])
assert "status --json" in script and "stop --if-running" in script and "$dir" in script, script
assert set(manifest) <= {"version", "description", "homepage", "license", "architecture",
                         "extract_dir", "notes", "checkver", "autoupdate", "uninstaller"}, manifest.keys()
