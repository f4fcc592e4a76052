# What the package source cannot say through wixl, as edits of the tables wixl built:
# one query a line, run in order by make-msi.sh with msibuild. A line that begins
# with "user:" or "machine:" is for that package alone. @VERSION@, @UPGRADECODE@ (the
# package's own), @USERUPGRADECODE@ (the first releases' package's, which is the
# user package's), @SYSTEMACCOUNT@ (the system account's SID) and @FOLDERACCESS@ (the
# SDDL of packaging/folder-access.txt) stand for their values. Rows here are written
# nowhere else.
#
# Older versions, and another package of this version, removed whole (Remove ALL:
# without it Wine's RemoveExistingProducts removes nothing), both ends of the range
# included (256 + 512); wixl writes neither. Their properties are secure, as wixl
# makes those of the rows the source declares, and so are the public properties
# (INSTALLDIR, NOSTART, NOLOGONSTART):
# an install started unelevated (a double click, winget's elevation) hands them to
# the elevated side only so.
INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, Remove, ActionProperty) VALUES ('{@UPGRADECODE@}', '0.0.0', '@VERSION@', 768, 'ALL', 'OLDERVERSIONFOUND')
user:UPDATE Property SET Value = 'OLDERVERSIONFOUND;NEWERVERSIONFOUND;INSTALLDIR;NOSTART;NOLOGONSTART' WHERE Property = 'SecureCustomProperties'
# The first releases' single package, installed per user or per machine: a machine
# install replaces it too.
machine:INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, Remove, ActionProperty) VALUES ('{@USERUPGRADECODE@}', '0.0.0', '@VERSION@', 768, 'ALL', 'FIRSTPACKAGEFOUND')
machine:UPDATE Property SET Value = 'OLDERVERSIONFOUND;NEWERVERSIONFOUND;FIRSTPACKAGEFOUND;INSTALLDIR;NOSTART;NOLOGONSTART' WHERE Property = 'SecureCustomProperties'
#
# The service started again when the script is rolled back, if it ran when the
# script was written (FindRunningService sets SERVICERAN), never for the system
# account: 18 an executable of the package, 192 not waited for, 1024 in the script,
# 256 on rollback (wixl writes any such action as an immediate one). Between
# FindRunningService (3470) and StopService (3490).
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('StartServiceOnRollback', 1490, 'timeprov.exe', '/C /I')
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('StartServiceOnRollback', 'Installed AND SERVICERAN AND UserSID <> "@SYSTEMACCOUNT@"', 3480)
#
# The install folder on the PATH of the context (the machine's, or the user's), so
# that timeprovctl runs by name; taken off again on removal, the PATH then exactly
# what the install found (AddToPath and RemoveFromPath in the package source, in place
# of the Environment table, whose removal leaves a ';' behind under Wine). Undone on
# rollback: 1 a function of the package's DLL, 64 its result ignored, 256 on
# rollback, 1024 in the script, and for the machine's PATH 2048 as the system
# account; just before the action each undoes.
user:INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('PutBackOnPathOnRollback', 1345, 'Actions', 'AddToPath')
machine:INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('PutBackOnPathOnRollback', 3393, 'Actions', 'AddToPath')
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('PutBackOnPathOnRollback', 'REMOVE = "ALL"', 3299)
user:INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('TakeOffPathOnRollback', 1345, 'Actions', 'RemoveFromPath')
machine:INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('TakeOffPathOnRollback', 3393, 'Actions', 'RemoveFromPath')
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('TakeOffPathOnRollback', 'REMOVE <> "ALL"', 5199)
#
# The user's programs folder, which the install may create, is removed with the last
# program in it: a RemoveFile row on it, and a CreateFolder row, whose folder
# RemoveFolders removes once it is empty after the files have gone (Wine reads the
# RemoveFile row before they go). wixl puts neither folder action in the sequence.
user:INSERT INTO RemoveFile (FileKey, Component_, DirProperty, InstallMode) VALUES ('RemoveLocalPrograms', 'InstallFolder', 'LOCALPROGRAMS', 2)
user:INSERT INTO CreateFolder (Directory_, Component_) VALUES ('LOCALPROGRAMS', 'InstallFolder')
user:INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)
user:INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)
#
# Installed for every user by the system account: the service started again in each
# session where it was stopped, if the script is rolled back (StopEverySession at 1503
# undone): 1 a function of the package's DLL, 64 its result ignored, 1024 in the
# script, 256 on rollback, 2048 as the system account. Then the script so far is run,
# so that the stop comes before the older version's removal (RemoveExistingProducts,
# 1505), which may come right after it. The package for the installing user alone
# runs nothing as the system account.
machine:INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('StartEverySessionOnRollback', 3393, 'Actions', 'StartEverySession')
machine:INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('StartEverySessionOnRollback', 'UserSID = "@SYSTEMACCOUNT@"', 1502)
machine:INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('InstallExecute', 1504)
#
# The installed version and build (RememberBuild in the package source) are read
# back the same way, for FindNewerBuild before the launch conditions.
#
# The install folder and the choice of NOLOGONSTART, remembered with the product
# (InstallFolder and NoLogonStartChoice in the package source), read back before the
# folders are resolved (CostFinalize) and the components' conditions are, so that a
# repair, an upgrade and the removal reach a folder chosen at install (INSTALLDIR=...,
# winget's --location), and an upgrade keeps the start-up entry left out: the
# Installer cannot work the folder out from the components, whose key paths are
# registry values. In a repair, a re-run, an upgrade and the removal the folder is the
# installed one whatever the command line says (UseInstalledFolder in the package
# source, after these); a value given again wins over NOLOGONSTART's.
user:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedFolder', 1, 'Software\Timeprovider', 'InstallDir', 2)
machine:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedFolder', 2, 'Software\Timeprovider', 'InstallDir', 2)
user:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedNoLogonStart', 1, 'Software\Timeprovider', 'NoLogonStart', 2)
machine:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedNoLogonStart', 2, 'Software\Timeprovider', 'NoLogonStart', 2)
user:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedBuild', 1, 'Software\Timeprovider', 'Build', 2)
machine:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedBuild', 2, 'Software\Timeprovider', 'Build', 2)
user:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedMadeFolders', 1, 'Software\Timeprovider', 'MadeFolders', 2)
machine:INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('RememberedMadeFolders', 2, 'Software\Timeprovider', 'MadeFolders', 2)
INSERT INTO AppSearch (Property, Signature_) VALUES ('REMEMBEREDDIR', 'RememberedFolder')
INSERT INTO AppSearch (Property, Signature_) VALUES ('REMEMBEREDMADE', 'RememberedMadeFolders')
INSERT INTO AppSearch (Property, Signature_) VALUES ('REMEMBEREDBUILD', 'RememberedBuild')
INSERT INTO AppSearch (Property, Signature_) VALUES ('REMEMBEREDNOLOGONSTART', 'RememberedNoLogonStart')
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('UseRememberedFolder', 51, 'INSTALLDIR', '[REMEMBEREDDIR]')
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('UseRememberedNoLogonStart', 51, 'NOLOGONSTART', '[REMEMBEREDNOLOGONSTART]')
INSERT INTO InstallUISequence (Action, Sequence) VALUES ('AppSearch', 50)
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('AppSearch', 50)
INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('UseRememberedFolder', 'REMEMBEREDDIR AND NOT INSTALLDIR', 55)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('UseRememberedFolder', 'REMEMBEREDDIR AND NOT INSTALLDIR', 55)
INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('UseRememberedNoLogonStart', 'REMEMBEREDNOLOGONSTART AND NOT NOLOGONSTART', 56)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('UseRememberedNoLogonStart', 'REMEMBEREDNOLOGONSTART AND NOT NOLOGONSTART', 56)
#
# The start-up entry, left out with NOLOGONSTART=1, and that choice remembered: the
# components' conditions, which wixl cannot write.
UPDATE Component SET Condition = 'NOLOGONSTART <> "1"' WHERE Component = 'RunForThisUser' OR Component = 'RunForEveryUser'
UPDATE Component SET Condition = 'NOLOGONSTART = "1"' WHERE Component = 'NoLogonStartChoice'
#
# The machine install's folder, which every user's log-on runs the service from and
# whose timeprovctl is on the machine's PATH, with the access of
# packaging/folder-access.txt (@FOLDERACCESS@): owned by the system, changed by the
# system and administrators alone, nothing inherited from its parent. A folder
# chosen at install (D:\Tools\Timeprovider\) would otherwise take its parent's,
# which on a drive's root lets every signed-in user change what is in it. Through
# a CreateFolder row of a component of its own (a component keeps its code only
# while its contents stay), applied by CreateFolders before the files go in, which
# take it from the folder. The package for the installing user keeps the user's own
# folder's access: the user's profile, which that user and the system may change.
machine:INSERT INTO Component (Component, ComponentId, Directory_, Attributes) VALUES ('ProtectedInstallFolder', '{4FB9373A-1C6F-40F5-9865-60F3C67582CB}', 'INSTALLDIR', 0)
machine:INSERT INTO FeatureComponents (Feature_, Component_) VALUES ('Complete', 'ProtectedInstallFolder')
machine:INSERT INTO CreateFolder (Directory_, Component_) VALUES ('INSTALLDIR', 'ProtectedInstallFolder')
machine:CREATE TABLE `MsiLockPermissionsEx` (`MsiLockPermissionsEx` CHAR(72) NOT NULL, `LockObject` CHAR(72) NOT NULL, `Table` CHAR(32) NOT NULL, `SDDLText` LONGCHAR NOT NULL, `Condition` CHAR(255) PRIMARY KEY `MsiLockPermissionsEx`)
machine:INSERT INTO MsiLockPermissionsEx (MsiLockPermissionsEx, LockObject, `Table`, SDDLText) VALUES ('InstallFolderAccess', 'INSTALLDIR', 'CreateFolder', '@FOLDERACCESS@')
machine:INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)
machine:INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)
# The folders above the install folder that the install made, remembered only where
# it made some (MadeFolders in the package source).
UPDATE Component SET Condition = 'MADEFOLDERS' WHERE Component = 'MadeFolders'
