"""Each component code the two packages share installs the same rows in both.
    component_rows.py TABLES_FOLDER OLD_NAME NEW_NAME
(the packages' tables in TABLES_FOLDER/old and TABLES_FOLDER/new)"""
import os, sys
folder, old_name, new_name = sys.argv[1:]

def table(side, name):
    text = open(os.path.join(folder, side, name + ".idt"), encoding="utf-8",
                newline="").read().replace("\r\n", "\n")
    return [line.split("\t") for line in text.split("\n")[3:] if line]

def contents(side):
    """Each component code's rows, by what they install rather than their keys."""
    components = {r[0]: r for r in table(side, "Component")}
    keys = {}  # a row's key -> what it installs, for the key path
    rows = {code: set() for code in (r[1] for r in components.values())}
    def add(component, what, key=None):
        if component in components:
            rows[components[component][1]].add(what)
            if key: keys[key] = what
    for r in table(side, "File"):
        add(r[1], ("file", r[2].split("|")[-1].lower(), components.get(r[1], ["", "", ""])[2]), r[0])
    for r in table(side, "Registry"):
        add(r[5], ("registry", r[1], r[2].lower(), r[3].lower(), r[4]), r[0])
    for r in table(side, "Environment"):
        add(r[3], ("environment", r[1].lower(), r[2]))
    for r in table(side, "CreateFolder"):
        add(r[1], ("create folder", r[0]))
    for r in table(side, "RemoveFile"):
        add(r[1], ("remove", r[2], r[3] if len(r) > 3 else "", r[4] if len(r) > 4 else ""))
    for r in components.values():
        key = r[5] if len(r) > 5 else ""
        rows[r[1]].add(("key path", keys.get(key, key)))
    names = {r[1]: r[0] for r in components.values()}
    return rows, names

old_rows, old_names = contents("old")
new_rows, new_names = contents("new")
failures = 0
if not set(old_rows) & set(new_rows):
    print(f"ok: no component code in common with {old_name}")
for code in sorted(set(old_rows) & set(new_rows)):
    if old_rows[code] == new_rows[code]:
        print(f"ok: {new_names[code]} {code} installs what it did in {old_name}")
        continue
    failures += 1
    print(f"FAILED: {new_names[code]} {code} changed since {old_name} and needs a new code:")
    for row in sorted(new_rows[code] - old_rows[code]):
        print("  added:", row)
    for row in sorted(old_rows[code] - new_rows[code]):
        print("  gone: ", row)
sys.exit(1 if failures else 0)
