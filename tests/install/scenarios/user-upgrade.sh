# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user, packages over packages: another package of the same version, an older
# build of it refused over a newer one, an upgrade from 0.9.0 (and 0.9.0 refused
# after it), an upgrade from the first releases' single package.
start_context user
echo "== per user: another package of the same version over it"
check "user.msi installs" msi /i "$packages/user.msi"
check "rebuilt-user.msi installs over it" msi /i "$packages/rebuilt-user.msi"
check "its files are there" cmp -s "$folder/timeprovctl.exe" "$packages/rebuilt/timeprovctl.exe"
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "the service answers" waits_for answering
check "rebuilt-user.msi uninstalls" msi /x "$packages/rebuilt-user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: an older build of the same version"
check "older-build-user.msi installs" msi /i "$packages/older-build-user.msi"
check "user.msi, a newer build, installs over it" msi /i "$packages/user.msi"
check "older-build-user.msi is refused over the newer build" refused /i "$packages/older-build-user.msi"
check "the log names the builds and what to do" logged \
    "^Refused: A newer build of Timeprovider $version is installed \\(built from the sources of $(msi_property "$packages/user.msi" PackageBuild); this package from those of $(msi_property "$packages/older-build-user.msi" PackageBuild)\\)\\. .*remove the installed one first: msiexec /x \\{"
check "which it found" logged \
    "^Property\\(S\\): NEWERBUILDFOUND = $(msi_property "$packages/user.msi" PackageBuild)\$"
check "the newer build stays, one entry" [ "$(entries)" = 1 ]
check "the installed product is still user.msi's" host_reg query "$(entry_key "$packages/user.msi")"
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: upgrade from 0.9.0"
upgrades "$packages/older-user.msi" "$packages/user.msi"
check "one Run value" [ "$(host_reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' | grep -c Timeprovider)" = 1 ]
newer=$(pid)
check "the older package is refused over the newer version" refused /i "$packages/older-user.msi"
check "the log names the newer product and what to do" logged \
    "^Refused: A newer version of Timeprovider is installed \\(product $(msi_property "$packages/user.msi" ProductCode | sed 's/[{}]/\\&/g')\\)\\. To install this version, remove that one first: msiexec /x "
check "the newer version still answers, one entry" [ "$(pid)" = "$newer" -a "$(entries)" = 1 ]
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU
check "no Programs folder after the last uninstall" test ! -e "$local_programs"

echo "== per user: upgrade from the first releases' package"
upgrades "$packages/first.msi" "$packages/user.msi"
check "the files and the Run value in place" test -f "$folder/timeprov.exe" -a -n "$(run_value HKCU)"
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU

