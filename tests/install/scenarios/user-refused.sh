# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user, what the package refuses, with why in the log: install folders that
# cannot be used (a relative one, another drive's, a device's name, ".."), and the
# package asked for every user (ALLUSERS=1; ALLUSERS=2 MSIINSTALLPERUSER=1, which Wine
# makes per machine).
start_context user
echo "== per user: an install folder that cannot be used"
# Refused before anything is installed, with why, whatever folder msiexec runs in.
bad_folder() { # bad_folder VALUE REASON: INSTALLDIR=VALUE refused, the log giving REASON
    check "INSTALLDIR=$1 is refused" refused /i "$packages/user.msi" "INSTALLDIR=$1"
    check "the log says why and what to give" logged \
        "^Refused: The install folder INSTALLDIR=.* cannot be used: $2\\. Give the full path of a folder on a local drive"
    check "nothing installed" [ "$(entries)" = 0 ]
    check "nothing in the folder msiexec ran in" [ -z "$(ls -A "$work")" ]
}
bad_folder "Tools\\Timeprovider\\" 'it is not a full path on a drive'
bad_folder "C:Tools\\Timeprovider\\" 'it is not a full path on a drive'
bad_folder '0048:warn:module:load_dll Failed to load module L/timeprov.exe' 'it is not a full path on a drive'
bad_folder "Q:\\Timeprovider\\" "there is no drive Q:\\\\"
bad_folder "C:\\Tools\\con\\" "its name \"con\" is a device's"
bad_folder "C:\\Tools\\..\\Timeprovider\\" 'it holds ".."'

echo "== per user: the package asked for every user"
check "user.msi ALLUSERS=1 is refused" refused /i "$packages/user.msi" ALLUSERS=1
check "the log says which package to use" logged \
    "^Refused: This package installs Timeprovider for you alone\\. To install it for every user of the computer, use Timeprovider-$version-machine\\.msi\\.\$"
check "nothing installed" [ "$(entries)" = 0 ]
# Windows Installer 5 installs ALLUSERS=2 MSIINSTALLPERUSER=1 per user and sets
# ALLUSERS to "", which the package's condition takes. Wine ignores MSIINSTALLPERUSER
# and, every process being elevated, makes it per machine (ALLUSERS 1): refused so.
check "user.msi ALLUSERS=2 MSIINSTALLPERUSER=1 is refused under Wine" \
    refused /i "$packages/user.msi" ALLUSERS=2 MSIINSTALLPERUSER=1
check "as Wine made it per machine (ALLUSERS 1)" logged '^Property\(S\): ALLUSERS = 1$'
check "nothing installed" [ "$(entries)" = 0 ]

