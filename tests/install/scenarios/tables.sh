# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Both packages' tables against the Windows Installer's rules (ice_test.sh), and their
# components against the first releases' package and the last release's tables
# (tests/install/last-release, component_test.sh). No system is started.
for context in user machine; do
    echo "== the Windows Installer's rules: $context.msi"
    check "$context.msi keeps the Installer's rules" "$here/tests/install/ice_test.sh" "$packages/$context.msi"
    echo "== its components against the first releases' package and the last release's"
    check "$context.msi's components against the first releases' package" \
        "$here/tests/install/component_test.sh" "$packages/first.msi" "$packages/$context.msi"
    check "$context.msi's components against the last release's" \
        "$here/tests/install/component_test.sh" "$here/tests/install/last-release/$context" "$packages/$context.msi"
done
