"""The times of decode - on good values, empty lines and bad lines, to each target.
    bad_lines.py WORK TIMEPROVCTL [WINE_SESSION_DIR]"""
import os, subprocess, sys, time
work, ctl, session = sys.argv[1], sys.argv[2], sys.argv[3:]
# Wine with the session's display and prefix, and this script's input and output,
# with nothing between them (wine-session.sh run relays standard error).
runner = ["bash", "-c", '. "$0/env" && exec wine "$@"', session[0]] if session else []
count = int(os.environ["TP_COUNT"])
inputs = {
    "good values": b"".join(b"%d\n" % (i * 2147) for i in range(count)),
    "empty lines": b"\n" * count,
    "every tenth bad": b"".join(b"x\n" if i % 10 == 9 else b"%d\n" % (i * 2147) for i in range(count)),
}
for name, text in inputs.items():
    with open(f"{work}/{name}", "wb") as f:
        f.write(text)

def seconds(name, target):
    command = runner + [ctl, "decode", "-"]
    best = None
    for _ in range(3):
        with open(f"{work}/{name}", "rb") as i:
            if target == "two files":
                o, e = open(f"{work}/out", "wb"), open(f"{work}/err", "wb")
            elif target == "one file":
                o = open(f"{work}/out", "wb")
                e = o
            else:
                o = e = open(os.devnull, "wb")
            start = time.perf_counter()
            subprocess.run(command, stdin=i, stdout=o, stderr=e)
            if name == "good values" and os.path.getsize(f"{work}/out") == 0 and target != "/dev/null":
                sys.exit(f"no output from {' '.join(command)}")
            elapsed = time.perf_counter() - start
            o.close()
            if e is not o:
                e.close()
        best = elapsed if best is None else min(best, elapsed)
    return best

print(f"| {count:,} lines, decode - | to | time | a line | against good values |")
print("|---|---|---|---|---|")
for target in ("two files", "one file", "/dev/null"):
    good = seconds("good values", target)
    for name in inputs:
        t = seconds(name, target)
        print(f"| {name} | {target} | {t * 1e3:.0f} ms | {t / count * 1e9:.0f} ns | {t / good:.2f} |")
