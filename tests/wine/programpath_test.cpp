// Which program paths the link to the service opens to tell one file from another
// (an installer's system account among its users): a path the same as the other
// opens nothing, and only a path on a local fixed drive is opened. This program's own
// file stands for the program compared.
#include "tests/common/program_folder.h"
#include "timeprovctl/win32link.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using test_support::ProgramPath;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

TEST(ProgramPaths, OnlyOnALocalFixedDriveOpenedToCompare) {
    const std::string program = ProgramPath();
    const std::string root = program.substr(0, 3);
    ASSERT_EQ(GetDriveTypeA(root.c_str()), static_cast<UINT>(DRIVE_FIXED))
        << "the fixture: this program on a local fixed drive, " << root;
    ctl::TWin32Link link;
    // The same path in another letter case: the same, by its text.
    EXPECT_TRUE(link.SameProgram(Upper(program), program));
    // The long form of a drive path, opened: the same file.
    EXPECT_TRUE(link.SameProgram("\\\\?\\" + program, program));
    // A device's name for the very same file is never opened, so not known as it.
    EXPECT_FALSE(link.SameProgram("\\\\.\\" + program, program));
    EXPECT_FALSE(link.SameProgram(program, "\\\\.\\" + program));
    // Another file is another program.
    EXPECT_FALSE(link.SameProgram(
        program.substr(0, program.find_last_of('\\') + 1) + "timeprovctl.exe", program));
}
