# Both packages with the real Windows Installer, on a Windows runner: what Wine's
# lenient Installer and its one elevated context cannot show. Each msiexec runs with
# /qn /norestart and a verbose log into -Logs; its exit code is read whole; the
# registry is read with reg query.
#   per user, without elevation (a basic user's token, runas /trustlevel) where the
#     runner allows it, else elevated: the HKCU Run value and InstallDir, the files in
#     %LOCALAPPDATA%\Programs\Timeprovider, nothing in HKLM, the service started by the
#     install answering; a repair; the removal
#   per machine: the HKLM Run value and InstallDir, the files in the 32-bit Program
#     Files; a repair; the removal
#   ALLUSERS=2 MSIINSTALLPERUSER=1, which Windows Installer 5 makes per user (Wine per
#     machine): the user package installs so, the machine package refuses it
#   an upgrade from the last release's packages (-Previous), each context, then removal
#   install.ps1 -Dist FOLDER -Version VERSION -Logs FOLDER [-Previous FOLDER -PreviousVersion VERSION]
param(
    [Parameter(Mandatory)] [string] $Dist,
    [Parameter(Mandatory)] [string] $Version,
    [Parameter(Mandatory)] [string] $Logs,
    [string] $Previous = "",
    [string] $PreviousVersion = ""
)
$ErrorActionPreference = "Stop"
New-Item -ItemType Directory -Force -Path $Logs | Out-Null
$script:failures = 0

function Check([string] $what, [bool] $holds) {
    if ($holds) { "ok: $what" } else { "FAILED: $what"; $script:failures++ }
}

# msiexec's exit code, whole: Start-Process waits for it.
function Msiexec([string] $log, [string[]] $arguments) {
    $all = $arguments + @("/qn", "/norestart", "/l*v", (Join-Path $Logs $log))
    (Start-Process msiexec.exe -ArgumentList $all -Wait -PassThru).ExitCode
}

# The same as a basic user (no administrator's rights), as an unelevated user installs:
# runas starts it and returns, so the log's last line is waited for.
function MsiexecUnelevated([string] $log, [string[]] $arguments) {
    $path = Join-Path $Logs $log
    $line = "msiexec.exe " + (($arguments + @("/qn", "/norestart", "/l*v", "`"$path`"")) -join " ")
    runas.exe /trustlevel:0x20000 $line | Out-Null
    if ($LASTEXITCODE -ne 0) { return $null } # the runner does not allow it
    for ($i = 0; $i -lt 600; $i++) {
        if ((Test-Path $path) -and (Select-String -Path $path -Pattern "=== Logging stopped" -Quiet)) {
            $status = Select-String -Path $path -Pattern "Installation success or error status: (\d+)"
            if ($status) { return [int] $status[-1].Matches[0].Groups[1].Value }
            return -1
        }
        Start-Sleep -Milliseconds 500
    }
    -1
}

function RegValue([string] $key, [string] $name) {
    $said = reg.exe query $key /v $name 2>$null
    if ($LASTEXITCODE -ne 0) { return $null }
    $found = $said | Select-String -Pattern "REG_SZ\s+(.*)$" | Select-Object -First 1
    if (-not $found) { return $null }
    $found.Matches[0].Groups[1].Value
}

$run = "Software\Microsoft\Windows\CurrentVersion\Run"
$contexts = @{
    user    = @{ Hive = "HKCU"; Other = "HKLM"; Folder = Join-Path $env:LOCALAPPDATA "Programs\Timeprovider" }
    machine = @{ Hive = "HKLM"; Other = "HKCU"; Folder = Join-Path ${env:ProgramFiles(x86)} "Timeprovider" }
}

function Installed([string] $context, [string] $when) {
    $c = $contexts[$context]
    Check "$context, $($when): the Run value starts the installed service" `
        ((RegValue "$($c.Hive)\$run" "Timeprovider") -eq "`"$($c.Folder)\timeprov.exe`" /C /I")
    Check "$context, $($when): InstallDir is the folder" `
        ((RegValue "$($c.Hive)\Software\Timeprovider" "InstallDir") -eq "$($c.Folder)\")
    Check "$context, $($when): nothing in $($c.Other)" `
        ($null -eq (RegValue "$($c.Other)\Software\Timeprovider" "InstallDir"))
    foreach ($file in "timeprov.exe", "timeprovctl.exe") {
        Check "$context, $($when): $file installed" (Test-Path (Join-Path $c.Folder $file))
    }
    $ctl = Join-Path $c.Folder "timeprovctl.exe"
    $answers = $false
    if (Test-Path $ctl) { & $ctl status | Out-Null; $answers = $LASTEXITCODE -eq 0 }
    Check "$context, $($when): the service answers (timeprovctl status)" $answers
}

function Removed([string] $context, [string] $when) {
    $c = $contexts[$context]
    Check "$context, $($when): no Run value" ($null -eq (RegValue "$($c.Hive)\$run" "Timeprovider"))
    Check "$context, $($when): no InstallDir" `
        ($null -eq (RegValue "$($c.Hive)\Software\Timeprovider" "InstallDir"))
    Check "$context, $($when): no folder" (-not (Test-Path $c.Folder))
}

function Package([string] $folder, [string] $version, [string] $context) {
    Join-Path $folder "Timeprovider-$version-$context.msi"
}

"== per user"
$user = Package $Dist $Version user
$status = MsiexecUnelevated "user-install.log" @("/i", "`"$user`"")
if ($null -eq $status) {
    "(the runner allows no basic user's token: installed elevated)"
    $status = Msiexec "user-install.log" @("/i", $user)
}
Check "user: installed (exit $status)" ($status -eq 0)
Installed user "installed"
Check "user: repaired" ((Msiexec "user-repair.log" @("/fa", $user)) -eq 0)
Installed user "repaired"
Check "user: removed" ((Msiexec "user-remove.log" @("/x", $user)) -eq 0)
Removed user "removed"

"== per machine"
$machine = Package $Dist $Version machine
Check "machine: installed" ((Msiexec "machine-install.log" @("/i", $machine)) -eq 0)
Installed machine "installed"
Check "machine: repaired" ((Msiexec "machine-repair.log" @("/fa", $machine)) -eq 0)
Installed machine "repaired"
Check "machine: removed" ((Msiexec "machine-remove.log" @("/x", $machine)) -eq 0)
Removed machine "removed"

"== ALLUSERS=2 MSIINSTALLPERUSER=1: per user (Windows Installer 5 sets ALLUSERS to `"`")"
Check "user: installed so" `
    ((Msiexec "user-allusers2.log" @("/i", $user, "ALLUSERS=2", "MSIINSTALLPERUSER=1")) -eq 0)
Check "user: the log says per user" `
    (Select-String -Path (Join-Path $Logs "user-allusers2.log") -Pattern '^Property\(S\): ALLUSERS = $' -Quiet)
Installed user "installed with ALLUSERS=2 MSIINSTALLPERUSER=1"
Check "user: removed" ((Msiexec "user-allusers2-remove.log" @("/x", $user)) -eq 0)
Removed user "removed"
$status = Msiexec "machine-allusers2.log" @("/i", $machine, "ALLUSERS=2", "MSIINSTALLPERUSER=1")
Check "machine: refused so, as it installs for every user alone (exit $status)" `
    ($status -ne 0 -and $status -ne 3010)
Removed machine "refused"

if ($Previous) {
    foreach ($context in "user", "machine") {
        "== $context, an upgrade from $PreviousVersion"
        $older = Package $Previous $PreviousVersion $context
        $newer = Package $Dist $Version $context
        Check "$context $($PreviousVersion): installed" ((Msiexec "$context-previous.log" @("/i", $older)) -eq 0)
        Check "$context $($Version): upgraded" ((Msiexec "$context-upgrade.log" @("/i", $newer)) -eq 0)
        Installed $context "upgraded"
        Check "$context $($Version): removed" ((Msiexec "$context-upgrade-remove.log" @("/x", $newer)) -eq 0)
        Removed $context "upgraded and removed"
    }
} else {
    "(no last release given: the upgrade is not tried)"
}

if ($script:failures -ne 0) { "$($script:failures) checks failed"; exit 1 }
"all checks passed"
