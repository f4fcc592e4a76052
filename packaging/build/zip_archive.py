"""The release archive: every file under STAGE/NAME, sorted, each at SOURCE_DATE_EPOCH
and mode 644.
    zip_archive.py STAGE NAME TARGET.zip"""
import os, sys, time, zipfile
stage, name, target = sys.argv[1], sys.argv[2], sys.argv[3]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
paths = []
for folder, dirs, files in os.walk(os.path.join(stage, name)):
    paths += [os.path.join(folder, f) for f in files]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(paths, key=lambda p: os.path.relpath(p, stage).replace(os.sep, "/")):
        entry = zipfile.ZipInfo(os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            archive.writestr(entry, f.read())
