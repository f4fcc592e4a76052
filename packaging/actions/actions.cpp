// The package's own actions, run by Windows Installer from the package's Binary
// table: they need no installed file, so that a removal still works when the
// installed programs are gone.
#include "client/timeservice.h"
#include "packaging/builds/buildorder.h"
#include "packaging/folders/installfolder.h"
#include "packaging/sessions/sessionplan.h"
#include "platform/win32text.h"
#include "sessioncontrol.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long a stop waits for the copies to end, in all.
constexpr uint32_t StopTimeoutMs = 60000;

// The stop reads nothing.
class TNoInput final : public convert::TInput {
  public:
    TRead Read(char*, std::size_t) override { return {}; }
};

// A line in the installer's log.
void Log(MSIHANDLE install, const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

// A call to the Installer that failed, in the log with its error: what the action
// then cannot tell ("none installed" from "could not ask") is never taken as none.
void LogFailed(MSIHANDLE install, const std::string& call, UINT error) {
    Log(install, call + " failed with error " + std::to_string(error));
}

// A property's value; empty where it has none, and where it cannot be read (logged).
std::wstring Property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t none[1] = {};
    UINT result = MsiGetPropertyW(install, name, none, &size);
    if (result == ERROR_SUCCESS) return {};
    std::wstring value;
    if (result == ERROR_MORE_DATA) {
        value.assign(size + 1, L'\0');
        size = static_cast<DWORD>(value.size());
        result = MsiGetPropertyW(install, name, value.data(), &size);
    }
    if (result != ERROR_SUCCESS) {
        LogFailed(install, "MsiGetProperty(" + platform::Utf8(name) + ")", result);
        return {};
    }
    value.resize(size);
    return value;
}

// Sets a property; false, logged, where the Installer refuses.
bool SetProperty(MSIHANDLE install, const wchar_t* name, const std::wstring& value) {
    const UINT result = MsiSetPropertyW(install, name, value.c_str());
    if (result != ERROR_SUCCESS)
        LogFailed(install, "MsiSetProperty(" + platform::Utf8(name) + ")", result);
    return result == ERROR_SUCCESS;
}

// Ends every copy of the service on this desktop, as "timeprovctl --timeout N stop
// --if-running" does: timeprovctl's exit status, and what it said. The service is known
// by the programs given too.
int StopHere(uint32_t timeoutMs, std::string& said, const std::vector<std::string>& programs = {}) {
    std::ostringstream out;
    std::ostringstream err;
    TNoInput input;
    ctl::TWin32Link link;
    for (const std::string& program : programs)
        link.KnowServiceBy(program);
    const int status = ctl::Run({"--timeout", std::to_string(timeoutMs), "stop", "--if-running"},
                                input, out, err, &link);
    said = out.str() + err.str();
    return status;
}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// The plan a deferred action was handed; none, logged, when its data is no plan.
std::optional<sessions::TPlan> PlanOf(MSIHANDLE install, const std::string& action) {
    std::optional<sessions::TPlan> plan =
        sessions::Decode(platform::Utf8(Property(install, L"CustomActionData")));
    if (!plan) Log(install, action + ": its data is not a list of sessions and programs");
    return plan;
}

// Whether product is installed in context; none, logged, where the Installer cannot
// tell.
std::optional<bool> InstalledIn(MSIHANDLE install, const wchar_t* product,
                                MSIINSTALLCONTEXT context) {
    // "State" (INSTALLPROPERTY_PRODUCTSTATE): answered only where the product is.
    wchar_t state[16] = {};
    DWORD size = 16;
    const UINT result = MsiGetProductInfoExW(product, nullptr, context, L"State", state, &size);
    if (result == ERROR_SUCCESS) return true;
    if (result == ERROR_UNKNOWN_PRODUCT) return false;
    LogFailed(install,
              "MsiGetProductInfoEx(" + platform::Utf8(product) + ", context " +
                  std::to_string(static_cast<int>(context)) + ", State)",
              result);
    return std::nullopt;
}

// The component code of the package's service program, from its own tables: the
// code every version of the package gives it. Empty, logged, where it cannot be read.
std::wstring ServiceComponentCode(MSIHANDLE install) {
    PMSIHANDLE database = MsiGetActiveDatabase(install);
    if (!database) {
        LogFailed(install, "MsiGetActiveDatabase", ERROR_INVALID_HANDLE);
        return {};
    }
    PMSIHANDLE view;
    UINT result =
        MsiDatabaseOpenViewW(database,
                             L"SELECT `Component`.`ComponentId` FROM `File`, `Component` WHERE "
                             L"`File`.`Component_` = `Component`.`Component` AND `File`.`File` = ?",
                             &view);
    if (result != ERROR_SUCCESS) {
        LogFailed(install, "MsiDatabaseOpenView(the service program's component)", result);
        return {};
    }
    PMSIHANDLE key = MsiCreateRecord(1);
    if ((result = MsiRecordSetStringW(key, 1, L"" TP_SERVICE_PROGRAM)) != ERROR_SUCCESS) {
        LogFailed(install, "MsiRecordSetString", result);
        return {};
    }
    if ((result = MsiViewExecute(view, key)) != ERROR_SUCCESS) {
        LogFailed(install, "MsiViewExecute(the service program's component)", result);
        return {};
    }
    PMSIHANDLE row;
    if ((result = MsiViewFetch(view, &row)) != ERROR_SUCCESS) {
        LogFailed(install, "MsiViewFetch(the service program's component)", result);
        return {};
    }
    wchar_t code[39] = {};
    DWORD size = 39;
    if ((result = MsiRecordGetStringW(row, 1, code, &size)) != ERROR_SUCCESS) {
        LogFailed(install, "MsiRecordGetString(the service program's component)", result);
        return {};
    }
    return code;
}

// Where product has component installed on this computer; empty where it has not
// (logged where the Installer cannot tell).
std::wstring ComponentPath(MSIHANDLE install, const std::wstring& product,
                           const std::wstring& component) {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH + 1;
    const INSTALLSTATE state =
        MsiGetComponentPathW(product.c_str(), component.c_str(), path, &size);
    if (state == INSTALLSTATE_LOCAL) return path;
    // A registry value as key path (a per-user component's): Wine answers "absent" for
    // every such path, as it looks for a file of that name, but names it all the same.
    if (state == INSTALLSTATE_ABSENT && folders::RegistryPathOf(platform::Utf8(path))) return path;
    if (state == INSTALLSTATE_INVALIDARG || state == INSTALLSTATE_MOREDATA ||
        state == INSTALLSTATE_BADCONFIG)
        Log(install, "MsiGetComponentPath(" + platform::Utf8(product) + ", " +
                         platform::Utf8(component) + ") failed with state " +
                         std::to_string(static_cast<int>(state)));
    return {};
}

// The programs this install removes or replaces: the one in its folder, and each
// older version's that it removes (OLDERVERSIONFOUND, FIRSTPACKAGEFOUND: product
// codes separated by ';'), wherever that one was installed.
std::vector<std::string> ProgramsOfThisInstall(MSIHANDLE install) {
    std::vector<std::string> programs{platform::Utf8(Property(install, L"INSTALLDIR")) +
                                      TP_SERVICE_PROGRAM};
    const std::wstring component = ServiceComponentCode(install);
    if (component.empty()) return programs;
    for (const wchar_t* found : {L"OLDERVERSIONFOUND", L"FIRSTPACKAGEFOUND"}) {
        std::wstringstream products(Property(install, found));
        for (std::wstring product; std::getline(products, product, L';');) {
            if (const std::wstring path = ComponentPath(install, product, component); !path.empty())
                programs.push_back(platform::Utf8(path));
        }
    }
    return programs;
}

// The programs as a deferred action's data carries them, joined by '|' (no path holds
// one), and back.
std::string JoinPrograms(const std::vector<std::string>& programs) {
    std::string text;
    for (const std::string& program : programs)
        text += (text.empty() ? "" : "|") + program;
    return text;
}
std::vector<std::string> SplitPrograms(const std::string& text) {
    std::vector<std::string> programs;
    std::stringstream parts(text);
    for (std::string program; std::getline(parts, program, '|');)
        if (!program.empty()) programs.push_back(program);
    return programs;
}

// A record's string field; empty, logged, where it cannot be read.
std::wstring RecordString(MSIHANDLE install, MSIHANDLE record, UINT field) {
    DWORD size = 0;
    wchar_t none[1] = {};
    UINT result = MsiRecordGetStringW(record, field, none, &size);
    if (result == ERROR_SUCCESS) return {};
    std::wstring value;
    if (result == ERROR_MORE_DATA) {
        value.assign(size + 1, L'\0');
        size = static_cast<DWORD>(value.size());
        result = MsiRecordGetStringW(record, field, value.data(), &size);
    }
    if (result != ERROR_SUCCESS) {
        LogFailed(install, "MsiRecordGetString", result);
        return {};
    }
    value.resize(size);
    return value;
}

// Formatted text ("[PROPERTY]" put in), as the Installer shows a launch condition's
// message; empty, logged, where it cannot be formatted.
std::wstring Formatted(MSIHANDLE install, const std::wstring& text) {
    PMSIHANDLE record = MsiCreateRecord(0);
    UINT result = MsiRecordSetStringW(record, 0, text.c_str());
    DWORD size = 0;
    wchar_t none[1] = {};
    if (result == ERROR_SUCCESS) result = MsiFormatRecordW(install, record, none, &size);
    std::wstring value;
    if (result == ERROR_MORE_DATA) {
        value.assign(size + 1, L'\0');
        size = static_cast<DWORD>(value.size());
        result = MsiFormatRecordW(install, record, value.data(), &size);
    }
    if (result != ERROR_SUCCESS) {
        LogFailed(install, "MsiFormatRecord", result);
        return {};
    }
    value.resize(size);
    return value;
}

// Where the Installer recorded that product was installed (ARPINSTALLLOCATION);
// empty where it recorded none (logged where it cannot tell).
std::wstring InstallLocation(MSIHANDLE install, const std::wstring& product) {
    DWORD size = 0;
    wchar_t none[1] = {};
    UINT result = MsiGetProductInfoW(product.c_str(), L"InstallLocation", none, &size);
    std::wstring value;
    if (result == ERROR_MORE_DATA) {
        value.assign(size + 1, L'\0');
        size = static_cast<DWORD>(value.size());
        result = MsiGetProductInfoW(product.c_str(), L"InstallLocation", value.data(), &size);
    }
    if (result == ERROR_SUCCESS) {
        value.resize(size);
        return value;
    }
    if (result != ERROR_UNKNOWN_PRODUCT && result != ERROR_UNKNOWN_PROPERTY)
        LogFailed(install, "MsiGetProductInfo(" + platform::Utf8(product) + ", InstallLocation)",
                  result);
    return {};
}

// An open registry key, closed with its owner.
class TRegistryKey {
  public:
    TRegistryKey(HKEY root, const std::wstring& key, REGSAM access) {
        if (RegOpenKeyExW(root, key.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~TRegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;
    bool Open() const { return key_ != nullptr; }
    // A string value of any length and its type (REG_SZ or REG_EXPAND_SZ); none where
    // there is none.
    std::optional<std::pair<std::wstring, DWORD>> Value(const std::wstring& name) const {
        DWORD type = 0;
        DWORD size = 0;
        if (!key_ ||
            RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size()) * static_cast<DWORD>(sizeof(wchar_t));
        if (RegQueryValueExW(key_, name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.resize(std::wcslen(value.c_str()));
        return std::make_pair(value, type);
    }
    LSTATUS Set(const std::wstring& name, const std::wstring& value, DWORD type) const {
        return RegSetValueExW(
            key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>(value.size() + 1) * static_cast<DWORD>(sizeof(wchar_t)));
    }
    LSTATUS Delete(const std::wstring& name) const { return RegDeleteValueW(key_, name.c_str()); }
    // A string value; empty where there is none.
    std::wstring Text(const std::wstring& name) const {
        wchar_t value[MAX_PATH + 1] = {};
        DWORD size = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        if (!key_ ||
            RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value),
                             &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return std::wstring(value, size / sizeof(wchar_t)).c_str();
    }

  private:
    HKEY key_ = nullptr;
};

// The file a component's key path names: the path itself, or for a registry value
// (a per-user component's) the path the value holds.
std::string KeyPathFile(const std::wstring& keyPath) {
    const std::optional<folders::TRegistryPath> value =
        folders::RegistryPathOf(platform::Utf8(keyPath));
    if (!value) return platform::Utf8(keyPath);
    static const HKEY Roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                 HKEY_USERS};
    const REGSAM view = value->root >= 20 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const TRegistryKey key(Roots[value->root % 20], platform::Utf16(value->key),
                           KEY_QUERY_VALUE | view);
    return platform::Utf8(key.Text(platform::Utf16(value->name)));
}

// The folder an earlier version of this install (OLDERVERSIONFOUND,
// FIRSTPACKAGEFOUND) was installed in, as the Installer recorded it, or else where
// its service program is (for the installing user alone, the path its component's
// registry value holds); empty where none is found.
std::wstring EarlierFolder(MSIHANDLE install) {
    const std::wstring component = ServiceComponentCode(install);
    for (const wchar_t* found : {L"OLDERVERSIONFOUND", L"FIRSTPACKAGEFOUND"}) {
        std::wstringstream products(Property(install, found));
        for (std::wstring product; std::getline(products, product, L';');) {
            if (std::wstring folder = InstallLocation(install, product); !folder.empty())
                return folder;
            if (component.empty()) continue;
            const std::wstring keyPath = ComponentPath(install, product, component);
            const std::string program = KeyPathFile(keyPath);
            Log(install,
                "UseInstalledFolder: " + platform::Utf8(product) + " has its program " +
                    (keyPath.empty() ? std::string("nowhere on this computer")
                                     : "at " + platform::Utf8(keyPath) +
                                           (program.empty() ? " (it cannot be read)" : "")));
            if (const std::string folder = folders::FolderOf(program); !folder.empty())
                return platform::Utf16(folder);
        }
    }
    return {};
}

} // namespace

// Ends the running copy of the service, whatever its lock count, as
// "timeprovctl --timeout 60000 stop --if-running" does, if it runs one of the
// programs this install removes or replaces (its data, from FindRunningService;
// without data, whatever copy answers): none running is a success, another program
// (a copy from the archive) is left running and logged, a copy that does not end
// fails the operation.
extern "C" UINT __stdcall StopService(MSIHANDLE install) {
    const std::vector<std::string> ours =
        SplitPrograms(platform::Utf8(Property(install, L"CustomActionData")));
    ctl::TWin32Link link;
    for (const std::string& program : ours)
        link.KnowServiceBy(program);
    if (const ctl::TProcess found = link.Found();
        !ours.empty() && found.id && !actions::AmongPrograms(found.path, ours)) {
        Log(install, "StopService: left running process " + std::to_string(found.id) + " (" +
                         (found.path.empty() ? std::string("its program cannot be read")
                                             : found.path + ", not this package's program") +
                         ")");
        return ERROR_SUCCESS;
    }
    std::string said;
    const int status = StopHere(StopTimeoutMs, said, ours);
    Log(install, "StopService: exit " + std::to_string(status) + " " + said);
    return status == ctl::Success ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// An install by the system account (a deployment tool) reaches no user's desktop, so
// it stops and starts the service in each signed-in user's session, as that user.
// This sets the data of the deferred actions that do it: each session with a copy of
// one of this install's programs, with the program that ran there (started again on
// rollback) and the installed one (started after the install). Another program of the
// service's name (a user's own install, a copy from the archive) is left running.
extern "C" UINT __stdcall FindSessionCopies(MSIHANDLE install) {
    const std::string installed =
        platform::Utf8(Property(install, L"INSTALLDIR")) + TP_SERVICE_PROGRAM;
    const std::vector<std::string> ours = ProgramsOfThisInstall(install);
    const sessions::TFound found = sessions::PlanFor(
        actions::CopiesOfTheService(TP_SERVICE_PROGRAM), actions::UserOf,
        [&](const std::string& program) { return actions::AmongPrograms(program, ours); });
    const std::wstring ran = platform::Utf16(sessions::Encode(found.plan));
    if (!SetProperty(install, L"StopEverySession", ran) ||
        !SetProperty(install, L"StartEverySessionOnRollback", ran) ||
        !SetProperty(
            install, L"StartEverySession",
            platform::Utf16(sessions::Encode(sessions::WithProgram(found.plan, installed)))))
        return ERROR_INSTALL_FAILURE;
    Log(install, "FindSessionCopies: " + sessions::Describe(found));
    return ERROR_SUCCESS;
}

// Ends the copies in each session of the plan, all within the stop's time-out, then
// as the system account every copy of the plan's programs still running: only one
// that still runs after that fails the operation.
extern "C" UINT __stdcall StopEverySession(MSIHANDLE install) {
    const std::optional<sessions::TPlan> plan = PlanOf(install, "StopEverySession");
    if (!plan) return ERROR_INSTALL_FAILURE;
    actions::TUserSessions control(ThisModule(), [install](const std::string& line) {
        Log(install, "StopEverySession: " + line);
    });
    return sessions::StopEverySession(*plan, StopTimeoutMs, control) ? ERROR_SUCCESS
                                                                     : ERROR_INSTALL_FAILURE;
}

// Starts the service in each session of the plan (after the install, and on rollback);
// a start that fails fails nothing.
extern "C" UINT __stdcall StartEverySession(MSIHANDLE install) {
    const std::optional<sessions::TPlan> plan = PlanOf(install, "StartEverySession");
    if (!plan) return ERROR_SUCCESS;
    actions::TUserSessions control(ThisModule(), [install](const std::string& line) {
        Log(install, "StartEverySession: " + line);
    });
    sessions::StartEverySession(*plan, control);
    return ERROR_SUCCESS;
}

// The stopper, run by StopEverySession through rundll32 in a user's session as that
// user: "rundll32 COPY.dll,StopServiceHere TIMEOUT_MS". Its exit code is
// StopperExitBase plus timeprovctl's exit status.
extern "C" void __stdcall StopServiceHere(HWND, HINSTANCE, LPSTR arguments, int) {
    const unsigned long timeoutMs = arguments ? std::strtoul(arguments, nullptr, 10) : 0;
    std::string said;
    const int status = StopHere(static_cast<uint32_t>(timeoutMs), said);
    ExitProcess(sessions::StopperExitBase + static_cast<DWORD>(status));
}

// Hands StopService the programs this install removes or replaces, and sets
// SERVICERAN when a copy of the service runs (a window of its class and caption) as
// the script is written, before the stop: the rollback of a removal starts the
// service again only if it ran (beside a copy of another program, which the stop
// left, the one started ends at once as a second copy).
extern "C" UINT __stdcall FindRunningService(MSIHANDLE install) {
    const std::vector<std::string> ours = ProgramsOfThisInstall(install);
    if (!SetProperty(install, L"StopService", platform::Utf16(JoinPrograms(ours))))
        return ERROR_INSTALL_FAILURE;
    ctl::TWin32Link link;
    if (link.Found().id && !SetProperty(install, L"SERVICERAN", L"1")) return ERROR_INSTALL_FAILURE;
    return ERROR_SUCCESS;
}

// Sets OTHERCONTEXTFOUND to a product of this family (the upgrade codes in
// FAMILYCODES, separated by ';') installed in the other context (OTHERCONTEXT:
// "machine", or "user" for the installing user), which the package's launch
// condition then refuses: Windows Installer never upgrades across contexts, so the
// install would add a second product beside it.
extern "C" UINT __stdcall FindOtherContext(MSIHANDLE install) {
    const std::wstring other = Property(install, L"OTHERCONTEXT");
    std::vector<MSIINSTALLCONTEXT> contexts;
    if (other == L"machine")
        contexts = {MSIINSTALLCONTEXT_MACHINE};
    else if (other == L"user")
        contexts = {MSIINSTALLCONTEXT_USERUNMANAGED, MSIINSTALLCONTEXT_USERMANAGED};
    else {
        Log(install, "FindOtherContext: OTHERCONTEXT is neither machine nor user");
        return ERROR_INSTALL_FAILURE;
    }
    std::wstringstream codes(Property(install, L"FAMILYCODES"));
    for (std::wstring code; std::getline(codes, code, L';');) {
        wchar_t product[39] = {};
        UINT result = ERROR_SUCCESS;
        for (DWORD i = 0;
             (result = MsiEnumRelatedProductsW(code.c_str(), 0, i, product)) == ERROR_SUCCESS;
             ++i) {
            for (const MSIINSTALLCONTEXT context : contexts) {
                const std::optional<bool> there = InstalledIn(install, product, context);
                if (!there) return ERROR_INSTALL_FAILURE;
                if (!*there) continue;
                return SetProperty(install, L"OTHERCONTEXTFOUND", product) ? ERROR_SUCCESS
                                                                           : ERROR_INSTALL_FAILURE;
            }
        }
        // The end of the list; anything else means the products could not be listed.
        if (result != ERROR_NO_MORE_ITEMS) {
            LogFailed(install,
                      "FindOtherContext: MsiEnumRelatedProducts(" + platform::Utf8(code) + ")",
                      result);
            return ERROR_INSTALL_FAILURE;
        }
    }
    return ERROR_SUCCESS;
}

// Sets NEWERBUILDFOUND to the build of an installed package of this version that is
// newer than this one (REMEMBEREDBUILD: what the installed package wrote, "VERSION
// BUILD"; PackageBuild: this package's), which the package's launch condition then
// refuses: Windows Installer would replace it, as it compares versions alone.
extern "C" UINT __stdcall FindNewerBuild(MSIHANDLE install) {
    const std::optional<std::string> newer =
        builds::NewerBuildInstalled(platform::Utf8(Property(install, L"REMEMBEREDBUILD")),
                                    platform::Utf8(Property(install, L"ProductVersion")),
                                    platform::Utf8(Property(install, L"PackageBuild")));
    if (newer && !SetProperty(install, L"NEWERBUILDFOUND", platform::Utf16(*newer)))
        return ERROR_INSTALL_FAILURE;
    return ERROR_SUCCESS;
}

// An install's folder stays where it was installed: in a repair, a re-run, an upgrade
// (from any earlier version) and a removal, INSTALLDIR is the folder remembered with
// the product (REMEMBEREDDIR), or else the one the Installer recorded for it or for
// the earlier version, whatever the command line says; a standard user may pass
// INSTALLDIR to the machine's product, whose maintenance runs elevated. A folder
// given is logged as not used: moving an install is removing it and installing it
// again.
extern "C" UINT __stdcall UseInstalledFolder(MSIHANDLE install) {
    const bool installed = !Property(install, L"Installed").empty();
    std::wstring folder = Property(install, L"REMEMBEREDDIR");
    if (folder.empty())
        folder = installed ? InstallLocation(install, Property(install, L"ProductCode"))
                           : EarlierFolder(install);
    const std::string given = platform::Utf8(Property(install, L"INSTALLDIR"));
    if (folder.empty()) {
        if (!installed) {
            Log(install,
                "UseInstalledFolder: the earlier version's folder is not known; INSTALLDIR " +
                    (given.empty() ? std::string("is the default") : "stays " + given));
            return ERROR_SUCCESS;
        }
        Log(install, "UseInstalledFolder: the installed folder is not known; the default folder");
        return SetProperty(install, L"INSTALLDIR", L"") ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    }
    const std::string chosen = platform::Utf8(folder);
    if (!given.empty() && !folders::SameFolder(given, chosen))
        Log(install, "UseInstalledFolder: INSTALLDIR=" + given +
                         " is not used: Timeprovider is installed in " + chosen +
                         " and stays there; to move it, remove it and install it again with "
                         "INSTALLDIR");
    Log(install, "UseInstalledFolder: INSTALLDIR = " + chosen);
    return SetProperty(install, L"INSTALLDIR", folder) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// Sets BADINSTALLDIR to why the folder given for a new install (INSTALLDIR) cannot
// be used, which the package's launch condition then refuses: a relative path would
// be taken from whatever folder msiexec ran in, a drive that is not there or cannot
// be written fails only half-way through.
extern "C" UINT __stdcall CheckInstallFolder(MSIHANDLE install) {
    const std::string folder = platform::Utf8(Property(install, L"INSTALLDIR"));
    if (folder.empty()) return ERROR_SUCCESS; // the default folder
    std::optional<std::string> problem = folders::Problem(folder);
    if (!problem) {
        const std::string root = folders::DriveRoot(folder);
        const UINT type = GetDriveTypeW(platform::Utf16(root).c_str());
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
            problem = "there is no drive " + root;
        else if (type == DRIVE_CDROM)
            problem = "its drive " + root + " is a CD or DVD drive";
    }
    if (!problem) return ERROR_SUCCESS;
    Log(install, "CheckInstallFolder: INSTALLDIR=" + folder + " cannot be used: " + *problem);
    return SetProperty(install, L"BADINSTALLDIR", platform::Utf16(*problem))
               ? ERROR_SUCCESS
               : ERROR_INSTALL_FAILURE;
}

// Writes the message of every launch condition that refuses this install into the
// log, as the Installer shows it ("Refused: ..."), just before LaunchConditions
// refuses it: each message names what is installed and what to do, and the log
// then says it whatever Installer runs the package.
extern "C" UINT __stdcall LogRefusals(MSIHANDLE install) {
    PMSIHANDLE database = MsiGetActiveDatabase(install);
    if (!database) {
        LogFailed(install, "LogRefusals: MsiGetActiveDatabase", ERROR_INVALID_HANDLE);
        return ERROR_SUCCESS;
    }
    PMSIHANDLE view;
    UINT result = MsiDatabaseOpenViewW(
        database, L"SELECT `Condition`, `Description` FROM `LaunchCondition`", &view);
    if (result == ERROR_SUCCESS) result = MsiViewExecute(view, 0);
    if (result != ERROR_SUCCESS) {
        LogFailed(install, "LogRefusals: the LaunchCondition table", result);
        return ERROR_SUCCESS;
    }
    PMSIHANDLE row;
    while ((result = MsiViewFetch(view, &row)) == ERROR_SUCCESS) {
        const std::wstring condition = RecordString(install, row, 1);
        const MSICONDITION holds = MsiEvaluateConditionW(install, condition.c_str());
        if (holds == MSICONDITION_ERROR)
            Log(install,
                "LogRefusals: the condition " + platform::Utf8(condition) + " cannot be read");
        else if (holds == MSICONDITION_FALSE)
            Log(install,
                "Refused: " + platform::Utf8(Formatted(install, RecordString(install, row, 2))));
    }
    if (result != ERROR_NO_MORE_ITEMS) LogFailed(install, "LogRefusals: MsiViewFetch", result);
    return ERROR_SUCCESS;
}

// Sets MADEFOLDERS to the folders above the install folder that the install makes
// (they are not there yet), remembered with the product so that the removal takes
// them away again, and only them; in a repair, a re-run and an upgrade, what the
// installed product remembered (REMEMBEREDMADE). The install folder itself goes with
// its programs. RemoveMadeFolders is handed the same.
extern "C" UINT __stdcall FindMadeFolders(MSIHANDLE install) {
    const std::wstring remembered = Property(install, L"REMEMBEREDMADE");
    const bool maintenance = !Property(install, L"Installed").empty() ||
                             !Property(install, L"OLDERVERSIONFOUND").empty() ||
                             !Property(install, L"FIRSTPACKAGEFOUND").empty();
    std::wstring made = remembered;
    if (!maintenance || remembered.empty()) {
        std::vector<std::string> missing;
        for (const std::string& parent :
             folders::Parents(platform::Utf8(Property(install, L"INSTALLDIR")))) {
            if (GetFileAttributesW(platform::Utf16(parent).c_str()) != INVALID_FILE_ATTRIBUTES)
                break; // and so is every folder above it
            missing.push_back(parent);
        }
        made = platform::Utf16(folders::Join(missing));
    }
    if (!made.empty()) Log(install, "FindMadeFolders: " + platform::Utf8(made));
    return SetProperty(install, L"MADEFOLDERS", made) &&
                   SetProperty(install, L"RemoveMadeFolders", made)
               ? ERROR_SUCCESS
               : ERROR_INSTALL_FAILURE;
}

// On removal, once the programs and the install folder have gone: removes each folder
// the install made (its data, from FindMadeFolders), nearest first, where it is
// empty; one that holds something else stays, and so does every folder above it.
extern "C" UINT __stdcall RemoveMadeFolders(MSIHANDLE install) {
    for (const std::string& folder :
         folders::Split(platform::Utf8(Property(install, L"CustomActionData")))) {
        if (RemoveDirectoryW(platform::Utf16(folder).c_str())) {
            Log(install, "RemoveMadeFolders: removed " + folder);
            continue;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
        Log(install, "RemoveMadeFolders: left " + folder +
                         (error == ERROR_DIR_NOT_EMPTY ? std::string(" (it holds other files)")
                                                       : " (error " + std::to_string(error) + ")"));
        break;
    }
    return ERROR_SUCCESS;
}

namespace {

// The PATH of a context: the machine's, or the installing user's.
struct TPathOf {
    HKEY root;
    const wchar_t* key;
};
std::optional<TPathOf> PathOf(const std::string& context) {
    if (context == "machine")
        return TPathOf{HKEY_LOCAL_MACHINE,
                       L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"};
    if (context == "user") return TPathOf{HKEY_CURRENT_USER, L"Environment"};
    return std::nullopt;
}

// The PATH changed as change says ("CONTEXT|FOLDER", a deferred action's data; none:
// nothing to do), the programs told; a failure is logged and fails nothing, as the
// Installer's own environment actions do.
void ChangePath(MSIHANDLE install, const std::string& action,
                std::optional<std::string> (*change)(std::string_view, std::string_view)) {
    const std::string data = platform::Utf8(Property(install, L"CustomActionData"));
    const std::size_t bar = data.find('|');
    if (data.empty()) return;
    const std::optional<TPathOf> where = PathOf(data.substr(0, std::min(bar, data.size())));
    if (bar == std::string::npos || !where) {
        Log(install, action + ": its data is not CONTEXT|FOLDER");
        return;
    }
    const std::string folder = data.substr(bar + 1);
    const TRegistryKey key(where->root, where->key, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key.Open()) {
        Log(install, action + ": the environment's key cannot be opened");
        return;
    }
    const auto found = key.Value(L"Path");
    const std::optional<std::string> changed =
        change(found ? platform::Utf8(found->first) : std::string(), folder);
    if (!changed) return; // there already, or not there
    const LSTATUS result =
        changed->empty() && found
            ? key.Delete(L"Path")
            : key.Set(L"Path", platform::Utf16(*changed), found ? found->second : REG_EXPAND_SZ);
    if (result != ERROR_SUCCESS) {
        Log(install, action + ": the PATH cannot be written: error " + std::to_string(result));
        return;
    }
    Log(install, action + ": " + folder);
    // As the Installer's environment actions do: the programs that read the
    // environment again take it, and none that does not answer holds the install.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, nullptr);
}

} // namespace

// The install folder onto the context's PATH, and off it again, as a string: the
// PATH a removal leaves is the one the install found. The Installer's Environment
// table leaves a ';' behind under Wine at every removal. FindPathChange hands the
// deferred actions their data: AddToPath (an install, a repair, an upgrade: where
// the folder is not on the PATH yet; undone by TakeOffPathOnRollback only where
// this install put it there) and RemoveFromPath (the removal; undone by
// PutBackOnPathOnRollback).
extern "C" UINT __stdcall FindPathChange(MSIHANDLE install) {
    const std::string context = Property(install, L"ALLUSERS") == L"1" ? "machine" : "user";
    const std::string folder = platform::Utf8(Property(install, L"INSTALLDIR"));
    const std::optional<TPathOf> where = PathOf(context);
    const TRegistryKey key(where->root, where->key, KEY_QUERY_VALUE);
    const auto found = key.Value(L"Path");
    const std::string path = found ? platform::Utf8(found->first) : std::string();
    const bool there = !folders::WithFolder(path, folder);
    const std::wstring data = platform::Utf16(context + "|" + folder);
    const bool removal = Property(install, L"REMOVE") == L"ALL";
    const bool set = removal
                         ? SetProperty(install, L"RemoveFromPath", there ? data : L"") &&
                               SetProperty(install, L"PutBackOnPathOnRollback", there ? data : L"")
                         : SetProperty(install, L"AddToPath", data) &&
                               SetProperty(install, L"TakeOffPathOnRollback", there ? L"" : data);
    return set ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// The folder of its data onto the PATH, unless it is there (see FindPathChange).
extern "C" UINT __stdcall AddToPath(MSIHANDLE install) {
    ChangePath(install, "AddToPath", folders::WithFolder);
    return ERROR_SUCCESS;
}

// The folder of its data off the PATH, with its ';' (see FindPathChange).
extern "C" UINT __stdcall RemoveFromPath(MSIHANDLE install) {
    ChangePath(install, "RemoveFromPath", folders::WithoutFolder);
    return ERROR_SUCCESS;
}
