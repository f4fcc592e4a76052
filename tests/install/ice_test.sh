#!/usr/bin/env bash
# The Windows Installer's own rules, which wixl does not check, read off the built
# MSI's tables (msitools' msiinfo export): ICE38, ICE43, ICE57 and ICE64, one file as
# key path of each executable's component, a removal for every folder the package
# creates, by the standard actions that do it; the removal of an older version
# inside the transaction, and no start of the service for the system account.
#   ice_test.sh PACKAGE.msi
set -euo pipefail
msi=$(realpath "${1:?an MSI}")
tables=$(mktemp -d)
trap 'rm -rf "$tables"' EXIT
for table in Component File Directory Registry RemoveFile CreateFolder CustomAction Shortcut \
    InstallExecuteSequence; do
    if msiinfo tables "$msi" | grep -qx "$table"; then
        msiinfo export "$msi" "$table" >"$tables/$table"
    else
        : >"$tables/$table"
    fi
done
/usr/bin/python3 - "$tables" <<'PY'
import os, sys
folder = sys.argv[1]

def table(name):
    path = os.path.join(folder, name)
    text = open(path, encoding="utf-8", newline="").read().replace("\r\n", "\n")
    return [line.split("\t") for line in text.split("\n")[3:] if line]

components = {r[0]: {"dir": r[2], "attributes": int(r[3] or 0), "keypath": r[5] if len(r) > 5 else ""}
              for r in table("Component")}
files = {r[0]: {"component": r[1], "name": r[2].split("|")[-1]} for r in table("File")}
directories = {r[0]: r[1] for r in table("Directory")}
registry = {r[0]: {"root": int(r[1]), "component": r[5]} for r in table("Registry")}
removals = table("RemoveFile")
created_folders = table("CreateFolder")
steps = {r[0]: {"condition": r[1] if len(r) > 1 else "", "at": int(r[2]) if len(r) > 2 and r[2] else 0}
         for r in table("InstallExecuteSequence")}
sequence = set(steps)
shortcuts = table("Shortcut")
actions = table("CustomAction")

profile_roots = {"AppDataFolder", "LocalAppDataFolder", "DesktopFolder", "PersonalFolder",
                 "StartMenuFolder", "ProgramMenuFolder", "StartupFolder", "FavoritesFolder",
                 "TemplateFolder", "SendToFolder", "RecentFolder", "NetHoodFolder",
                 "PrintHoodFolder", "MyPicturesFolder"}
standard = profile_roots | {"TARGETDIR", "ProgramFilesFolder", "ProgramFiles64Folder",
                            "CommonFilesFolder", "SystemFolder", "WindowsFolder"}

def in_profile(directory):
    while directory:
        if directory in profile_roots:
            return True
        directory = directories.get(directory)
    return False

HKCU = 1
def hkcu_keypath(component):
    key = components[component]["keypath"]
    return bool(components[component]["attributes"] & 4) and key in registry and registry[key]["root"] == HKCU

failures = []
def rule(name, ok, detail):
    print(("ok: " if ok else "FAILED: ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)

# ICE38: a component in a user's profile has an HKCU registry key path.
bad = [c for c, v in components.items() if in_profile(v["dir"]) and not hkcu_keypath(c)]
rule("ICE38 components in a profile folder have an HKCU key path", not bad, ", ".join(bad))
# ICE43: a component with a non-advertised shortcut has an HKCU key path.
bad = [s[3] for s in shortcuts if len(s) > 4 and not s[4].startswith("[") and not hkcu_keypath(s[3])]
rule("ICE43 components with shortcuts have an HKCU key path", not bad, ", ".join(bad))
# ICE57: no component holds both per-user and per-machine data, and per-user data
# has a per-user key path.
bad = []
for c, v in components.items():
    user = any(r["component"] == c and r["root"] == HKCU for r in registry.values())
    machine = any(r["component"] == c and r["root"] == 2 for r in registry.values())
    for f in files.values():
        if f["component"] == c:
            user, machine = (True, machine) if in_profile(v["dir"]) else (user, True)
    if (user and machine) or (user and not hkcu_keypath(c)):
        bad.append(c)
rule("ICE57 per-user and per-machine data kept apart", not bad, ", ".join(bad))
# ICE64: every profile folder of the package is removed.
removed = {r[3] for r in removals if len(r) > 3}
bad = [d for d in directories if d not in standard and in_profile(d) and d not in removed]
rule("ICE64 profile folders removed", not bad, ", ".join(bad))
# One executable per component, the file its key path.
bad = []
for c, v in components.items():
    own = [k for k, f in files.items() if f["component"] == c]
    if any(files[k]["name"].lower().endswith(".exe") for k in own) and (len(own) != 1 or v["keypath"] != own[0]):
        bad.append(c)
rule("one executable per component, its key path", not bad, ", ".join(bad))
# Registry values in components of their own.
bad = [c for c in components if any(r["component"] == c for r in registry.values())
       and any(f["component"] == c for f in files.values())]
rule("registry values in components of their own", not bad, ", ".join(bad))
# Every folder the package creates is removed: its own directories, and the folders
# its custom actions name.
created = {d for d in directories if d not in standard}
created |= {a[2] for a in actions if len(a) > 2 and int(a[1]) & 0x3F == 51 and a[3].endswith("\\")}
bad = sorted(d for d in created if d not in removed)
rule("every folder it creates is removed", not bad, ", ".join(bad))
# The CreateFolder table's folders are made and removed by two standard actions of
# their own, which must be in the sequence.
bad = sorted({"CreateFolders", "RemoveFolders"} - sequence) if created_folders else []
rule("the folder actions in the sequence", not bad, ", ".join(bad))
# The older version is removed inside the transaction: a newer install that fails
# rolls its removal back and leaves it installed.
at = lambda action: steps.get(action, {}).get("at", 0)
rule("the removal of an older version inside the transaction",
     at("InstallInitialize") < at("RemoveExistingProducts") < at("InstallFinalize"),
     f"RemoveExistingProducts at {at('RemoveExistingProducts')}")
# No action starts the service for the system account: its copy would run in session
# 0, where no user's program sees its window.
exe_actions = {a[0] for a in actions if len(a) > 3 and a[2] == "timeprov.exe"}
bad = sorted(a for a in exe_actions if a in steps and 'UserSID <> "S-1-5-18"' not in steps[a]["condition"])
rule("no start of the service for the system account", not bad, ", ".join(bad))
sys.exit(1 if failures else 0)
PY
