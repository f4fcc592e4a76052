"""Every command a GitHub Actions workflow runs exists in the tree with the arguments it
passes, so that a workflow cannot drift from the code it runs:

  cmake --preset P, cmake --build --preset P, ctest --preset P
      a configure, build or test preset of CMakePresets.json; each -DNAME=... a cache
      variable the tree declares (option() or set(... CACHE)) or a preset sets
  a file of the tree (scripts/..., tests/..., packaging/...)
      tracked; a shell script's --options among its own, a PowerShell script's
      -Parameters among its param() block's, a Python script's first argument a mode it
      reads
  a program of a build (build/.../NAME.exe or .dll)
      made by a target of that name (or OUTPUT_NAME)
  --gtest_filter=Suite.Test
      each suite (and test) named by a TEST or TEST_F in tests/wine

  workflow_commands.py ROOT WORKFLOW...
"""
import glob
import json
import os
import re
import shlex
import subprocess
import sys

import yaml

TREE_FOLDERS = None  # the tree's top-level folders, set by check()


def tokens_of(script):
    """The words of a run: script, line by line, continuation lines joined; each
    command's words start after a separator (;, &&, ||, |, a brace or parenthesis)."""
    text = re.sub(r"\\\n", " ", script)
    for line in text.splitlines():
        lexer = shlex.shlex(line, posix=True, punctuation_chars=";&|(){}")
        lexer.whitespace_split = True
        lexer.commenters = "#"
        try:
            words = list(lexer)
        except ValueError:
            words = line.split()
        command = []
        for word in words:
            if set(word) <= set(";&|(){}"):
                if command:
                    yield command
                command = []
            else:
                command.append(word)
        if command:
            yield command


def tree_path(word):
    """The path in the tree that a word names, without a leading variable's folder
    ($PWD/, $env:GITHUB_WORKSPACE/), or None."""
    word = re.sub(r"^(\$\{\{[^}]*\}\}|\$\{?[\w:]+\}?)[/\\]", "", word).replace("\\", "/")
    word = word[2:] if word.startswith("./") else word
    first = word.split("/", 1)[0]
    return word if first in TREE_FOLDERS and "/" in word else None


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = set(subprocess.run(["git", "-C", root, "ls-files"], check=True,
                                        capture_output=True, text=True).stdout.split())
        presets = json.load(open(os.path.join(root, "CMakePresets.json")))
        self.presets = {kind: {p["name"] for p in presets.get(kind, [])}
                        for kind in ("configurePresets", "buildPresets", "testPresets")}
        cmake = ""
        for path in self.files:
            if path.endswith(("CMakeLists.txt", ".cmake")):
                cmake += open(os.path.join(root, path), encoding="utf-8").read()
        self.variables = set(re.findall(r"\boption\(\s*(\w+)", cmake))
        self.variables |= set(re.findall(r"\bset\(\s*(\w+)\s[^)]*\bCACHE\b", cmake))
        for p in presets.get("configurePresets", []):
            self.variables |= set(p.get("cacheVariables", {}))
        self.programs = set(re.findall(r"\badd_(?:executable|library)\(\s*(\w+)", cmake))
        self.programs |= set(re.findall(r"\bOUTPUT_NAME\s+(\w+)", cmake))
        tests = ""
        for path in glob.glob(os.path.join(root, "tests/wine/*.cpp")):
            tests += open(path, encoding="utf-8").read()
        self.tests = set(re.findall(r"\bTEST(?:_F)?\(\s*(\w+),\s*(\w+)\)", tests))

    def text(self, path):
        return open(os.path.join(self.root, path), encoding="utf-8").read()


def script_faults(tree, path, arguments):
    faults = []
    text = tree.text(path)
    if path.endswith(".sh"):
        for option in (a.split("=", 1)[0] for a in arguments if a.startswith("--")):
            if not re.search(r"(^|[\s|(])" + re.escape(option) + r"[)|]", text, re.M):
                faults.append(f"{path} takes no option {option}")
    elif path.endswith(".ps1"):
        block = re.search(r"^param\((.*?)^\)", text, re.M | re.S)
        declared = set(re.findall(r"\$(\w+)", block.group(1))) if block else set()
        for parameter in (a[1:] for a in arguments if re.fullmatch(r"-[A-Za-z]\w*", a)):
            if parameter not in declared:
                faults.append(f"{path} has no parameter -{parameter}")
    elif path.endswith(".py"):
        modes = [a for a in arguments if not a.startswith("-")][:1]
        for mode in modes:
            if f'"{mode}"' not in text:
                faults.append(f"{path} has no mode {mode}")
    return faults


def command_faults(tree, words):
    faults = []
    program = os.path.basename(words[0]).lower()
    if program in ("cmake", "ctest") and "--preset" in words[:-1]:
        preset = words[words.index("--preset") + 1]
        kind = ("testPresets" if program == "ctest" else
                "buildPresets" if "--build" in words else "configurePresets")
        if preset not in tree.presets[kind]:
            faults.append(f"no {kind[:-7]} preset {preset} in CMakePresets.json")
        for word in words:
            name = re.match(r"-D(\w+)(:\w+)?=", word)
            if name and name.group(1) not in tree.variables and not name.group(1).startswith("CMAKE_"):
                faults.append(f"no cache variable {name.group(1)} in the tree")
    for at, word in enumerate(words):
        path = tree_path(word)
        if path and not path.startswith(("build/", "dist/")):
            if path not in tree.files:
                faults.append(f"no {path} in the tree")
            elif path.endswith((".sh", ".ps1", ".py")):
                faults.extend(script_faults(tree, path, words[at + 1:]))
        built = re.search(r"([\w-]+)\.(exe|dll)$", word)
        if built and path and path.startswith("build/") and built.group(1) not in tree.programs:
            faults.append(f"no target makes {built.group(0)}")
        if word.startswith("--gtest_filter="):
            positive = word.split("=", 1)[1].split("-", 1)[0]
            for pattern in filter(None, positive.split(":")):
                suite, _, test = pattern.partition(".")
                if "*" in suite:
                    continue
                if not any(s == suite and (test in ("", "*") or "*" in test or t == test)
                           for s, t in tree.tests):
                    faults.append(f"no test {pattern} in tests/wine")
    return faults


def check(root, workflow_paths):
    global TREE_FOLDERS
    # (build/ and dist/ too: the builds' and the release's output, for the programs.)
    TREE_FOLDERS = {entry for entry in os.listdir(root) if os.path.isdir(os.path.join(root, entry))}
    TREE_FOLDERS |= {"build", "dist"}
    tree = Tree(root)
    # The workflows checked count as the tree's (a new one not yet added to git).
    tree.files |= {os.path.relpath(os.path.abspath(p), root) for p in workflow_paths}
    faults, commands = [], 0
    for path in workflow_paths:
        workflow = yaml.safe_load(open(path, encoding="utf-8"))
        for job_name, job in (workflow.get("jobs") or {}).items():
            for number, step in enumerate(job.get("steps") or [], 1):
                if "run" not in step:
                    continue
                where = f"{os.path.basename(path)}: {job_name}, step {step.get('name', number)!r}"
                for words in tokens_of(step["run"]):
                    commands += 1
                    faults.extend(f"{where}: {fault}" for fault in command_faults(tree, words))
    return faults, commands


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    faults, commands = check(argv[0], argv[1:])
    for fault in faults:
        print(fault)
    print(f"{'FAILED' if faults else 'ok'}: {commands} commands of {len(argv) - 1} workflows,"
          f" {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
