@echo off
rem The packages under Wine 10, run by wine10_test.sh in a fresh prefix from the folder
rem that holds them (user.msi, machine.msi, first.msi, timeprovctl.exe). Every check
rem says ok or FAILED; the exit code is the number that failed.
setlocal
set failures=0
set user=%LOCALAPPDATA%\Programs\Timeprovider
set machine=%ProgramFiles(x86)%\Timeprovider

call :msi 0 "user.msi installs" /i user.msi
call :run 0 "the service answers" timeprovctl.exe wait 10
call :exists "%user%\timeprov.exe" "the files are in the user's programs folder"
call :msi 1603 "machine.msi is refused beside it" /i machine.msi
del "%user%\timeprovctl.exe"
call :msi 0 "user.msi uninstalls without the installed timeprovctl.exe" /x user.msi
call :run 1 "no service after it" timeprovctl.exe status
call :missing "%user%" "no folder after it"

call :msi 0 "the first releases' package installs" /i first.msi
call :run 0 "its service answers" timeprovctl.exe wait 10
call :msi 0 "user.msi installs over it" /i user.msi
call :run 0 "the service answers" timeprovctl.exe wait 10
call :msi 0 "user.msi uninstalls" /x user.msi
call :missing "%user%" "no folder after it"

call :msi 0 "machine.msi installs" /i machine.msi
call :run 0 "the service answers" timeprovctl.exe wait 10
call :exists "%machine%\timeprov.exe" "the files are in Program Files"
call :msi 1603 "user.msi is refused beside it" /i user.msi
call :msi 0 "machine.msi uninstalls" /x machine.msi
call :run 1 "no service after it" timeprovctl.exe status
call :missing "%machine%" "no folder after it"

echo %failures% checks failed
exit /b %failures%

rem msi EXPECTED WHAT /i^|/x PACKAGE: msiexec's whole exit code is EXPECTED
:msi
start /wait msiexec %3 %4 /qn /norestart
if "%ERRORLEVEL%"=="%~1" (echo ok: %~2) else (echo FAILED: %~2, exit code %ERRORLEVEL% & set /a failures+=1)
exit /b 0

rem run EXPECTED WHAT PROGRAM [ARGUMENTS]: the program's exit code is EXPECTED
:run
%3 %4 %5 >nul 2>&1
if "%ERRORLEVEL%"=="%~1" (echo ok: %~2) else (echo FAILED: %~2, exit code %ERRORLEVEL% & set /a failures+=1)
exit /b 0

:exists
if exist "%~1" (echo ok: %~2) else (echo FAILED: %~2 & set /a failures+=1)
exit /b 0

:missing
if exist "%~1" (echo FAILED: %~2 & set /a failures+=1) else (echo ok: %~2)
exit /b 0
