"""The short names the package lacks, SHORT~N|long (ICE03), unique within each folder:
for the File table's names and the Directory table's, one a line, "TABLE KEY COLUMN
VALUE" between tabs, for make-msi.sh to write with msibuild.
    short_names.py PACKAGE.msi"""
import re, subprocess, sys
msi = sys.argv[1]
def rows(name):
    text = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in text.replace("\r\n", "\n").split("\n")[3:] if line]
def is_short(name):
    return re.fullmatch(r"[^.\s]{1,8}(\.[^.\s]{1,3})?", name) is not None
def short(name, taken):
    stem, _, ext = name.rpartition(".") if "." in name else (name, "", "")
    base = re.sub(r"[^A-Za-z0-9]", "", stem).upper()[:6]
    for n in range(1, 10):
        candidate = f"{base}~{n}" + (f".{ext.upper()[:3]}" if ext else "")
        if candidate.lower() not in taken:
            taken.add(candidate.lower())
            return candidate
    sys.exit(f"make-msi.sh: no short name for {name}")
files = rows("File")
components = {r[0]: r[2] for r in rows("Component")}
taken = {}
for r in files:
    taken.setdefault(components[r[1]], set()).add(r[2].split("|")[0].lower())
for r in files:
    if "|" not in r[2] and not is_short(r[2]):
        print("File", r[0], "FileName", short(r[2], taken[components[r[1]]]) + "|" + r[2], sep="\t")
for r in rows("Directory"):
    name = r[2]
    if name not in (".", "SourceDir") and "|" not in name and ":" not in name and not is_short(name):
        print("Directory", r[0], "DefaultDir", short(name, set()) + "|" + name, sep="\t")
