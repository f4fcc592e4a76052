"""The protocol as the clients' README, the Node.js example and the DLL client give it
is protocol/protocol.h's: the message, the window and every request code with its
meaning."""
import re, sys
protocol = open("protocol/protocol.h").read()
codes = {name: int(value) for name, value in re.findall(r"\b(TS_\w+) = (\d+);", protocol)}
user = int(re.search(r"WmUser = (0x[0-9A-Fa-f]+);", protocol).group(1), 16)
message = user + int(re.search(r"WM_TIMESERVICE = WmUser \+ (\d+);", protocol).group(1))
window = re.search(r'ServiceClassName\[\] = "([^"]+)"', protocol).group(1)
caption = re.search(r'ServiceCaption\[\] = "([^"]+)"', protocol).group(1)
# What each request's row in the README says first.
meanings = {"TS_CLOSE": "close", "TS_GETTIME": "the local time", "TS_REGISTER": "record",
            "TS_LOCK": "lock:", "TS_UNLOCK": "unlock:"}
problems = []
if set(meanings) != set(codes):
    problems.append(f"protocol.h's codes {sorted(codes)} have no meaning here")
readme = open("client/README.md").read()
rows = {int(n): text for n, text in re.findall(r"^\| (\d+) \| ([^|]+) \|", readme, re.M)}
for name, code in codes.items():
    if not rows.get(code, "").startswith(meanings.get(name, "?")):
        problems.append(f"client/README.md: code {code} ({name}) reads {rows.get(code)!r}")
if set(rows) != set(codes.values()):
    problems.append(f"client/README.md lists codes {sorted(rows)}, protocol.h {sorted(codes.values())}")
if f"message {message} (`WM_USER + {message - user}`)" not in readme:
    problems.append(f"client/README.md does not give the message as {message}")
if f"class `{window}` and caption `{caption}`" not in readme:
    problems.append("client/README.md names another window")
if f"&H{message:04X}" not in readme:
    problems.append(f"client/README.md's VBA line does not send &H{message:04X}")
js = open("client/example/timenow.js").read()
if f"WM_TIMESERVICE = 0x{user:04x} + {message - user};" not in js:
    problems.append("client/example/timenow.js sends another message")
if f"TS_GETTIME = {codes['TS_GETTIME']};" not in js:
    problems.append("client/example/timenow.js asks with another code")
if f"findWindow('{window}', '{caption}')" not in js:
    problems.append("client/example/timenow.js looks for another window")
if f"#define TIMESERVICE_GETTIME {codes['TS_GETTIME']}\n" not in open("tests/wine/dll_client.c").read():
    problems.append("tests/wine/dll_client.c asks with another code")
if problems:
    sys.exit("the protocol is written otherwise than protocol/protocol.h:\n  " + "\n  ".join(problems))
