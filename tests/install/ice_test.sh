#!/usr/bin/env bash
# The Windows Installer's own rules, which wixl does not check, read off the built
# MSI's tables and summary (msitools' msiinfo), for the context the package installs
# in (ALLUSERS=1 in its Property table: every user; none: the installing user):
#   ICE03 (short names beside long ones) and ICE60 (no hash for a versioned file);
#   the warnings it keeps (ICE61, ICE91) named with their reason;
#   ICE38, ICE43, ICE57, ICE64 and ICE91 by where the files really go (no folder is
#   moved by an action at run time), ICE68 (valid action types, no elevation asked
#   for by an immediate action), ICE105 for the per-user package, and the summary's
#   elevation mark to match the context;
#   the install folder on the context's PATH, the entry's icon and install folder;
#   versioned programs (the File table's Version and Language), one executable per
#   component, registry values in components of their own, a removal for every
#   folder the package creates by the standard actions that do it; the removal of an
#   older version (and of another package of the same version) inside the
#   transaction, a newer one refusing the install, no action run from an installed
#   file but to start the service, no start for the system account, the
#   running copy stopped where its files go or are replaced, every upgrade
#   property secure; ICE63 (where the older version's removal stands); for every
#   user, installed by the system account, each signed-in user's copy stopped in its
#   session before anything changes and started again after (and on rollback); the
#   install folder's own access for every user (MsiLockPermissionsEx, the SDDL of
#   packaging/folder-access.txt), none for the installing user alone.
#   ice_test.sh PACKAGE.msi
set -euo pipefail
msi=$(realpath "${1:?an MSI}")
tables=$(mktemp -d)
trap 'rm -rf "$tables"' EXIT
# shellcheck source=tests/install/msi_tables.sh
. "$(dirname "$0")/msi_tables.sh"
export_tables "$msi" "$tables" Component File Directory Registry RemoveFile CreateFolder \
    CustomAction Shortcut InstallExecuteSequence Property Upgrade ServiceInstall ODBCDataSource \
    MsiAssembly IniFile Environment Icon MsiFileHash RegLocator AppSearch InstallUISequence \
    LaunchCondition MsiLockPermissionsEx LockPermissions
msiinfo suminfo "$msi" >"$tables/summary"
# The standard suite's other checks that apply (ice_suite.py), each also shown to fail
# with a row that breaks it, on every table the package has.
# shellcheck disable=SC2046 # (one word a table)
export_tables "$msi" "$tables" $(msiinfo tables "$msi" | grep -v '^_')
suite=0
python3 "$(dirname "$0")/ice_suite.py" "$tables" || suite=1
python3 "$(dirname "$0")/ice_suite.py" --self-test "$tables" || suite=1
python3 "$(dirname "$0")/ice_rules.py" "$tables" "$(dirname "$0")/../../packaging/folder-access.txt"
exit "$suite"
