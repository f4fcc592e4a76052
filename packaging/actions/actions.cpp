// The package's own actions, run by Windows Installer from the package's Binary
// table: they need no installed file, so that a removal still works when the
// installed programs are gone.
#include "client/timeservice.h"
#include "packaging/builds/buildorder.h"
#include "packaging/sessions/sessionplan.h"
#include "platform/win32text.h"
#include "sessioncontrol.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How long a stop waits for the copies to end, in all.
constexpr uint32_t StopTimeoutMs = 60000;

// The stop reads nothing.
class TNoInput final : public convert::TInput {
  public:
    TRead Read(char*, std::size_t) override { return {}; }
};

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t none[1] = {};
    if (MsiGetPropertyW(install, name, none, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

// A line in the installer's log.
void Log(MSIHANDLE install, const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

// Ends every copy of the service on this desktop, as "timeprovctl --timeout N stop
// --if-running" does: timeprovctl's exit status, and what it said.
int StopHere(uint32_t timeoutMs, std::string& said) {
    std::ostringstream out;
    std::ostringstream err;
    TNoInput input;
    ctl::TWin32Link link;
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

bool InstalledIn(const wchar_t* product, MSIINSTALLCONTEXT context) {
    // "State" (INSTALLPROPERTY_PRODUCTSTATE): answered only where the product is.
    wchar_t state[16] = {};
    DWORD size = 16;
    return MsiGetProductInfoExW(product, nullptr, context, L"State", state, &size) == ERROR_SUCCESS;
}

// The component code of the package's service program, from its own tables: the
// code every version of the package gives it. Empty where it cannot be read.
std::wstring ServiceComponentCode(MSIHANDLE install) {
    PMSIHANDLE database = MsiGetActiveDatabase(install);
    PMSIHANDLE view;
    if (!database ||
        MsiDatabaseOpenViewW(database,
                             L"SELECT `Component`.`ComponentId` FROM `File`, `Component` WHERE "
                             L"`File`.`Component_` = `Component`.`Component` AND `File`.`File` = ?",
                             &view) != ERROR_SUCCESS)
        return {};
    PMSIHANDLE key = MsiCreateRecord(1);
    MsiRecordSetStringW(key, 1, L"" TP_SERVICE_PROGRAM);
    PMSIHANDLE row;
    if (MsiViewExecute(view, key) != ERROR_SUCCESS || MsiViewFetch(view, &row) != ERROR_SUCCESS)
        return {};
    wchar_t code[39] = {};
    DWORD size = 39;
    return MsiRecordGetStringW(row, 1, code, &size) == ERROR_SUCCESS ? code : L"";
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
            wchar_t path[MAX_PATH + 1] = {};
            DWORD size = MAX_PATH + 1;
            if (MsiGetComponentPathW(product.c_str(), component.c_str(), path, &size) ==
                INSTALLSTATE_LOCAL)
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
    if (const ctl::TProcess found = link.Found();
        !ours.empty() && found.id && !actions::AmongPrograms(found.path, ours)) {
        Log(install, "StopService: left running process " + std::to_string(found.id) + " (" +
                         (found.path.empty() ? std::string("its program cannot be read")
                                             : found.path + ", not this package's program") +
                         ")");
        return ERROR_SUCCESS;
    }
    std::string said;
    const int status = StopHere(StopTimeoutMs, said);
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
    MsiSetPropertyW(install, L"StopEverySession", ran.c_str());
    MsiSetPropertyW(install, L"StartEverySessionOnRollback", ran.c_str());
    MsiSetPropertyW(
        install, L"StartEverySession",
        platform::Utf16(sessions::Encode(sessions::WithProgram(found.plan, installed))).c_str());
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
    MsiSetPropertyW(install, L"StopService", platform::Utf16(JoinPrograms(ours)).c_str());
    ctl::TWin32Link link;
    if (link.Found().id) MsiSetPropertyW(install, L"SERVICERAN", L"1");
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
    else
        return ERROR_INSTALL_FAILURE;
    std::wstringstream codes(Property(install, L"FAMILYCODES"));
    for (std::wstring code; std::getline(codes, code, L';');) {
        wchar_t product[39] = {};
        for (DWORD i = 0; MsiEnumRelatedProductsW(code.c_str(), 0, i, product) == ERROR_SUCCESS;
             ++i) {
            for (const MSIINSTALLCONTEXT context : contexts) {
                if (!InstalledIn(product, context)) continue;
                MsiSetPropertyW(install, L"OTHERCONTEXTFOUND", product);
                return ERROR_SUCCESS;
            }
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
    if (newer) MsiSetPropertyW(install, L"NEWERBUILDFOUND", platform::Utf16(*newer).c_str());
    return ERROR_SUCCESS;
}
