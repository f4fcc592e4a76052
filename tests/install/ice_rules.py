"""The Installer's rules that ice_test.sh names, read off the package's exported tables.
    ice_rules.py TABLES_FOLDER FOLDER_ACCESS"""
import os, re, sys
folder, access_file = sys.argv[1:]

def table(name):
    path = os.path.join(folder, name + ".idt")
    text = open(path, encoding="utf-8", newline="").read().replace("\r\n", "\n")
    return [line.split("\t") for line in text.split("\n")[3:] if line]

def column(row, i):
    return row[i] if len(row) > i else ""

components = {r[0]: {"dir": r[2], "attributes": int(r[3] or 0), "condition": column(r, 4),
                     "keypath": column(r, 5)}
              for r in table("Component")}
files = {r[0]: {"component": r[1], "name": r[2].split("|")[-1], "version": column(r, 4),
                "language": column(r, 5)} for r in table("File")}
directories = {r[0]: r[1] for r in table("Directory")}
registry = {r[0]: {"root": int(r[1]), "component": r[5]} for r in table("Registry")}
removals = table("RemoveFile")
created_folders = table("CreateFolder")
steps = {r[0]: {"condition": column(r, 1), "at": int(r[2]) if column(r, 2) else 0}
         for r in table("InstallExecuteSequence")}
sequence = set(steps)
at = lambda action: steps.get(action, {}).get("at", 0)
shortcuts = table("Shortcut")
actions = {r[0]: {"type": int(r[1]), "source": r[2], "target": column(r, 3)} for r in table("CustomAction")}
kind = lambda action: actions.get(action, {}).get("type", 0)
properties = {r[0]: column(r, 1) for r in table("Property")}
upgrades = [{"code": r[0], "min": r[1], "max": r[2], "attributes": int(r[4] or 0), "remove": column(r, 5),
             "property": column(r, 6)} for r in table("Upgrade")]
summary = open(os.path.join(folder, "summary"), encoding="utf-8").read()
word_count = int(re.search(r"^Source: (\d+)", summary, re.M).group(1))

profile_roots = {"AppDataFolder", "LocalAppDataFolder", "DesktopFolder", "PersonalFolder",
                 "StartMenuFolder", "ProgramMenuFolder", "StartupFolder", "FavoritesFolder",
                 "TemplateFolder", "SendToFolder", "RecentFolder", "NetHoodFolder",
                 "PrintHoodFolder", "MyPicturesFolder"}
# The folders of the whole machine, which a per-user install may not write (ICE105).
machine_roots = {"ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder",
                 "CommonFiles64Folder", "CommonAppDataFolder", "SystemFolder", "System16Folder",
                 "System64Folder", "WindowsFolder", "WindowsVolume", "FontsFolder", "AdminToolsFolder"}
standard = profile_roots | machine_roots | {"TARGETDIR"}

def in_profile(directory):
    while directory:
        if directory in profile_roots:
            return True
        directory = directories.get(directory)
    return False

HKCU, HKLM = 1, 2
def hkcu_keypath(component):
    key = components[component]["keypath"]
    return bool(components[component]["attributes"] & 4) and key in registry and registry[key]["root"] == HKCU

failures = []
def rule(name, ok, detail):
    print(("ok: " if ok else "FAILED: ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)

def warning(name, shown, reason):
    """A warning of Microsoft's validation that the package keeps on purpose."""
    if shown:
        print(f"warning (kept): {name}: {reason}")

# One context, and the summary's elevation mark (Word Count bit 3: none needed) to
# match it: Windows then asks for an administrator exactly for the package that
# installs for every user.
all_users = properties.get("ALLUSERS")
rule("one install context: ALLUSERS=1 or none", all_users in ("1", None), f"ALLUSERS={all_users}")
per_user = all_users is None
rule("the summary asks for elevation exactly for every user", bool(word_count & 8) == per_user,
     f"Word Count {word_count}")
rule("no MSIINSTALLPERUSER (for dual-purpose packages only)", "MSIINSTALLPERUSER" not in properties, "")
# The install folder and the choice of NOLOGONSTART are remembered with the product
# (a registry value, the key path of a component of its own) and read back into the
# property before the folders and the components' conditions are resolved
# (CostFinalize), in both sequences, unless the command line gives one: a repair, an
# upgrade and the removal reach the folder the install chose, and an upgrade keeps
# the start-up entry left out.
rows = {r[0]: r for r in table("Registry")}
locators = {r[0]: r for r in table("RegLocator")}
searches = {r[0]: r[1] for r in table("AppSearch")}
ui_steps = {r[0]: {"condition": column(r, 1), "at": int(r[2]) if column(r, 2) else 0}
            for r in table("InstallUISequence")}
def remembered(action, prop, value, condition=""):
    """Whether action (type 51) sets prop from a registry value of value, written as the
    key path of a component with condition, found by AppSearch before CostFinalize."""
    set_by = actions.get(action, {})
    source = set_by.get("target", "").strip("[]")
    locator = locators.get(searches.get(source, ""), [])
    written = [r for r in rows.values() if r[4] == value
               and r[0] == components.get(r[5], {}).get("keypath")
               and components[r[5]]["condition"] == condition
               and locator[1:4] == r[1:4] and column(locator, 4) == "2"]
    return (set_by.get("source") == prop and kind(action) & 0x3F == 51 and bool(written)
            and all(seq.get(action, {}).get("condition") == f"{source} AND NOT {prop}"
                    and seq.get("AppSearch", {"at": 1 << 30})["at"] < seq[action]["at"]
                    < seq.get("CostFinalize", {"at": 0})["at"] for seq in (steps, ui_steps)))
rule("the install folder remembered with the product and read back before CostFinalize",
     remembered("UseRememberedFolder", "INSTALLDIR", "[INSTALLDIR]"), "")
# In a repair, a re-run, an upgrade and the removal the folder is the installed one
# (UseInstalledFolder, in both sequences once AppSearch and FindRelatedProducts have
# found the product and the earlier versions, before the folder is checked, refused
# and resolved); for a new install a folder given is checked first and refused by a
# launch condition; every refusal's message written into the log by the last action
# before LaunchConditions.
order = lambda seq, *names: all(seq.get(a, {}).get("at", -1) >= 0 for a in names) and [
    seq[a]["at"] for a in names] == sorted(seq[a]["at"] for a in names) and len({seq[a]["at"] for a in names}) == len(names)
earlier = "Installed OR OLDERVERSIONFOUND" + ("" if per_user else " OR FIRSTPACKAGEFOUND")
rule("the installed folder in maintenance and upgrades, a folder given checked, every refusal logged",
     all(kind(a) & 0xC3F == 1 and actions[a]["target"] == a
         for a in ("UseInstalledFolder", "CheckInstallFolder", "LogRefusals"))
     and "Installed OR NOT BADINSTALLDIR" in [r[0] for r in table("LaunchCondition")]
     and all(seq.get("UseInstalledFolder", {}).get("condition", "").startswith(earlier)
             and seq.get("CheckInstallFolder", {}).get("condition") == "NOT Installed"
             and order(seq, "FindRelatedProducts", "AppSearch", "UseRememberedFolder", "UseInstalledFolder",
                       "CheckInstallFolder", "LogRefusals", "LaunchConditions", "CostFinalize")
             and max((v["at"], a) for a, v in seq.items() if v["at"] < seq["LaunchConditions"]["at"])[1]
             == "LogRefusals" for seq in (steps, ui_steps)),
     str({a: (steps.get(a), ui_steps.get(a)) for a in ("UseInstalledFolder", "CheckInstallFolder", "LogRefusals")}))
# The folders above the install folder that the install made: found before the
# components' conditions are read, remembered only where there are some, and removed
# (deferred, its failure ignored) at the end of a removal, as the system account for
# the machine's folders.
made = rows.get(components.get("MadeFolders", {}).get("keypath"), [])
rule("the folders the install made remembered and removed with it",
     kind("FindMadeFolders") & 0xC3F == 1 and at("LaunchConditions") < at("FindMadeFolders") < at("CostFinalize")
     and components.get("MadeFolders", {}).get("condition") == "MADEFOLDERS" and column(made, 4) == "[MADEFOLDERS]"
     and kind("RemoveMadeFolders") & 0x7FF == 0x441 and bool(kind("RemoveMadeFolders") & 0x800) == (not per_user)
     and steps.get("RemoveMadeFolders", {}).get("condition") == 'REMOVE = "ALL"'
     and at("RemoveFiles") < at("RemoveMadeFolders") < at("InstallFinalize")
     and "REMEMBEREDMADE" in searches, f"{made}, {steps.get('RemoveMadeFolders')}")
# A log of every run without /l*v, and the context in the installed programs' name.
rule("MsiLogging set, the name says the context",
     properties.get("MsiLogging") == "voicewarmup"
     and properties.get("ProductName") == ("Timeprovider (per user)" if per_user else "Timeprovider (per machine)"),
     f"{properties.get('MsiLogging')}, {properties.get('ProductName')}")
# NOLOGONSTART=1 leaves out every start-up entry, and only that.
run_key = "software\\microsoft\\windows\\currentversion\\run"
entries = {r[5] for r in rows.values() if r[2].lower() == run_key}
bad = sorted(c for c in entries if components[c]["condition"] != 'NOLOGONSTART <> "1"'
             or components[c]["keypath"] not in rows or rows[components[c]["keypath"]][2].lower() != run_key
             or any(f["component"] == c for f in files.values()))
conditioned = {c for c, v in components.items() if v["condition"]}
rule("NOLOGONSTART=1 leaves out the start-up entry, a component of its own",
     entries and not bad and conditioned <= entries | {"NoLogonStartChoice", "MadeFolders"},
     ", ".join(bad))
# A public property means yes only as "1": every condition reads NOSTART and
# NOLOGONSTART as = "1" or <> "1" (so that "0", empty and none all mean no), but the
# read-back of the remembered choice, which asks whether one was given at all.
reads = []
for where, text in ([(f"{t} {a}", v["condition"]) for t, seq in (("execute", steps), ("UI", ui_steps))
                     for a, v in seq.items() if a != "UseRememberedNoLogonStart"]
                    + [(f"component {c}", v["condition"]) for c, v in components.items()]):
    bare = re.sub(r'\b(NOSTART|NOLOGONSTART)\s*(=|<>)\s*"1"', "", text)
    reads += [f"{where}: {text}" for name in ("NOSTART", "NOLOGONSTART") if re.search(rf"\b{name}\b", bare)]
rule('NOSTART and NOLOGONSTART read as = "1" or <> "1" alone', not reads, "; ".join(reads))
rule("the choice of NOLOGONSTART=1 remembered and read back before CostFinalize",
     remembered("UseRememberedNoLogonStart", "NOLOGONSTART", "1", 'NOLOGONSTART = "1"'), "")
# Another package of the installed version replaces it, unless it is an older
# build: its build (PackageBuild, the UTC time of its sources) is remembered with the
# version as a component's key path, read back into REMEMBEREDBUILD, compared by the
# package's own action after AppSearch and before the launch conditions in both
# sequences, and a newer one refused.
build = properties.get("PackageBuild", "")
locator = locators.get(searches.get("REMEMBEREDBUILD", ""), [])
written = [r for r in rows.values() if r[4] == "[ProductVersion] [PackageBuild]"
           and r[0] == components.get(r[5], {}).get("keypath") and not components[r[5]]["condition"]
           and locator[1:4] == r[1:4] and column(locator, 4) == "2"]
compared = actions.get("FindNewerBuild", {})
conditions = {r[0]: column(r, 1) for r in table("LaunchCondition")}
rule("an older build of the installed version refused",
     re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", build) and written
     and compared.get("type", 0) & 0x3F == 1 and compared.get("source") == "Actions"
     and compared.get("target") == "FindNewerBuild"
     and "Installed OR NOT NEWERBUILDFOUND" in conditions
     and all(seq.get("FindNewerBuild", {}).get("condition") == "NOT Installed AND REMEMBEREDBUILD"
             and seq["AppSearch"]["at"] < seq["FindNewerBuild"]["at"]
             < seq.get("LaunchConditions", {"at": 0})["at"] for seq in (steps, ui_steps)),
     f"PackageBuild={build}, {locator}, {compared}")
# No other folder is set at run time: the folders the tables name are the ones
# installed to (or the one the install chose, as a folder given on the command line
# is), and the rules below read them as they are.
moved = sorted(a for a, v in actions.items() if v["type"] & 0x3F in (35, 51) and v["source"] in directories
               and a != "UseRememberedFolder")
rule("no folder moved by an action", not moved, ", ".join(moved))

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
    machine = any(r["component"] == c and r["root"] == HKLM for r in registry.values())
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
# ICE91: a package that may install for every user puts nothing into a profile.
bad = [] if per_user else sorted(k for k, f in files.items() if in_profile(components[f["component"]]["dir"]))
rule("ICE91 nothing in a profile folder when installed for every user", not bad, ", ".join(bad))
warning("ICE91 files in a profile folder",
        per_user and any(in_profile(components[f["component"]]["dir"]) for f in files.values()),
        "the package installs for the installing user alone (no ALLUSERS), into that user's "
        "programs folder, which is where such a package belongs")
# ICE68: valid action types; no immediate action asks to run elevated (0x800 without
# 0x400), and only actions in the script run on rollback or commit.
valid = {1, 2, 5, 6, 7, 17, 18, 19, 21, 22, 23, 34, 35, 37, 38, 50, 51, 53, 54}
bad = sorted(a for a, v in actions.items()
             if v["type"] & 0x3F not in valid
             or (v["type"] & 0x800 and not v["type"] & 0x400)
             or (v["type"] & 0x300 and not v["type"] & 0x400))
rule("ICE68 valid action types, no elevation outside the script", not bad, ", ".join(bad))
# ICE105, for the per-user package: nothing elevated, nothing of the whole machine.
if per_user:
    bad = sorted(a for a, v in actions.items() if v["type"] & 0x800)
    bad += sorted(d for d in directories if d in machine_roots)
    bad += sorted(k for k, r in registry.items() if r["root"] == HKLM)
    bad += [f"{t} rows" for t in ("ServiceInstall", "ODBCDataSource", "MsiAssembly") if table(t)]
    bad += sorted(r[0] for r in table("Environment") if "*" in r[1].split("PATH")[0])
    rule("ICE105 per user: no elevated action, machine folder, HKLM value, service, data source, "
         "assembly or machine environment variable", not bad, ", ".join(bad))
# The folder on the PATH of its own context, and off it again as a string: the
# package's own actions (the Environment table's removal leaves a ';' under Wine):
# FindPathChange before the script, RemoveFromPath where RemoveEnvironmentStrings
# would stand and AddToPath after the files, each undone on rollback by the one just
# before it, as the system account exactly for the machine's PATH.
def path_action(action, target, condition, undo=False):
    a = actions.get(action, {})
    return (a.get("source") == "Actions" and a.get("target") == target and a["type"] & 0x3F == 1
            and a["type"] & 0x540 == (0x540 if undo else 0x440)
            and bool(a["type"] & 0x800) == (not per_user) and steps.get(action, {}).get("condition") == condition)
rule("the install folder on the context's PATH, taken off it exactly",
     not table("Environment")
     and actions.get("FindPathChange", {}).get("type", 0) & 0xC3F == 1
     and at("CostFinalize") < at("FindPathChange") < at("InstallInitialize")
     and path_action("RemoveFromPath", "RemoveFromPath", 'REMOVE = "ALL"')
     and path_action("PutBackOnPathOnRollback", "AddToPath", 'REMOVE = "ALL"', undo=True)
     and path_action("AddToPath", "AddToPath", 'REMOVE <> "ALL"')
     and path_action("TakeOffPathOnRollback", "RemoveFromPath", 'REMOVE <> "ALL"', undo=True)
     and at("InstallInitialize") < at("PutBackOnPathOnRollback") == at("RemoveFromPath") - 1
     and at("RemoveFromPath") < at("InstallFiles") < at("TakeOffPathOnRollback") == at("AddToPath") - 1
     < at("InstallFinalize"),
     str({a: (actions.get(a), steps.get(a)) for a in ("FindPathChange", "RemoveFromPath", "AddToPath",
                                                      "PutBackOnPathOnRollback", "TakeOffPathOnRollback")}))
# The entry in the installed programs shows the icon the package carries.
icons = {r[0] for r in table("Icon")}
rule("the entry's icon in the package", properties.get("ARPPRODUCTICON") in icons,
     str(properties.get("ARPPRODUCTICON")))
# And its install folder, once the folders are resolved (after CostFinalize) and
# before the entry is written (RegisterProduct; before InstallValidate, by the rule).
setters = [a for a, v in actions.items() if v["type"] & 0x3F == 51 and v["source"] == "ARPINSTALLLOCATION"
           and v["target"] == "[INSTALLDIR]" and a in steps
           and at("CostFinalize") < at(a) < at("InstallValidate") < at("RegisterProduct")]
rule("the entry's install folder", len(setters) == 1, str(setters))
# ICE03: a name that is no 8.3 name carries a short one first (SHORT|long), and a
# short name is 8.3 with no blank.
short = lambda n: re.fullmatch(r"[^.\s|]{1,8}(\.[^.\s|]{1,3})?", n) is not None
long_names = [(t, n) for t, names in (("File", [r[2] for r in table("File")]),
                                      ("Directory", [r[2].split(":")[-1] for r in table("Directory")]))
              for n in names if n not in (".", "SourceDir")
              and not (short(n) or ("|" in n and short(n.split("|")[0])))]
rule("ICE03 every long name with its short name", not long_names, str(long_names))
# ICE60: a versioned file has no hash in MsiFileHash (its version decides).
hashed = [r[0] for r in table("MsiFileHash") if files.get(r[0], {}).get("version")]
rule("ICE60 no hash for a versioned file", not hashed, str(hashed))
# Versioned programs: the installer's file rules compare versions, not dates.
bad = sorted(k for k, f in files.items() if f["name"].lower().endswith((".exe", ".dll"))
             and not (re.fullmatch(r"\d+\.\d+\.\d+\.\d+", f["version"]) and f["language"].isdigit()))
rule("the programs' version and language in the File table", not bad, ", ".join(bad))
# One executable per component; its key path the file, or for the user alone (ICE38)
# an HKCU value.
bad = []
for c, v in components.items():
    own = [k for k, f in files.items() if f["component"] == c]
    if any(files[k]["name"].lower().endswith(".exe") for k in own) and (
            len(own) != 1 or (v["keypath"] != own[0] and not hkcu_keypath(c))):
        bad.append(c)
rule("one executable per component, its key path", not bad, ", ".join(bad))
# Registry values in components of their own, but a per-user component's key path.
bad = [c for c in components if any(r["component"] == c and k != components[c]["keypath"]
                                     for k, r in registry.items())
       and any(f["component"] == c for f in files.values())]
rule("registry values in components of their own", not bad, ", ".join(bad))
# Every folder the package creates is removed.
created = {d for d in directories if d not in standard}
bad = sorted(d for d in created if d not in removed)
rule("every folder it creates is removed", not bad, ", ".join(bad))
# The CreateFolder table's folders are made and removed by two standard actions of
# their own, which must be in the sequence.
bad = sorted({"CreateFolders", "RemoveFolders"} - sequence) if created_folders else []
rule("the folder actions in the sequence", not bad, ", ".join(bad))
# The older version, and another package of this version, are removed inside the
# transaction: a newer install that fails rolls its removal back and leaves it
# installed. A newer version is only detected (and refused by a launch condition).
rule("the removal of an older version inside the transaction",
     at("InstallInitialize") < at("RemoveExistingProducts") < at("InstallFinalize"),
     f"RemoveExistingProducts at {at('RemoveExistingProducts')}")
version, own = properties.get("ProductVersion"), properties.get("UpgradeCode")
older = [u for u in upgrades if u["code"] == own and u["remove"] == "ALL" and not u["attributes"] & 2]
rule("older versions and this one removed, all their features",
     len(older) == 1 and older[0]["max"] == version and older[0]["attributes"] & 0x300 == 0x300,
     str(older))
warning("ICE61 the upgrade's range includes this version", bool(older) and older[0]["max"] == version
        and older[0]["attributes"] & 0x200,
        "another package of the same version and build (signed after unsigned) or of a "
        "newer build replaces the installed one rather than install beside it; an older "
        "build is refused")
# An Upgrade row's property is set by FindRelatedProducts on the client side too: it
# reaches the installing service only as a secure property (the Upgrade table's rule).
secure = set(properties.get("SecureCustomProperties", "").split(";"))
bad = sorted(u["property"] for u in upgrades if u["property"] not in secure)
rule("every upgrade property secure", not bad, ", ".join(bad))
# And the install folder, which an install started unelevated (a double click,
# winget's elevation) hands to the elevated side only if it is secure.
public = {"INSTALLDIR", "NOSTART", "NOLOGONSTART"}
rule(f"the public properties secure ({', '.join(sorted(public))})", public <= secure,
     ";".join(sorted(secure)))
newer = [u for u in upgrades if u["code"] == own and u["attributes"] & 2]
rule("a newer version detected only", len(newer) == 1 and newer[0]["min"] == version
     and not newer[0]["attributes"] & 0x100, str(newer))
# No action on a removal runs an installed file (it may be gone): only the start
# after an install (NOT REMOVE) and the start on rollback, when the files are back.
file_actions = {a for a, v in actions.items() if v["type"] & 0x3F in (17, 18, 21, 22)}
bad = sorted(a for a in file_actions if a in steps and not actions[a]["type"] & 0x100
             and not steps[a]["condition"].startswith("NOT REMOVE"))
rule("no installed file run on a removal", not bad, ", ".join(bad))
# No action starts the service for the system account: its copy would run in session
# 0, where no user's program sees its window.
exe_actions = {a for a, v in actions.items() if v["source"] == "timeprov.exe"}
bad = sorted(a for a in exe_actions if a in steps and 'UserSID <> "S-1-5-18"' not in steps[a]["condition"])
rule("no start of the service for the system account", not bad, ", ".join(bad))
# The running copy ends in the script that removes or replaces its files: a removal,
# the removal of the older version that an upgrade makes (REMOVE="ALL" there; Wine
# runs none of the older package's actions then, so only this table shows it), and a
# repair that replaces files whatever their versions; a re-run that changes nothing
# leaves it alone. Deferred, and its failure fails the operation.
stop, stop_type = steps.get("StopService", {}), kind("StopService")
changes = steps.get("SetProgramsChange", {})
rule("the running copy stopped where its files go or are replaced, an upgrade's removal too",
     stop.get("condition") == "PROGRAMSCHANGE" and kind("SetProgramsChange") & 0x3F == 51
     and actions["SetProgramsChange"]["source"] == "PROGRAMSCHANGE"
     and changes.get("condition", "").startswith('Installed AND (REMOVE = "ALL" OR ')
     and at("SetProgramsChange") < at("InstallInitialize") < at("StopService") < at("RemoveFiles")
     and stop_type & 0x400 and not stop_type & 0x40, f"{stop}, {changes}, type {stop_type}")
# ICE63: the older version's removal right after InstallInitialize, or right after an
# InstallExecute that runs what the script holds before it.
ordered = sorted((v["at"], a) for a, v in steps.items() if v["at"] > 0)
before = [a for n, a in ordered if n < at("RemoveExistingProducts")][-1:]
rule("ICE63 the older version's removal right after InstallInitialize or InstallExecute",
     before in (["InstallInitialize"], ["InstallExecute"]), f"after {before}")
# For every user, installed by the system account: every signed-in user's copy
# stopped in its session (as the system account, in the script, failing the
# operation) before anything of the product changes, the older version's removal
# included, started again on rollback, and after the files are in place; the sessions
# found before the script. Never for another account.
system = 'UserSID = "S-1-5-18"'
find, stop_all = steps.get("FindSessionCopies", {}), steps.get("StopEverySession", {})
start_all, undo = steps.get("StartEverySession", {}), steps.get("StartEverySessionOnRollback", {})
in_script_as_system = lambda a: kind(a) & 0xC00 == 0xC00
# (the package for the installing user alone runs none of them: ICE105)
if not per_user:
    facts = {a: (steps.get(a), kind(a)) for a in ("FindSessionCopies", "StartEverySessionOnRollback",
                                                "StopEverySession", "StartEverySession")}
    rule("every signed-in user's copy stopped and started again, for the system account alone",
         system in find.get("condition", "") and not kind("FindSessionCopies") & 0x400
         and at("CostFinalize") < at("FindSessionCopies") < at("InstallInitialize")
         and undo.get("condition") == system and in_script_as_system("StartEverySessionOnRollback")
         and kind("StartEverySessionOnRollback") & 0x100
         and stop_all.get("condition") == system and in_script_as_system("StopEverySession")
         and not kind("StopEverySession") & 0x340
         and at("InstallInitialize") < at("StartEverySessionOnRollback") < at("StopEverySession")
         < at("RemoveExistingProducts") < at("RemoveFiles")
         and [a for n, a in ordered if at("StopEverySession") < n < at("RemoveExistingProducts")]
         == ["InstallExecute"]
         and system in start_all.get("condition", "") and "NOT REMOVE" in start_all.get("condition", "")
         and in_script_as_system("StartEverySession") and not kind("StartEverySession") & 0x300
         and at("InstallFiles") < at("StartEverySession") < at("InstallFinalize"), str(facts))
# The install folder's access. For every user: the folder every log-on runs the
# service from, and whose timeprovctl is on the machine's PATH, gets the SDDL of
# packaging/folder-access.txt (owned by the system, protected, changed by the system
# and administrators alone) through MsiLockPermissionsEx on its CreateFolder row, with
# no condition, applied by CreateFolders in the script before the files go in; the
# older LockPermissions table not beside it. For the installing user alone: none, the
# folder keeps the access of the user's own profile.
access = [l.strip() for l in open(access_file, encoding="utf-8") if l.strip() and not l.startswith("#")]
locks = [{"object": r[1], "table": r[2], "sddl": r[3], "condition": column(r, 4)}
         for r in table("MsiLockPermissionsEx")]
if per_user:
    rule("the per-user install folder keeps the user's own access", not locks and not table("LockPermissions"),
         str(locks))
else:
    folder_rows = [r for r in created_folders if r[0] == "INSTALLDIR"]
    rule("the install folder protected (MsiLockPermissionsEx on its CreateFolder row)",
         len(access) == 1 and folder_rows and not table("LockPermissions")
         and locks == [{"object": "INSTALLDIR", "table": "CreateFolder", "sddl": access[0], "condition": ""}]
         and at("InstallInitialize") < at("CreateFolders") < at("InstallFiles"),
         f"{locks}, {folder_rows}, CreateFolders at {at('CreateFolders')}")
sys.exit(1 if failures else 0)
