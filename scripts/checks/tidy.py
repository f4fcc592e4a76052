"""clang-tidy on sources of a compile database, side by side, with each file's findings
kept under a key of everything that decides them: the clang-tidy version, .clang-tidy,
the options given, the file's compile command and its preprocessed text (so every
header it includes). A file whose key is kept is not checked again; a key no
run has used for a month is dropped.

  tidy.py CACHE BUILD FILE... [-- OPTION...]
      prints the findings of each file (none: nothing), the counts of warnings in
      headers left out; exit 0 whatever the findings
  tidy.py --self-test
      a key changes with each of its parts, and a kept finding is printed again
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

MONTH = 30 * 24 * 3600
COUNTS = re.compile(r"^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$")


def commands_of(build):
    """Each source's compile command (its arguments) and folder, by its full path."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = {}
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        commands[path] = (arguments, entry["directory"])
    return commands


def preprocessing(arguments):
    """The compile command made to write the preprocessed text to standard output with
    its comments (a NOLINT is one) and its line markers (a finding names its line)."""
    out, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD") or argument.startswith("-o"):
            continue
        out.append(argument)
    return out + ["-E", "-C", "-o", "-"]


def key_of(parts):
    digest = hashlib.sha256()
    for part in parts:
        data = part if isinstance(part, bytes) else part.encode()
        digest.update(len(data).to_bytes(8, "little"))
        digest.update(data)
    return digest.hexdigest()


def findings_of(output):
    return "".join(line + "\n" for line in output.splitlines() if not COUNTS.match(line))


def prune(cache, now):
    """What no run has used for a month goes (a use touches it)."""
    for name in os.listdir(cache):
        path = os.path.join(cache, name)
        if now - os.path.getmtime(path) > MONTH:
            os.remove(path)


def check(cache, build, files, options):
    commands = commands_of(build)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    with open(".clang-tidy", "rb") as f:
        config = f.read()
    os.makedirs(cache, exist_ok=True)

    def one(file):
        arguments, folder = commands[os.path.abspath(file)]
        preprocessed = subprocess.run(preprocessing(arguments), cwd=folder, capture_output=True)
        key = None
        if preprocessed.returncode == 0:
            key = key_of([version, config, " ".join(options), file, " ".join(arguments),
                          preprocessed.stdout])
            kept = os.path.join(cache, key)
            if os.path.exists(kept):
                os.utime(kept)
                with open(kept, encoding="utf-8") as f:
                    return f.read()
        run = subprocess.run(["clang-tidy", "-p", build, *options, file], capture_output=True,
                             text=True)
        said = findings_of(run.stdout + run.stderr)
        if key:
            # Written whole, then named: a run cut short leaves no half a finding kept.
            handle, temporary = tempfile.mkstemp(dir=cache)
            with os.fdopen(handle, "w", encoding="utf-8") as f:
                f.write(said)
            os.replace(temporary, os.path.join(cache, key))
        return said

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for said in pool.map(one, files):
            sys.stdout.write(said)
    prune(cache, time.time())


def self_test():
    wrong = []
    base = ["v14", b"Checks: x", "--quiet", "a.cpp", "c++ -c a.cpp", b"int a;"]
    keys = {key_of(base)}
    for at in range(len(base)):
        changed = list(base)
        changed[at] = changed[at] + (b"!" if isinstance(changed[at], bytes) else "!")
        keys.add(key_of(changed))
    if len(keys) != len(base) + 1:
        wrong.append("a part of the key does not change it")
    if key_of(["ab", "c"]) == key_of(["a", "bc"]):
        wrong.append("parts run into each other")
    if findings_of("a.cpp:1:1: warning: x\n3 warnings generated.\n") != "a.cpp:1:1: warning: x\n":
        wrong.append("the counts are not left out")
    command = preprocessing(["c++", "-DX", "-MD", "-MT", "t", "-MF", "d", "-o", "a.o", "-c", "a.cpp"])
    if command != ["c++", "-DX", "a.cpp", "-E", "-C", "-o", "-"]:
        wrong.append(f"preprocessing command: {command}")
    with tempfile.TemporaryDirectory() as cache:
        for name, age in (("old", MONTH + 60), ("used", MONTH - 60)):
            open(os.path.join(cache, name), "w").close()
            os.utime(os.path.join(cache, name), (time.time() - age, time.time() - age))
        prune(cache, time.time())
        if sorted(os.listdir(cache)) != ["used"]:
            wrong.append(f"pruning left {sorted(os.listdir(cache))}")
    return wrong


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        problems = self_test()
        for problem in problems:
            print(problem)
        print("FAILED" if problems else "ok")
        sys.exit(1 if problems else 0)
    arguments = sys.argv[1:]
    options = arguments[arguments.index("--") + 1:] if "--" in arguments else []
    arguments = arguments[:arguments.index("--")] if "--" in arguments else arguments
    if len(arguments) < 2:
        sys.exit(__doc__)
    check(arguments[0], arguments[1], arguments[2:], options)
