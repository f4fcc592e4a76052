"""The package source for one context: SOURCE.wxs.in with its @FILECOMPONENTS@ and
@FILECOMPONENTREFS@ lines replaced by a component, and a reference to it, for each
program of FILES (packaging/files.txt), in the forms of components.wxs.in.
    wxs.py user|machine FILES SOURCE.wxs.in OUTPUT.wxs"""
import os
import string
import sys
import uuid
from xml.sax.saxutils import quoteattr


def forms():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "components.wxs.in")
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    return {name: string.Template(xml) for name, _, xml in (line.partition(" ") for line in lines)}


def attribute(value):  # the value as it may stand between double quotes
    return quoteattr(value, {'"': "&quot;"})[1:-1]


def main(context, files_path, source, output):
    form = forms()
    components, references = [], []
    with open(files_path, encoding="utf-8") as f:
        programs = [line.split() for line in f if line.strip() and not line.startswith("#")]
    for file, component, guid in programs:
        if context == "user":  # its key path differs from the file's: another GUID
            guid = str(uuid.uuid5(uuid.UUID(guid), "for the installing user")).upper()
        fields = {"file": attribute(file), "component": attribute(component), "guid": attribute(guid)}
        fields["removal"] = form["removal"].substitute(fields) if not components else ""
        components.append(form[context].substitute(fields))
        references.append(form["reference"].substitute(fields))
    with open(source, encoding="utf-8", newline="") as f:
        text = f.read()
    filled = {"@FILECOMPONENTS@": components, "@FILECOMPONENTREFS@": references}
    with open(output, "w", encoding="utf-8", newline="") as f:
        for line in text.splitlines(keepends=True):
            lines = filled.get(line.rstrip("\r\n"))
            f.write(line if lines is None else "".join(entry + "\n" for entry in lines))


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] not in ("user", "machine"):
        sys.exit(__doc__)
    main(*sys.argv[1:])
