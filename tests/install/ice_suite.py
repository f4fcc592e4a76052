#!/usr/bin/env python3
"""The checks of the Installer's standard validation suite (the ICEs of its full
validation) that apply to these packages, read off a package's tables as msiinfo
exports them (FOLDER/TABLE.idt, an empty file for a table it lacks, and
FOLDER/summary, msiinfo suminfo's output). Microsoft's validator does not run here;
each check is written from the rule its page states, and the self-test shows each
one failing on the package's own tables with one row that breaks the rule.

    ice_suite.py FOLDER              check the tables
    ice_suite.py --self-test FOLDER  each check passes on them, and fails with its row

Left out, and why (the ones ice_test.sh checks itself are ICE03, 38, 43, 57, 60, 61,
63, 64, 68, 91 and 105):
  ICE01          the validator's own test of itself
  ICE06, ICE32   columns and their types against the _Validation table, which wixl
                 does not write (the Installer does not read it)
  ICE07, ICE51   fonts: the packages install none
  ICE10, ICE14   feature trees and their advertising: one feature, never advertised
  ICE13, ICE17, ICE20, ICE23, ICE31, ICE34, ICE44, ICE95, ICE97
                 dialogs, controls, billboards, embedded UI: the packages have no UI
                 of their own
  ICE19, ICE42, ICE50, ICE59, ICE67, ICE90, ICE94, ICE96
                 advertising, classes and shortcuts: none
  ICE22          PublishComponent: none
  ICE25, ICE81   merge modules and digital certificates: none
  ICE41          extensions and verbs: none
  ICE49          registry default values of a non-string type: none
  ICE54          companion files: none
  ICE62, ICE83   isolated components and assemblies: none
  ICE73          the sample packages' codes: the codes are derived (make-msi.sh)
  ICE76          system file protection's BindImage: no system files
  ICE79, ICE92   component and feature references in conditions, GUID-less
                 components: none used
  ICE89, ICE98, ICE100, ICE101, ICE102, ICE103, ICE104
                 progids, shortcut properties, the chainer, and the later ones whose
                 subjects (services' config, MsiServiceConfig) the packages lack
"""
import os
import re
import sys

# Folders the Installer names itself, and public properties it sets or reads.
STANDARD_FOLDERS = {
    "TARGETDIR", "ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder",
    "CommonFiles64Folder", "CommonAppDataFolder", "SystemFolder", "System16Folder",
    "System64Folder", "WindowsFolder", "WindowsVolume", "FontsFolder", "AdminToolsFolder",
    "AppDataFolder", "LocalAppDataFolder", "DesktopFolder", "PersonalFolder", "StartMenuFolder",
    "ProgramMenuFolder", "StartupFolder", "FavoritesFolder", "TemplateFolder", "SendToFolder",
    "RecentFolder", "NetHoodFolder", "PrintHoodFolder", "MyPicturesFolder", "TempFolder"}
STANDARD_PROPERTIES = {
    "Installed", "REMOVE", "REINSTALL", "REINSTALLMODE", "UserSID", "ALLUSERS", "VersionNT",
    "VersionNT64", "ServicePackLevel", "ProductCode", "ProductVersion", "ProductName",
    "Manufacturer", "UpgradeCode", "UILevel", "Privileged", "AdminUser", "LogonUser",
    "Intel", "Msix64", "WindowsBuild", "MsiNTProductType", "UPGRADINGPRODUCTCODE",
    "MSIINSTALLPERUSER", "ACTION", "ADDLOCAL", "ADDSOURCE", "ADDDEFAULT", "ADVERTISE",
    "CustomActionData", "Preselected", "ProductLanguage", "SourceDir", "ARPINSTALLLOCATION",
    "ARPPRODUCTICON", "MsiLogging", "SecureCustomProperties"}
# Properties only the command line or the Installer sets (ICE87).
NOT_AUTHORED = {"ACTION", "ADDLOCAL", "ADDSOURCE", "ADDDEFAULT", "ADVERTISE", "COMPADDLOCAL",
                "COMPADDSOURCE", "COMPADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE",
                "FILEADDDEFAULT", "REINSTALL", "REMOVE", "PATCH", "FEATUREADDLOCAL"}
REQUIRED_EXECUTE = ["CostInitialize", "FileCost", "CostFinalize", "InstallValidate",
                    "InstallInitialize", "InstallFinalize"]
REQUIRED_UI = ["CostInitialize", "FileCost", "CostFinalize", "ExecuteAction"]
# The standard actions that write the script, between InstallInitialize and
# InstallFinalize (RemoveExistingProducts may also stand outside).
SCRIPT_ACTIONS = {"ProcessComponents", "UnpublishFeatures", "RemoveRegistryValues",
                  "RemoveEnvironmentStrings", "RemoveFiles", "RemoveFolders", "CreateFolders",
                  "InstallFiles", "WriteRegistryValues", "WriteEnvironmentStrings",
                  "RegisterUser", "RegisterProduct", "PublishFeatures", "PublishProduct",
                  "InstallExecute", "LockPermissions", "MsiLockPermissionsEx"}
KEYWORDS = {"AND", "OR", "NOT", "XOR", "EQV", "IMP"}
GUID = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")


class Tables:
    """The package's tables, each a list of rows keyed by column name, and its summary."""

    def __init__(self, folder):
        self.tables, self.columns = {}, {}
        for name in os.listdir(folder):
            if name.endswith(".idt"):
                self.read(os.path.join(folder, name), name[:-4])
        self.summary = {}
        summary = os.path.join(folder, "summary")
        if os.path.exists(summary):
            for line in open(summary, encoding="utf-8"):
                key, _, value = line.partition(":")
                self.summary[key.strip()] = value.strip()

    def read(self, path, name):
        text = open(path, encoding="utf-8", newline="").read().replace("\r\n", "\n")
        lines = text.split("\n")
        self.columns[name] = lines[0].split("\t") if lines[0] else []
        self.tables[name] = [dict(zip(self.columns[name], line.split("\t") + [""] * 99))
                             for line in lines[3:] if line]

    def rows(self, name):
        return self.tables.setdefault(name, [])

    def add(self, name, **row):
        self.rows(name).append(row)


def column(row, name):
    return row.get(name, "") or ""


def number(text):
    try:
        return int(text)
    except ValueError:
        return 0


def sequences(db):
    return {name: {r["Action"]: r for r in db.rows(name)}
            for name in ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
                         "AdminUISequence", "AdvtExecuteSequence")}


def at(sequence, action):
    row = sequence.get(action)
    return number(column(row, "Sequence")) if row else None


def conditions(db):
    """Every condition of the package, with where it stands."""
    found = [(f"{t}.{r['Action']}", column(r, "Condition")) for t, s in sequences(db).items()
             for r in s.values()]
    found += [(f"Component.{r['Component']}", column(r, "Condition")) for r in db.rows("Component")]
    found += [(f"LaunchCondition {r['Condition']}", r["Condition"]) for r in db.rows("LaunchCondition")]
    found += [(f"Condition {r.get('Feature_')}", column(r, "Condition")) for r in db.rows("Condition")]
    return [(where, text) for where, text in found if text]


def names_in(condition):
    """The property names a condition reads (not its strings)."""
    bare = re.sub(r'"[^"]*"', '""', condition)
    return {n for n in re.findall(r"(?<![%$&!?\w])[A-Za-z_][A-Za-z0-9_.]*", bare)
            if n.upper() not in KEYWORDS}


def defined_properties(db):
    defined = {r["Property"] for r in db.rows("Property")}
    defined |= {r["Property"] for r in db.rows("AppSearch")}
    defined |= {column(r, "ActionProperty") for r in db.rows("Upgrade")}
    defined |= {r["Source"] for r in db.rows("CustomAction") if number(r["Type"]) & 0x3F in (35, 51)}
    defined |= {r["Directory"] for r in db.rows("Directory")}
    return (defined | STANDARD_PROPERTIES) - {""}


def key_of(db, table):
    return {r[db.columns[table][0]] for r in db.rows(table)} if db.columns.get(table) else set()


# The checks: each gives what breaks its rule (empty: it holds).
def ice02(db):
    files = {r["File"]: r["Component_"] for r in db.rows("File")}
    registry = {r["Registry"]: r["Component_"] for r in db.rows("Registry")}
    bad = []
    for c in db.rows("Component"):
        key = column(c, "KeyPath")
        if not key:
            continue
        own = registry if number(c["Attributes"]) & 4 else files
        if own.get(key) != c["Component"]:
            bad.append(f"{c['Component']}'s key path {key} is none of its own rows")
    return bad


def ice05(db):
    properties = {r["Property"] for r in db.rows("Property")}
    bad = [p for p in ("ProductCode", "ProductLanguage", "ProductName", "ProductVersion",
                       "Manufacturer", "UpgradeCode") if p not in properties]
    return bad + ([] if "TARGETDIR" in key_of(db, "Directory") else ["no TARGETDIR"])


def ice08(db):
    seen, bad = {}, []
    for c in db.rows("Component"):
        code = column(c, "ComponentId").upper()
        if code and code in seen:
            bad.append(f"{c['Component']} and {seen[code]} share {code}")
        seen.setdefault(code, c["Component"])
    return bad


def ice09(db):
    return [c["Component"] for c in db.rows("Component")
            if c["Directory_"] in ("SystemFolder", "System64Folder", "System16Folder")
            and not number(c["Attributes"]) & 16]


def ice12(db):
    directories = key_of(db, "Directory")
    bad = []
    for name, sequence in sequences(db).items():
        finalize = at(sequence, "CostFinalize")
        if finalize is None:
            continue
        for a in db.rows("CustomAction"):
            kind, where = number(a["Type"]) & 0x3F, at(sequence, a["Action"])
            if where is None or where <= 0:
                continue
            if kind == 51 and a["Source"] in directories and where > finalize:
                bad.append(f"{name}.{a['Action']} sets the folder {a['Source']} after CostFinalize")
            if kind == 35 and where < finalize:
                bad.append(f"{name}.{a['Action']} sets a folder (type 35) before CostFinalize")
    return bad


def ice16(db):
    name = next((r["Value"] for r in db.rows("Property") if r["Property"] == "ProductName"), "")
    return [f"ProductName has {len(name)} characters"] if len(name) > 63 else []


def ice18(db):
    # The folder a component creates itself: another component's CreateFolder row for
    # the same folder does not key this one.
    created = {(r["Directory_"], r["Component_"]) for r in db.rows("CreateFolder")}
    return [c["Component"] for c in db.rows("Component")
            if not column(c, "KeyPath") and ((c["Directory_"], c["Component"]) not in created
                                             or c["Directory_"] in STANDARD_FOLDERS)]


def ice21(db):
    featured = {r["Component_"] for r in db.rows("FeatureComponents")}
    return [c["Component"] for c in db.rows("Component") if c["Component"] not in featured]


def ice24(db):
    p = {r["Property"]: r["Value"] for r in db.rows("Property")}
    bad = [] if GUID.fullmatch(p.get("ProductCode", "")) else [f"ProductCode {p.get('ProductCode')}"]
    version = re.fullmatch(r"(\d+)\.(\d+)(?:\.(\d+))?(?:\.(\d+))?", p.get("ProductVersion", ""))
    if not version or int(version[1]) > 255 or int(version[2]) > 255 or int(version[3] or 0) > 65535:
        bad.append(f"ProductVersion {p.get('ProductVersion')}")
    if not p.get("ProductLanguage", "").isdigit():
        bad.append(f"ProductLanguage {p.get('ProductLanguage')}")
    return bad


def ice26(db):
    s = sequences(db)
    return ([f"InstallExecuteSequence lacks {a}" for a in REQUIRED_EXECUTE
             if a not in s["InstallExecuteSequence"]]
            + [f"InstallUISequence lacks {a}" for a in REQUIRED_UI if a not in s["InstallUISequence"]])


def ice27(db):
    s = sequences(db)["InstallExecuteSequence"]
    bad = []
    order = [a for a in REQUIRED_EXECUTE if at(s, a) is not None]
    if [at(s, a) for a in order] != sorted(at(s, a) for a in order):
        bad.append("the costing and script actions out of order: " + ", ".join(order))
    start, end = at(s, "InstallInitialize"), at(s, "InstallFinalize")
    for a in SCRIPT_ACTIONS & set(s):
        if start is not None and end is not None and not start < at(s, a) < end:
            bad.append(f"{a} outside the script")
    for first, then in (("RemoveFiles", "InstallFiles"), ("RemoveRegistryValues", "WriteRegistryValues"),
                        ("RemoveEnvironmentStrings", "WriteEnvironmentStrings"),
                        ("RemoveFolders", "CreateFolders"), ("ProcessComponents", "InstallFiles")):
        if at(s, first) is not None and at(s, then) is not None and at(s, first) > at(s, then):
            bad.append(f"{first} after {then}")
    return bad


def ice30(db):
    components = {r["Component"]: r["Directory_"] for r in db.rows("Component")}
    seen, bad = {}, []
    for f in db.rows("File"):
        for name in f["FileName"].lower().split("|"):
            target = (components.get(f["Component_"]), name)
            if target in seen and seen[target] != f["Component_"]:
                bad.append(f"{name} in {target[0]} by {seen[target]} and {f['Component_']}")
            seen.setdefault(target, f["Component_"])
    return bad


def ice33(db):
    classes = re.compile(r"^(software\\classes\\)?(clsid|typelib|appid|interface|\.[^\\]+|[^\\]+\.[^\\]+\\(clsid|curver))(\\|$)",
                         re.I)
    return [r["Registry"] for r in db.rows("Registry")
            if (number(r["Root"]) == 0 or r["Key"].lower().startswith("software\\classes\\"))
            and classes.match(r["Key"])]


def ice36(db):
    used = {r["Value"] for r in db.rows("Property") if r["Property"] == "ARPPRODUCTICON"}
    for table in ("Shortcut", "Class", "ProgId"):
        used |= {column(r, "Icon_") for r in db.rows(table)}
    return [r["Name"] for r in db.rows("Icon") if r["Name"] not in used]


def ice39(db):
    bad = []
    template = db.summary.get("Template", "")
    if not re.fullmatch(r"(Intel|x64|Arm64);\d+(,\d+)*", template):
        bad.append(f"Template {template}")
    version = number(db.summary.get("Version", "0").split()[0])
    if version < 200:
        bad.append(f"Version {version}")
    words = number(db.summary.get("Source", "0").split()[0])
    if words & ~0xF:
        bad.append(f"Word Count {words}")
    if not GUID.fullmatch(db.summary.get("Revision number (UUID)", "")):
        bad.append("the package code is no upper-case GUID")
    return bad


def ice40(db):
    return [r["Property"] for r in db.rows("Property") if r["Property"] == "REINSTALLMODE"]


def ice45(db):
    bad = [c["Component"] for c in db.rows("Component") if number(c["Attributes"]) & ~0xFFF]
    bad += [f["File"] for f in db.rows("File") if number(column(f, "Attributes")) & ~0x7607]
    return bad


def ice46(db):
    defined = defined_properties(db)
    lower = {}
    for name in defined:
        lower.setdefault(name.lower(), set()).add(name)
    return sorted({f"{where}: {n}" for where, text in conditions(db) for n in names_in(text)
                   if n not in defined and n.lower() in lower})


def ice48(db):
    return [r["Directory"] for r in db.rows("Directory")
            if re.search(r"(^|[:|])([A-Za-z]:\\|\\\\)", column(r, "DefaultDir"))]


def ice52(db):
    return [r["Property"] for r in db.rows("AppSearch") if r["Property"] != r["Property"].upper()]


def ice53(db):
    private = re.compile(r"^software\\(microsoft\\windows\\currentversion\\installer|classes\\installer|"
                         r"policies\\microsoft\\windows\\installer)(\\|$)", re.I)
    return [r["Registry"] for r in db.rows("Registry") if private.match(r["Key"])]


def ice55(db):
    objects = {"File": key_of(db, "File"), "Registry": key_of(db, "Registry"),
               "CreateFolder": {r["Directory_"] for r in db.rows("CreateFolder")}}
    bad = [f"LockPermissions {r['LockObject']}" for r in db.rows("LockPermissions")
           if r["LockObject"] not in objects.get(r["Table"], set()) or not column(r, "Permission")]
    bad += [f"MsiLockPermissionsEx {r['MsiLockPermissionsEx']}" for r in db.rows("MsiLockPermissionsEx")
            if r["LockObject"] not in objects.get(r["Table"], set()) or not column(r, "SDDLText")]
    return bad


def ice56(db):
    parents = {r["Directory"]: column(r, "Directory_Parent") for r in db.rows("Directory")}
    roots = [d for d, p in parents.items() if not p or p == d]
    bad = [] if roots == ["TARGETDIR"] else [f"roots {roots}"]
    target = next((r for r in db.rows("Directory") if r["Directory"] == "TARGETDIR"), {})
    return bad + ([] if column(target, "DefaultDir") == "SourceDir" else ["TARGETDIR is not SourceDir"])


def ice65(db):
    bad = []
    for r in db.rows("Environment"):
        value = column(r, "Value")
        rest = value[4:] if value.startswith("[~];") else value[:-4] if value.endswith(";[~]") else value
        if "[~]" in rest or rest.startswith(";") or rest.endswith(";"):
            bad.append(f"{r['Environment']}: {value}")
    return bad


def ice66(db):
    version = number(db.summary.get("Version", "0").split()[0])
    needs = [(500, t) for t in ("MsiLockPermissionsEx", "MsiServiceConfig", "MsiServiceConfigFailureActions")
             if db.rows(t)]
    needs += [(400, "MsiLogging")] if any(r["Property"] == "MsiLogging" for r in db.rows("Property")) else []
    return [f"{what} needs schema {least}, the summary says {version}" for least, what in needs
            if version < least]


def ice70(db):
    return [r["Registry"] for r in db.rows("Registry")
            if re.match(r"#[^#%]", column(r, "Value")) and not re.fullmatch(r"#[+-]?\d+", r["Value"])]


def ice71(db):
    media = sorted(number(r["DiskId"]) for r in db.rows("Media"))
    return [] if media and media[0] == 1 else [f"the first disk is {media[:1]}"]


def ice74(db):
    return [r["Property"] for r in db.rows("Property") if r["Property"] == "FASTOEM"]


def ice75(db):
    bad = []
    for name, sequence in sequences(db).items():
        finalize = at(sequence, "CostFinalize")
        for a in db.rows("CustomAction"):
            where = at(sequence, a["Action"])
            if (number(a["Type"]) & 0x3F in (17, 18, 21, 22) and where is not None and where > 0
                    and (finalize is None or where < finalize)):
                bad.append(f"{name}.{a['Action']} runs an installed file before CostFinalize")
    return bad


def ice77(db):
    s = sequences(db)["InstallExecuteSequence"]
    start, end = at(s, "InstallInitialize"), at(s, "InstallFinalize")
    return [a["Action"] for a in db.rows("CustomAction")
            if number(a["Type"]) & 0x400 and at(s, a["Action"]) is not None
            and not (start or 0) < at(s, a["Action"]) < (end or 0)]


def ice78(db):
    return [r["Action"] for r in db.rows("AdvtUISequence")]


def ice80(db):
    if not db.summary.get("Template", "").startswith("Intel"):
        return []
    bad = [c["Component"] for c in db.rows("Component") if number(c["Attributes"]) & 256]
    bad += [d for d in key_of(db, "Directory") if d in ("ProgramFiles64Folder", "System64Folder",
                                                       "CommonFiles64Folder")]
    return bad + [a["Action"] for a in db.rows("CustomAction") if number(a["Type"]) & 0x1000]


def ice82(db):
    bad = []
    for name, sequence in sequences(db).items():
        seen = {}
        for action, row in sequence.items():
            n = number(column(row, "Sequence"))
            if n > 0 and n in seen:
                bad.append(f"{name}: {action} and {seen[n]} at {n}")
            seen.setdefault(n, action)
    return bad


def ice84(db):
    s = sequences(db)
    return [f"{t}.{a}" for t, required in (("InstallExecuteSequence", REQUIRED_EXECUTE),
                                            ("InstallUISequence", REQUIRED_UI))
            for a in required if a in s[t] and column(s[t][a], "Condition")]


def ice86(db):
    return [where for where, text in conditions(db) if "AdminUser" in names_in(text)]


def ice87(db):
    return [r["Property"] for r in db.rows("Property") if r["Property"] in NOT_AUTHORED]


def ice88(db):
    defined = defined_properties(db)
    return [r["FileKey"] for r in db.rows("RemoveFile") if column(r, "DirProperty") not in defined]


def ice93(db):
    return [a["Action"] for a in db.rows("CustomAction") if a["Action"] in STANDARD_FOLDERS]


def ice99(db):
    return [d for d in key_of(db, "Directory") if d in STANDARD_PROPERTIES - {"SourceDir"}]


def ice29(db):
    return [f"{t}.{r['Name']}" for t in ("Binary", "Icon") for r in db.rows(t) if len(t) + 1 + len(r["Name"]) > 62]


def ice04(db):
    last = max((number(r["LastSequence"]) for r in db.rows("Media")), default=0)
    return [f["File"] for f in db.rows("File") if number(f["Sequence"]) > last]


def ice69(db):
    files = {r["File"]: r["Component_"] for r in db.rows("File")}
    bad = []
    for table, key in (("Registry", "Registry"), ("Environment", "Environment")):
        for r in db.rows(table):
            for ref in re.findall(r"\[[#!]([^\]]+)\]", column(r, "Value")):
                if files.get(ref) != r["Component_"]:
                    bad.append(f"{table}.{r[key]} names [#{ref}] of another component")
    return bad


def first(db, table, **match):
    return next(r for r in db.rows(table) if all(r.get(k) == v for k, v in match.items()))


def sequence_row(db, action, table="InstallExecuteSequence"):
    return first(db, table, Action=action)


def program(db):
    return next(f for f in db.rows("File") if f["FileName"].lower().endswith(".exe"))


def install_twice(db):
    """The service program again, by another component of its folder."""
    own = first(db, "Component", Component=program(db)["Component_"])
    other = next(c["Component"] for c in db.rows("Component")
                 if c["Directory_"] == own["Directory_"] and c["Component"] != own["Component"])
    db.add("File", **dict(program(db), File="Twice", Component_=other))


# Each check with the one row (or change of a row) that breaks it.
CHECKS = [
    ("ICE02 every key path one of its component's own rows", ice02,
     lambda db: first(db, "Component", Component=program(db)["Component_"]).update(
         KeyPath=next(f["File"] for f in db.rows("File") if f["Component_"] != program(db)["Component_"]))),
    ("ICE04 every file within the media's last sequence", ice04,
     lambda db: program(db).update(Sequence="9999")),
    ("ICE05 the required properties and TARGETDIR", ice05,
     lambda db: db.rows("Property").remove(first(db, "Property", Property="Manufacturer"))),
    ("ICE08 component codes unique", ice08,
     lambda db: db.add("Component", **dict(db.rows("Component")[0], Component="Copy"))),
    ("ICE09 a component in the system folder permanent", ice09,
     lambda db: db.add("Component", Component="InSystem", ComponentId="{00000000-0000-0000-0000-000000000009}",
                       Directory_="SystemFolder", Attributes="0", Condition="", KeyPath="")),
    ("ICE12 a folder set by type 51 before CostFinalize, by type 35 after", ice12,
     lambda db: sequence_row(db, "UseRememberedFolder").update(Sequence="1010")),
    ("ICE16 ProductName within 63 characters", ice16,
     lambda db: first(db, "Property", Property="ProductName").update(Value="T" * 64)),
    ("ICE18 a component without key path keyed by a folder it creates", ice18,
     lambda db: db.add("Component", Component="NoKey", ComponentId="{00000000-0000-0000-0000-000000000018}",
                       Directory_="INSTALLDIR", Attributes="0", Condition="", KeyPath="")),
    ("ICE21 every component in a feature", ice21,
     lambda db: db.rows("FeatureComponents").pop()),
    ("ICE24 the product code, version and language well formed", ice24,
     lambda db: first(db, "Property", Property="ProductCode").update(
         Value=first(db, "Property", Property="ProductCode")["Value"].lower())),
    ("ICE26 the required actions in both sequences", ice26,
     lambda db: db.rows("InstallExecuteSequence").remove(sequence_row(db, "InstallValidate"))),
    ("ICE27 the actions in their order, the script's inside it", ice27,
     lambda db: sequence_row(db, "InstallFiles").update(Sequence="6700")),
    ("ICE29 stream names within 62 characters", ice29,
     lambda db: db.rows("Binary")[0].update(Name="B" * 60)),
    ("ICE30 no file installed twice into one folder", ice30, lambda db: install_twice(db)),
    ("ICE33 no class registration in the Registry table", ice33,
     lambda db: db.add("Registry", Registry="Class", Root="0", Key="CLSID\\{00000000-0000-0000-0000-000000000033}",
                       Name="", Value="x", Component_=db.rows("Registry")[0]["Component_"])),
    ("ICE36 every icon used", ice36,
     lambda db: db.add("Icon", Name="unused.ico", Data="")),
    ("ICE39 the summary well formed", ice39,
     lambda db: db.summary.update({"Template": "Intel,1033"})),
    ("ICE40 no REINSTALLMODE in the Property table", ice40,
     lambda db: db.add("Property", Property="REINSTALLMODE", Value="amus")),
    ("ICE45 no reserved attribute bits", ice45,
     lambda db: db.rows("Component")[0].update(Attributes="65536")),
    ("ICE46 properties in conditions in the case they are defined", ice46,
     lambda db: sequence_row(db, "FindOtherContext").update(Condition="NOT INSTALLED")),
    ("ICE48 no hard-coded folder", ice48,
     lambda db: db.add("Directory", Directory="Fixed", Directory_Parent="TARGETDIR", DefaultDir="C:\\Fixed")),
    ("ICE52 AppSearch's properties public", ice52,
     lambda db: db.rows("AppSearch")[0].update(Property="rememberedDir")),
    ("ICE53 nothing written into the Installer's own keys", ice53,
     lambda db: db.add("Registry", Registry="Private", Root="2",
                       Key="Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\x", Name="x", Value="1",
                       Component_=db.rows("Registry")[0]["Component_"])),
    ("ICE55 every permission on an object of the package, with its permissions", ice55,
     lambda db: db.add("MsiLockPermissionsEx", MsiLockPermissionsEx="Lock", LockObject="NoSuchFolder",
                       Table="CreateFolder", SDDLText="D:P(A;;FA;;;SY)", Condition="")),
    ("ICE56 one root, TARGETDIR, as SourceDir", ice56,
     lambda db: db.add("Directory", Directory="Loose", Directory_Parent="", DefaultDir="Loose")),
    ("ICE65 the environment's [~] with its separator", ice65,
     lambda db: db.add("Environment", Environment="Bad", Name="=-PATH", Value=";[INSTALLDIR]",
                       Component_=db.rows("Component")[0]["Component"])),
    ("ICE66 the schema the tables and properties need", ice66,
     lambda db: db.summary.update({"Version": "300"})),
    ("ICE69 no formatted reference to another component's file", ice69,
     lambda db: db.rows("Registry")[0].update(
         Value="[#" + next(f["File"] for f in db.rows("File")
                           if f["Component_"] != db.rows("Registry")[0]["Component_"]) + "]")),
    ("ICE70 registry numbers well formed", ice70,
     lambda db: db.rows("Registry")[0].update(Value="#12a")),
    ("ICE71 the first medium disk 1", ice71,
     lambda db: db.rows("Media")[0].update(DiskId="2")),
    ("ICE74 no FASTOEM", ice74,
     lambda db: db.add("Property", Property="FASTOEM", Value="1")),
    ("ICE75 an installed file run only after CostFinalize", ice75,
     lambda db: sequence_row(db, "StartService").update(Sequence="900")),
    ("ICE77 actions in the script between InstallInitialize and InstallFinalize", ice77,
     lambda db: sequence_row(db, "StopService").update(Sequence="6700")),
    ("ICE78 no AdvtUISequence", ice78,
     lambda db: db.add("AdvtUISequence", Action="CostInitialize", Condition="", Sequence="800")),
    ("ICE80 nothing 64-bit in a 32-bit package", ice80,
     lambda db: db.rows("Component")[0].update(Attributes=str(number(db.rows("Component")[0]["Attributes"]) | 256))),
    ("ICE82 one action to a sequence number", ice82,
     lambda db: sequence_row(db, "StopService").update(Sequence=sequence_row(db, "StartServiceOnRollback")["Sequence"])),
    ("ICE84 the required actions unconditioned", ice84,
     lambda db: sequence_row(db, "CostFinalize").update(Condition="NOT Installed")),
    ("ICE86 Privileged, never AdminUser, in conditions", ice86,
     lambda db: sequence_row(db, "FindOtherContext").update(Condition="NOT Installed AND AdminUser")),
    ("ICE87 no property only the command line sets", ice87,
     lambda db: db.add("Property", Property="REMOVE", Value="ALL")),
    ("ICE88 every RemoveFile folder a folder or a property", ice88,
     lambda db: db.rows("RemoveFile")[0].update(DirProperty="NOWHERE")),
    ("ICE93 no action named as a standard folder", ice93,
     lambda db: db.add("CustomAction", Action="ProgramFilesFolder", Type="51", Source="X", Target="y")),
    ("ICE99 no folder named as an Installer property", ice99,
     lambda db: db.add("Directory", Directory="Privileged", Directory_Parent="TARGETDIR", DefaultDir="p")),
]


def main(args):
    self_test = args[:1] == ["--self-test"]
    folder = args[-1]
    failures = 0
    for name, check, breaker in CHECKS:
        found = check(Tables(folder))
        if not self_test:
            print(("ok: " if not found else "FAILED: ") + name + ("" if not found else ": " + "; ".join(found)))
            failures += bool(found)
            continue
        broken = Tables(folder)
        breaker(broken)
        caught = check(broken)
        print(("ok: " if caught else "FAILED: ") + name + " fails with its row"
              + (": " + "; ".join(caught) if caught else ""))
        failures += not caught
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
