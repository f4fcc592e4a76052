"""Python's own calendar: decode or encode one value a line, as timeprovctl does.
    calendar_of_python.py decode|encode"""
import datetime, sys
epoch = datetime.datetime(2060, 1, 1)
out = sys.stdout
if sys.argv[1] == "decode":
    out.writelines((epoch + datetime.timedelta(seconds=int(line))).strftime("%Y-%m-%d %H:%M:%S") + "\n"
                   for line in sys.stdin)
else:
    out.writelines(str(int((datetime.datetime.strptime(line.rstrip("\n"), "%Y-%m-%d %H:%M:%S") - epoch)
                           .total_seconds())) + "\n" for line in sys.stdin)
