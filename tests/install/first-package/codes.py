"""The product and package codes of the first package, derived from its upgrade code,
its version and its content.
    codes.py UPGRADE_CODE VERSION CONTENT"""
import sys
import uuid

upgrade = uuid.UUID(sys.argv[1])
product = uuid.uuid5(upgrade, "product " + sys.argv[2])
package = uuid.uuid5(upgrade, "package " + sys.argv[2] + " " + sys.argv[3])
print(str(product).upper(), str(package).upper())
