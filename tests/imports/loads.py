"""No DLL of the product is loaded by a name alone: a name is looked for in the
program's folder first, where whoever may write it could put a DLL of their own.

  loads.py SOURCE_DIR
      every LoadLibrary call in the folders of cmake/layers.txt is the one in
      forms/systemlibrary.cpp, which names the system folder's full path, or one
      that maps a file as data (LOAD_LIBRARY_AS_DATAFILE, _AS_IMAGE_RESOURCE), which
      runs nothing of it; a string given to one anywhere is a fault
  loads.py --self-test
      the faults above are found in a fixture, and what is no call is left alone
"""
import os
import re
import sys

CALL = re.compile(r"\b(?:LoadLibrary(?:Ex)?[AW]?|LoadPackagedLibrary)\s*\(\s*(L?\")?")
LOADER = os.path.join("forms", "systemlibrary.cpp")
AS_DATA = re.compile(r"\bLOAD_LIBRARY_AS_(?:DATAFILE(?:_EXCLUSIVE)?|IMAGE_RESOURCE)\b")


def without_comments(text):
    """The text with its comments and the insides of its strings blanked out."""
    def blank(match):
        kept = match.group(0)
        inside = re.sub(r"[^\n]", " ", kept)
        return '"' + inside[1:-1] + '"' if match.group(1) else inside
    return re.sub(r'//[^\n]*|/\*.*?\*/|("(?:\\.|[^"\\\n])*")', blank, text, flags=re.S)


def flags_of(text, start):
    """The third argument of the call whose "(" ends just before start, LoadLibraryEx's
    flags; empty where it has none."""
    depth, commas, last = 1, 0, start
    for at in range(start, len(text)):
        depth += {"(": 1, ")": -1}.get(text[at], 0)
        if depth == 1 and text[at] == ",":
            commas, last = commas + 1, at + 1
        if depth == 0:
            return text[last:at] if commas == 2 else ""
    return ""


def faults_in(name, text):
    faults = []
    for match in CALL.finditer(without_comments(text)):
        line = text.count("\n", 0, match.start()) + 1
        if match.group(1):
            faults.append(f"{name}:{line}: loads a DLL by a name of its own")
        elif name != LOADER and not AS_DATA.search(flags_of(text, match.end())):
            faults.append(f"{name}:{line}: loads a DLL other than through forms/systemlibrary.h")
    return faults


def folders(source):
    for line in open(os.path.join(source, "cmake", "layers.txt"), encoding="utf-8"):
        fields = line.split()
        if fields and not line.startswith("#"):
            yield fields[1]


def check(source):
    faults = []
    for folder in folders(source):
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if name.endswith((".c", ".cpp", ".h")):
                relative = os.path.join(folder, name)
                with open(os.path.join(source, relative), encoding="utf-8") as f:
                    faults += faults_in(relative, f.read())
    return faults


def self_test():
    fixture = {
        'LoadLibraryA("oleacc.dll")': 1,
        'LoadLibraryW(L"ole32.dll")': 1,
        'LoadLibraryExW (L"x.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)': 1,
        "LoadLibraryA(name.c_str())": 1,  # outside the loader
        "LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE |\n"
        "               LOAD_LIBRARY_AS_IMAGE_RESOURCE)": 0,  # mapped as data
        "LoadLibraryExW(Path(LOAD_LIBRARY_AS_DATAFILE), nullptr, 0)": 1,
        "LoadLibraryA(LOAD_LIBRARY_AS_DATAFILE)": 1,  # no flags: the name alone
        "LoadLibraryExW(path, nullptr, 0); f(LOAD_LIBRARY_AS_DATAFILE)": 1,
        'LoadLibraryExW(L"x.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)': 1,
        'LoadSystemLibrary(L"oleacc.dll")': 0,
        'GetModuleHandleA("kernel32.dll")': 0,
        '// LoadLibraryA("oleacc.dll") once': 0,
        '/* LoadLibraryA("a.dll") */ f();': 0,
        'const char* s = "LoadLibraryA(";': 0,
    }
    wrong = [f"{text!r}: {len(faults_in('forms/x.cpp', text))} faults, not {n}"
             for text, n in fixture.items() if len(faults_in("forms/x.cpp", text)) != n]
    if faults_in(LOADER, "LoadLibraryExW(path.c_str(), nullptr, 0)"):
        wrong.append("the loader's own call is a fault")
    if len(faults_in(LOADER, 'LoadLibraryExW(L"x.dll", nullptr, 0)')) != 1:
        wrong.append("a name in the loader itself is no fault")
    return wrong


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        problems = self_test()
    elif len(sys.argv) == 2:
        problems = check(sys.argv[1])
    else:
        sys.exit(__doc__)
    for problem in problems:
        print(problem)
    print("FAILED" if problems else "ok")
    sys.exit(1 if problems else 0)
