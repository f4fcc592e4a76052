# shellcheck shell=bash
# Sourced by the table tests.
# export_tables MSI FOLDER TABLE...: each table of the package as FOLDER/TABLE.idt
# (msiinfo's export), an empty file where the package has no such table.
export_tables() {
    local msi=$1 folder=$2 table present
    shift 2
    present=$(msiinfo tables "$msi")
    for table in "$@"; do
        if grep -qx "$table" <<<"$present"; then
            # (run in the folder: a table with binary data writes its streams beside it)
            (cd "$folder" && msiinfo export "$msi" "$table" >"$table.idt")
        else
            : >"$folder/$table.idt"
        fi
    done
}
