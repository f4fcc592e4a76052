"""The imports of the shipped Windows files, checked two ways without running them.

  imports.py table TABLE FLOOR FILE...
      every import of every FILE is a row of TABLE (packaging/windows-imports.txt)
      whose oldest Windows is no newer than FLOOR (packaging/windows-floor.txt), and
      the Windows versions its PE header asks for are no newer than FLOOR either
  imports.py wine ROOT... -- FILE...
      every import resolves, in the Wine installed under each ROOT ("/" for this
      machine's), to a function Wine implements: forwarders followed, stubs refused
"""
import os
import struct
import sys

import pefile

MACHINES = {0x14C: ("i386", "i386-linux-gnu"), 0x8664: ("x86_64", "x86_64-linux-gnu")}


def version(text):
    return tuple(int(part) for part in text.split("."))


def imports_of(path):
    """(dll, function) of each import, the DLL in lower case; a number for an ordinal."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for symbol in entry.imports:
            yield entry.dll.decode().lower(), (symbol.name.decode() if symbol.name else symbol.ordinal)


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if len(fields) != 4:
                sys.exit(f"{path}:{number}: want DLL FUNCTION VERSION SOURCE, got {line.strip()!r}")
            dll, function, oldest, source = fields
            table[(dll.lower(), function)] = (version(oldest), source)
    return table


def read_floor(path):
    fields = dict(line.split(None, 1) for line in open(path, encoding="utf-8")
                  if line.strip() and not line.startswith("#"))
    return version(fields["version"].strip()) + (int(fields["build"]),), fields["name"].strip()


def header_versions(path):
    """The Windows versions a file's PE header asks for: the loader refuses a file whose
    subsystem version is above the system's own, and the system version is the one
    the file declares."""
    header = pefile.PE(path, fast_load=True).OPTIONAL_HEADER
    return {"operating system": (header.MajorOperatingSystemVersion,
                                 header.MinorOperatingSystemVersion),
            "subsystem": (header.MajorSubsystemVersion, header.MinorSubsystemVersion)}


def check_table(table_path, floor_path, files):
    table = read_table(table_path)
    floor, floor_name = read_floor(floor_path)
    faults = []
    for path in files:
        for field, asked in header_versions(path).items():
            if asked > floor[:2]:
                faults.append(f"{os.path.basename(path)}: its PE header's {field} version is"
                              f" {'.'.join(map(str, asked))}, above the floor ({floor_name}):"
                              " link it for the floor (--major-subsystem-version,"
                              " --major-os-version)")
        for dll, function in sorted(set(imports_of(path)), key=str):
            row = table.get((dll, function))
            name = os.path.basename(path)
            if row is None:
                faults.append(f"{name}: {dll} {function} is not in {table_path}: add it with the"
                              " oldest Windows that has it and where that comes from")
            elif row[0] > floor:
                faults.append(f"{name}: {dll} {function} needs Windows {'.'.join(map(str, row[0]))},"
                              f" above the floor ({floor_name}): look it up at run time behind a"
                              " fallback")
    return faults


class Wine:
    """The PE DLLs of one Wine installation for one machine type."""

    def __init__(self, root, machine):
        arch, triple = MACHINES[machine]
        self.folder = os.path.join(root, "usr/lib", triple, "wine", arch + "-windows")
        self.dlls = {}

    def exports(self, dll):
        if dll not in self.dlls:
            path = os.path.join(self.folder, dll)
            self.dlls[dll] = None
            if os.path.exists(path):
                pe = pefile.PE(path, fast_load=True)
                pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
                self.dlls[dll] = (pe, {s.name.decode() if s.name else s.ordinal: s
                                       for s in pe.DIRECTORY_ENTRY_EXPORT.symbols})
        return self.dlls[dll]

    def resolve(self, dll, function, depth=0):
        """None when implemented, else why not."""
        dll = dll.lower()  # a forwarder names its DLL without the extension
        if not dll.endswith(".dll"):
            dll += ".dll"
        found = self.exports(dll)
        if found is None:
            return f"no {dll} in {self.folder}"
        pe, symbols = found
        symbol = symbols.get(function)
        if symbol is None:
            return f"{dll} exports no {function}"
        if symbol.forwarder:
            target, _, name = symbol.forwarder.decode().rpartition(".")
            if depth > 8:
                return f"{dll}.{function}: a loop of forwarders"
            if name.startswith("#"):
                name = int(name[1:])
            return self.resolve(target, name, depth + 1)
        if is_stub(pe, symbol.address, dll, function):
            return f"{dll}.{function} is a stub in Wine"
        return None


def names_string(pe, rva, text, any_case=False):
    try:
        found = pe.get_string_at_rva(rva, len(text) + 1)
    except Exception:
        return False
    return found.lower() == text.lower().encode() if any_case else found == text.encode()


def is_stub(pe, address, dll, function):
    """Whether the code at address is one of Wine's stubs: code that, before anything
    else, hands the DLL's name and the function's own to the unimplemented-function
    handler (as 32-bit addresses, or relative to the instruction in 64 bits). The DLL's
    name is the one it gives itself, in any case ("KERNEL32.dll")."""
    if not isinstance(function, str):
        return False
    code = pe.get_data(address, 48)
    base = pe.OPTIONAL_HEADER.ImageBase
    seen = set()
    for at in range(len(code) - 3):
        (value,) = struct.unpack_from("<I", code, at)
        (relative,) = struct.unpack_from("<i", code, at)
        for rva in (value - base, address + at + 4 + relative):
            if 0 <= rva < pe.OPTIONAL_HEADER.SizeOfImage:
                if names_string(pe, rva, function):
                    seen.add("function")
                elif names_string(pe, rva, dll, any_case=True):
                    seen.add("dll")
    return seen == {"function", "dll"}


def check_wine(roots, files):
    faults = []
    wines = {}
    for path in files:
        machine = pefile.PE(path, fast_load=True).FILE_HEADER.Machine
        for root in roots:
            wine = wines.setdefault((root, machine), Wine(root, machine))
            for dll, function in sorted(set(imports_of(path)), key=str):
                why = wine.resolve(dll, function)
                if why:
                    faults.append(f"{os.path.basename(path)}: {dll} {function} under the Wine in"
                                  f" {root}: {why}")
    return faults


def main(argv):
    if len(argv) >= 4 and argv[0] == "table":
        faults = check_table(argv[1], argv[2], argv[3:])
        checked = argv[3:]
    elif len(argv) >= 3 and argv[0] == "wine" and "--" in argv:
        split = argv.index("--")
        checked = argv[split + 1:]
        faults = check_wine(argv[1:split], checked)
    else:
        sys.exit(__doc__)
    for fault in faults:
        print(fault)
    count = sum(len(set(imports_of(path))) for path in checked)
    print(f"{'FAILED' if faults else 'ok'}: {count} imports of {len(checked)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
