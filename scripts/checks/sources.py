"""The sources of a compile database under the folders a pattern matches, one a line,
relative to the current folder (the top of the tree).
    sources.py compile_commands.json PATTERN"""
import json
import os
import re
import sys

root = os.getcwd() + "/"
with open(sys.argv[1], encoding="utf-8") as f:
    for entry in json.load(f):
        path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
        if re.match(sys.argv[2], path):
            print(path)
