"""The README's layout table names each layer of cmake/layers.txt by its folder, its
library first and the layers it sees."""
import re, sys
layers = {}
for line in open("cmake/layers.txt"):
    if line.strip() and not line.startswith("#"):
        name, folder, _, sees, _ = line.split()
        layers[folder] = (name, set() if sees == "-" else set(sees.split(",")))
rows = {}
for line in open("README.md"):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) == 5 and re.fullmatch(r"`[^`]+/`", cells[0]):
        library = re.match(r"`([^`.]+)", cells[1])
        rows[cells[0].strip("`/")] = (library.group(1) if library else "",
                                      {s.strip() for s in cells[4].split(",") if s.strip()})
bad = [f"{folder}: README says {rows.get(folder)}, cmake/layers.txt {layer}"
       for folder, layer in layers.items() if rows.get(folder) != layer]
if bad:
    sys.exit("README.md's layout table is not cmake/layers.txt:\n  " + "\n  ".join(bad))
