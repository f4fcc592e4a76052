"""TP_COUNT random values over the whole 32-bit range, as seconds from 2060
(WORK/seconds) and as date's @N (WORK/unix).
    batch_values.py WORK"""
import os, random, sys
work = sys.argv[1]
epoch, count = int(os.environ["TP_EPOCH"]), int(os.environ["TP_COUNT"])
random.seed(2060)
values = [random.randint(-2**31, 2**31 - 1) for _ in range(count)]
with open(f"{work}/seconds", "w") as f:
    f.writelines(f"{v}\n" for v in values)
with open(f"{work}/unix", "w") as f:
    f.writelines(f"@{v + epoch}\n" for v in values)
