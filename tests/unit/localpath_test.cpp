/*
 * Checks how RefusalOf sorts a program's path by its text alone, given a callback that says
 * whether a drive letter is a local fixed disk. One test runs a table of spellings against the
 * refusal expected for each, and the other records which letters the callback is asked about. The
 * callback is the test's own, so the results don't depend on the drives of the machine running it.
 */
#include "timeprovctl/localpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ctl::RefusalOf;
using ctl::TPathRefusal;

namespace {

// C: and D: local fixed disks; every other letter (a stick, a mapped share) not.
bool Fixed(char letter) {
    // Only capitals match, so "d:/Tools/timeprov.exe" gets None only if RefusalOf passes the
    // letter on in upper case.
    return letter == 'C' || letter == 'D';
}

struct TCase {
    std::string path;
    TPathRefusal refusal;
};

TEST(ProgramPathsOpened, OnlyOnALocalFixedDrive) {
    // What follows a "\\?\" prefix decides: a drive is judged by its letter, so "\\?\Z:\" gives
    // NotFixed, UNC in either case gives Share, and anything else, even nothing, gives Device.
    const std::vector<TCase> cases = {
        {"C:\\Program Files (x86)\\Timeprovider\\timeprov.exe", TPathRefusal::None},
        {"d:/Tools/timeprov.exe", TPathRefusal::None},
        {"\\\\?\\C:\\Very\\Long\\timeprov.exe", TPathRefusal::None},
        {"\\\\?\\d:/timeprov.exe", TPathRefusal::None},
        {"E:\\timeprov.exe", TPathRefusal::NotFixed},
        {"z:\\timeprov.exe", TPathRefusal::NotFixed},
        {"\\\\?\\Z:\\timeprov.exe", TPathRefusal::NotFixed},
        {"\\\\host\\share\\timeprov.exe", TPathRefusal::Share},
        {"//host/share/timeprov.exe", TPathRefusal::Share},
        {"\\/host\\share\\timeprov.exe", TPathRefusal::Share},
        {"\\\\host@SSL\\DavWWWRoot\\timeprov.exe", TPathRefusal::Share},
        {"\\\\127.0.0.1\\c$\\timeprov.exe", TPathRefusal::Share},
        {"\\\\?\\UNC\\host\\share\\timeprov.exe", TPathRefusal::Share},
        {"\\\\?\\unc/host/share/timeprov.exe", TPathRefusal::Share},
        {"\\\\.\\C:\\timeprov.exe", TPathRefusal::Device},
        {"\\\\.\\pipe\\timeprov.exe", TPathRefusal::Device},
        {"\\\\?\\Volume{7f1b2a4c-0000-0000-0000-100000000000}\\timeprov.exe", TPathRefusal::Device},
        {"\\\\?\\GLOBALROOT\\Device\\Mup\\host\\share\\timeprov.exe", TPathRefusal::Device},
        {"\\??\\UNC\\host\\share\\timeprov.exe", TPathRefusal::Device},
        {"\\??\\C:\\timeprov.exe", TPathRefusal::Device},
        {"\\\\?\\", TPathRefusal::Device},
        {"\\\\", TPathRefusal::Share},
        {"\\Windows\\timeprov.exe", TPathRefusal::NoDrive},
        {"C:timeprov.exe", TPathRefusal::NoDrive},
        {"timeprov.exe", TPathRefusal::NoDrive},
        {"1:\\timeprov.exe", TPathRefusal::NoDrive},
        {"C:", TPathRefusal::NoDrive},
        {"", TPathRefusal::NoDrive},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RefusalOf(c.path, Fixed), c.refusal) << c.path;
}

TEST(ProgramPathsOpened, TheDriveAskedIsThePathsOwn) {
    std::vector<char> asked;
    const auto fixed = [&](char letter) {
        asked.push_back(letter);
        return true;
    };
    RefusalOf("d:\\timeprov.exe", fixed);
    RefusalOf("\\\\?\\e:\\timeprov.exe", fixed);
    // A share and a path relative to a drive's current folder are refused without asking, so the
    // list stays at D and E.
    RefusalOf("\\\\host\\share\\timeprov.exe", fixed);
    RefusalOf("C:timeprov.exe", fixed);
    EXPECT_EQ(asked, (std::vector<char>{'D', 'E'}));
}

} // namespace
