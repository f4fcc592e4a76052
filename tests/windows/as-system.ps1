# Runs a program as the system account (a scheduled task's), waits for it, prints what
# it wrote and ends with its exit code: for the tests that only the system account
# may run (WTSQueryUserToken's).
#   as-system.ps1 -Program PATH -Arguments TEXT -Log FILE
param(
    [Parameter(Mandatory)] [string] $Program,
    [string] $Arguments = "",
    [Parameter(Mandatory)] [string] $Log
)
$ErrorActionPreference = "Stop"
$task = "TimeproviderAsSystem"
$done = "$Log.exit"
Remove-Item -Force -ErrorAction SilentlyContinue $Log, $done
# The task's own command, encoded whole: no quoting of the program's arguments.
$command = "& '$Program' $Arguments *> '$Log'; Set-Content -Path '$done' -Value `$LASTEXITCODE"
$encoded = [Convert]::ToBase64String([Text.Encoding]::Unicode.GetBytes($command))
$action = New-ScheduledTaskAction -Execute "powershell.exe" -Argument "-NoProfile -EncodedCommand $encoded"
Register-ScheduledTask -TaskName $task -Action $action -User "NT AUTHORITY\SYSTEM" -RunLevel Highest -Force |
    Out-Null
try {
    Start-ScheduledTask -TaskName $task
    for ($i = 0; $i -lt 1200 -and -not (Test-Path $done); $i++) { Start-Sleep -Milliseconds 500 }
} finally {
    Unregister-ScheduledTask -TaskName $task -Confirm:$false
}
if (Test-Path $Log) { Get-Content $Log }
if (-not (Test-Path $done)) { "no end within ten minutes"; exit 1 }
exit [int] (Get-Content $done | Select-Object -First 1).Trim()
