// The package's own actions, run by Windows Installer from the package's Binary
// table: they need no installed file, so that a removal still works when the
// installed programs are gone.
#include "client/timeservice.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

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

bool InstalledIn(const wchar_t* product, MSIINSTALLCONTEXT context) {
    // "State" (INSTALLPROPERTY_PRODUCTSTATE): answered only where the product is.
    wchar_t state[16] = {};
    DWORD size = 16;
    return MsiGetProductInfoExW(product, nullptr, context, L"State", state, &size) == ERROR_SUCCESS;
}

} // namespace

// Ends the running copy of the service, whatever its lock count, as
// "timeprovctl --timeout 60000 stop --if-running" does: none running is a success, a
// copy that does not end fails the operation.
extern "C" UINT __stdcall StopService(MSIHANDLE install) {
    std::ostringstream out;
    std::ostringstream err;
    TNoInput input;
    ctl::TWin32Link link;
    const int status =
        ctl::Run({"--timeout", "60000", "stop", "--if-running"}, input, out, err, &link);
    Log(install, "StopService: exit " + std::to_string(status) + " " + out.str() + err.str());
    return status == ctl::Success ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// Sets SERVICERAN when a copy of the service runs (a window of its class and caption)
// as the script is written, before the stop: the rollback of a removal starts the
// service again only if it ran.
extern "C" UINT __stdcall FindRunningService(MSIHANDLE install) {
    if (TimeServiceFind()) MsiSetPropertyW(install, L"SERVICERAN", L"1");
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
