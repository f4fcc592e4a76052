"""The tracked files: none a Windows or ELF program (by its first bytes), and none
under a top-level entry that scripts/checks/top-level.txt does not name.
    tree.py LIST FILE...   (the tracked files, relative to the top of the tree)
    tree.py --self-test    (the check on a small tree that breaks each rule, and on one
                            that keeps them)"""
import os
import sys
import tempfile

# A Windows program begins with the 64 bytes of the DOS header, "MZ" first and zeros
# within (which no text has), an ELF file with "\x7fELF".
def kind(start):
    if start.startswith(b"MZ") and b"\0" in start[:64]:
        return "a Windows program"
    return "an ELF program" if start.startswith(b"\x7fELF") else None


def problems(list_path, files, root="."):
    with open(os.path.join(root, list_path), encoding="utf-8") as f:
        named = {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    found = []
    for path in files:
        top = path.split("/", 1)[0]
        if top not in named:
            found.append(f"{path}: {top} is not named in {list_path} (name it there, or git rm it)")
        if not os.path.isfile(os.path.join(root, path)):  # deleted in the work tree
            continue
        with open(os.path.join(root, path), "rb") as f:
            program = kind(f.read(64))
        if program:
            found.append(f"{path} is {program}: build it, do not commit it (git rm --cached)")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        tree = {"list.txt": b"# the entries\nlist.txt  this list\ntools  tools\ndocs  docs\n",
                "docs/MZ notes.md": b"MZ, the DOS header's mark, begins a program\n",
                "tools/timeprov.exe": b"MZ\x90\x00\x03", "tools/timeprovctl": b"\x7fELF\x01",
                "0048:warn:module:load_dll/timeprov.exe": b"# text\n"}
        for path, content in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "wb") as f:
                f.write(content)
        found = problems("list.txt", list(tree), root)
        expected = ["tools/timeprov.exe is a Windows", "tools/timeprovctl is an ELF",
                    "0048:warn:module:load_dll/timeprov.exe: 0048:warn:module:load_dll is not named"]
        missed = [e for e in expected if not any(p.startswith(e) for p in found)]
        if missed or len(found) != len(expected):
            sys.exit(f"tree.py --self-test: found {found}, expected {expected}")
        if problems("list.txt", ["list.txt", "docs/MZ notes.md"], root):
            sys.exit("tree.py --self-test: refuses a tree that keeps the rules")


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        self_test()
    else:
        found = problems(sys.argv[1], sys.argv[2:])
        if found:
            sys.exit("the tree holds what it should not:\n  " + "\n  ".join(found))
