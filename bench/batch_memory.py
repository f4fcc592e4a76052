"""timeprovctl's peak memory on a 300 MB line against 10^6 plain lines.
    batch_memory.py TIMEPROVCTL"""
import subprocess, sys
ctl = sys.argv[1]

# Peak memory: a 300 MB line with no newline until its end, then a good line, fed
# through a pipe; against the same run on 10^6 plain lines.
def peak_kib(feed):
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", ctl, "decode", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    feed(child.stdin)
    child.stdin.close()
    err = child.stderr.read().decode().split()
    child.wait()
    return int(err[-1])

def long_line(pipe):
    chunk = b"7" * (1 << 20)
    for _ in range(300):
        pipe.write(chunk)
    pipe.write(b"\n0\n")

def plain_lines(pipe):
    pipe.write(b"".join(b"%d\n" % (i * 2147) for i in range(1000000)))

long_kib, plain_kib = peak_kib(long_line), peak_kib(plain_lines)
print()
print("| timeprovctl decode - | figure |")
print("|---|---|")
print(f"| peak memory, a 300 MB line then a good one | {long_kib / 1024:.1f} MiB |")
print(f"| peak memory, 1,000,000 plain lines | {plain_kib / 1024:.1f} MiB |")
