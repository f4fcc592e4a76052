"""Every relative link of the README and the documents beside it names a file that
is there, and the README links every document: each of docs/ (its pictures aside)
and the clients' README."""
import glob, os, re, sys
pages = ["README.md", "client/README.md"] + sorted(glob.glob("docs/*.md"))
problems = []
for page in pages:
    for target in re.findall(r"\]\(([^)\s]+)\)", open(page).read()):
        path = target.split("#")[0]
        if path and not re.match(r"[a-z]+:", path) and \
                not os.path.exists(os.path.join(os.path.dirname(page), path)):
            problems.append(f"{page} links {target}, which is not there")
readme = open("README.md").read()
for document in sorted(glob.glob("docs/*.md") + glob.glob("docs/*.json")) + ["client/README.md"]:
    if f"]({document})" not in readme:
        problems.append(f"README.md does not link {document}")
if problems:
    sys.exit("\n".join(problems))
