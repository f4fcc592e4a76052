"""timeprovctl decode - writing to a non-blocking pipe that a slow reader drains.
    slow_reader.py TIMEPROVCTL NUMBERS"""
import fcntl, os, subprocess, sys, time
ctl, numbers = sys.argv[1], sys.argv[2]
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
with open(numbers, "rb") as i:
    child = subprocess.Popen(["wine", ctl, "decode", "-"], stdin=i, stdout=write_end,
                             stderr=subprocess.PIPE)
os.close(write_end)
time.sleep(2)
received = 0
while chunk := os.read(read_end, 4096):
    received += len(chunk)
    time.sleep(0.0002)
err = b"".join(l for l in child.stderr.read().splitlines(True) if b":fixme:" not in l)
expected = 200001 * len("2060-01-01 00:00:00\r\n")
if child.wait() != 0 or received != expected:
    sys.exit(f"a slow reader of a non-blocking pipe: exit {child.returncode}, "
             f"{received} of {expected} bytes, {err!r}")
