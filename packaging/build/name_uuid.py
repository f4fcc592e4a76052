"""A name-based UUID (version 5), upper case.
    name_uuid.py NAMESPACE NAME"""
import sys
import uuid

print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())
