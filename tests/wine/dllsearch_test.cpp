// Where the programs' DLLs come from: a DLL they load by name is the system folder's,
// and once the search is narrowed, a name alone is looked for there only. A DLL beside
// this program (timeservice.dll, which the system folder lacks) stands for one that
// whoever may write the program's folder put there.
#include "forms/systemlibrary.h"
#include "platform/dllsearch.h"
#include "tests/common/program_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

using test_support::ProgramFolder;
using test_support::ProgramPath;

const wchar_t Beside[] = L"timeservice.dll";

std::wstring FolderOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring text(path, n);
    return text.substr(0, text.find_last_of(L"\\/"));
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring SystemFolder(bool wow64) {
    wchar_t folder[MAX_PATH] = {};
    const UINT n =
        wow64 ? GetSystemWow64DirectoryW(folder, MAX_PATH) : GetSystemDirectoryW(folder, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(folder, n) : L"";
}

// What a name alone reaches in this process: the DLL beside it, or not.
bool FindsTheOneBeside() {
    const HMODULE found = LoadLibraryW(Beside);
    if (found) FreeLibrary(found);
    return found != nullptr;
}

} // namespace

TEST(DllSearch, ADllLoadedByNameIsTheSystemFolders) {
    ASSERT_TRUE(FindsTheOneBeside()) << "the fixture: a name alone finds the DLL beside us";
    const HMODULE oleacc = forms::LoadSystemLibrary(L"oleacc.dll");
    ASSERT_NE(oleacc, nullptr);
    const std::wstring folder = FolderOf(oleacc);
    EXPECT_TRUE(SameText(folder, SystemFolder(false)) || SameText(folder, SystemFolder(true)));
    FreeLibrary(oleacc);
    SetLastError(0);
    EXPECT_EQ(forms::LoadSystemLibrary(Beside), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The narrowing lasts for the process, so it is tried in a copy of this program of
// its own (the case below, which runs only there).
TEST(DllSearch, NarrowedANameAloneIsLookedForInTheSystemFolderOnly) {
    std::string line = ProgramPath();
    line = '"' + line + "\" --gtest_filter=DllSearch.InACopyOfItsOwn";
    SetEnvironmentVariableA("TP_DLLSEARCH_COPY", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION copy{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        ProgramFolder().c_str(), &startup, &copy);
    SetEnvironmentVariableA("TP_DLLSEARCH_COPY", nullptr);
    ASSERT_TRUE(started);
    CloseHandle(copy.hThread);
    ASSERT_EQ(WaitForSingleObject(copy.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(copy.hProcess, &code);
    CloseHandle(copy.hProcess);
    EXPECT_EQ(code, 0u) << "the copy's own case failed (its output is above)";
}

TEST(DllSearch, InACopyOfItsOwn) {
    if (!std::getenv("TP_DLLSEARCH_COPY")) GTEST_SKIP() << "run by the case above";
    ASSERT_TRUE(FindsTheOneBeside());
    ASSERT_TRUE(platform::SearchSystemFolderOnly());
    EXPECT_FALSE(FindsTheOneBeside());
    // The system's own are found as before, by name and by full path.
    const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    EXPECT_NE(oleacc, nullptr);
    if (oleacc) FreeLibrary(oleacc);
    const std::string folder = ProgramFolder();
    const HMODULE beside =
        LoadLibraryW((std::wstring(folder.begin(), folder.end()) + Beside).c_str());
    EXPECT_NE(beside, nullptr);
    if (beside) FreeLibrary(beside);
}
