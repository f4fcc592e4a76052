"""The batches against cat: CAT_LINES random values (WORK/cat.decode).
    cat_values.py WORK CAT_LINES"""
import os, random, sys
work, count = sys.argv[1], int(sys.argv[2])
epoch = int(os.environ["TP_EPOCH"])
random.seed(2061)
with open(f"{work}/cat.decode", "w") as values:
    for _ in range(count // 1000):
        chunk = [random.randint(-2**31 + 86400, 2**31 - 1 - 86400) for _ in range(1000)]
        values.writelines(f"{v}\n" for v in chunk)
