// Every executable and DLL carries the project's one version, its maker and licence;
// the executables also carry a manifest and the icon.
#include "service_process.h"
#include "shipped_programs.h"
#include "timeprovctl/win32link.h"

#include <iterator>

using namespace wine_test;

namespace {

std::string VersionString(const std::vector<char>& info, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        return "";
    return std::string(value, length ? length - 1 : 0);
}

} // namespace

TEST(Version, ResourcesCarryTheProjectVersion) {
    std::vector<std::string> files(std::begin(ShippedPrograms), std::end(ShippedPrograms));
    files.push_back("timeservice.dll"); // the client DLL, in the archive only
#ifdef TP_INSTALLER_ACTIONS
    files.push_back("timeprovmsi.dll"); // the installers' actions, in the packages only
    files.push_back("show_panel.exe");  // the documentation's screenshots, not shipped
#endif
    for (const std::string& name : files) {
        const char* file = name.c_str();
        const bool executable = std::string(file).find(".exe") != std::string::npos;
        const std::string path = ProgramFolder() + file;
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << file;
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data())) << file;
        EXPECT_EQ(VersionString(info, "FileVersion"), TIMEPROVIDER_VERSION) << file;
        EXPECT_EQ(VersionString(info, "ProductVersion"), TIMEPROVIDER_VERSION) << file;
        EXPECT_EQ(VersionString(info, "ProductName"), "Timeprovider") << file;
        EXPECT_EQ(VersionString(info, "OriginalFilename"), file);
        EXPECT_EQ(VersionString(info, "CompanyName"), "The Timeprovider authors") << file;
        EXPECT_NE(VersionString(info, "LegalCopyright").find("MIT License"), std::string::npos)
            << file;
        EXPECT_FALSE(VersionString(info, "FileDescription").empty()) << file;

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        char numbers[32];
        std::snprintf(numbers, sizeof numbers, "%lu.%lu.%lu",
                      static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                      static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                      static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)));
        EXPECT_STREQ(numbers, TIMEPROVIDER_VERSION) << file;

        if (!executable) continue; // a DLL takes the manifest of the program that loads it
        const HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(image, nullptr) << file;
        HRSRC manifest = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
        ASSERT_NE(manifest, nullptr) << file << " has no manifest";
        const std::string text(
            static_cast<const char*>(LockResource(LoadResource(image, manifest))),
            SizeofResource(image, manifest));
        for (const char* setting :
             {"asInvoker", "supportedOS", ">true/pm</dpiAware>",
              ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true</longPathAware>"})
            EXPECT_NE(text.find(setting), std::string::npos) << file << " lacks " << setting;
        // One copy a log-on, many on a terminal server: aware of it, with no shims.
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(
            reinterpret_cast<UINT_PTR>(image) & ~static_cast<UINT_PTR>(3));
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            reinterpret_cast<const char*>(dos) + dos->e_lfanew);
        EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics &
                    IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE)
            << file << " is not terminal-server aware";
        // The icon the shell and the installed programs' entry show.
        EXPECT_NE(FindResourceA(image, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14)), nullptr)
            << file << " has no icon"; // RT_GROUP_ICON
        FreeLibrary(image);
    }
}

// The tool reads the service's version from a program's record as the version library
// does, and knows no other file for the service's.
TEST(Version, TheToolFindsTheServicesVersionInItsRecordAlone) {
    std::vector<std::string> files(std::begin(ShippedPrograms), std::end(ShippedPrograms));
    files.push_back("timeservice.dll");
    files.push_back("service_lookalike.exe"); // the service's class and caption, no record
    bool service = false;
    for (const std::string& file : files) {
        const bool ours = file == "timeprov.exe";
        service = service || ours;
        EXPECT_EQ(ctl::ServiceVersionOf(ProgramFolder() + file), ours ? TIMEPROVIDER_VERSION : "")
            << file;
    }
    EXPECT_TRUE(service) << "timeprov.exe is not among the shipped programs";
    // A file that is no program, and none at all.
    EXPECT_EQ(ctl::ServiceVersionOf(ProgramFolder() + "timenow.js"), "");
    EXPECT_EQ(ctl::ServiceVersionOf("C:\\no\\such\\timeprov.exe"), "");
}
