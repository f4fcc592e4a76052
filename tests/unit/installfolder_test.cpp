#include "packaging/folders/installfolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace folders;

// A folder given to a new install is taken only as a full path on a drive whose every
// name Windows can make; the rest is refused with why.
TEST(InstallFolder, TakesAFullPathOnADriveAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string folder;
        std::optional<std::string> problem; // a part of the reason, or none
    };
    const std::string deep = "C:\\" + std::string(220, 'a') + "\\";
    const std::string tooDeep = "C:\\" + std::string(225, 'a') + "\\";
    // 111 characters beyond the BMP, four bytes each in UTF-8 and two UTF-16 units:
    // 226 units with the drive and the closing backslash, within the limit of 227.
    std::string wide = "C:\\";
    for (int i = 0; i < 111; ++i)
        wide += "\xF0\x9F\x98\x80"; // U+1F600
    const Case cases[] = {
        {"the page's own example", "D:\\Tools\\Timeprovider\\", std::nullopt},
        {"without the closing backslash", "D:\\Tools\\Timeprovider", std::nullopt},
        {"a space and letters beyond ASCII", "C:\\Tools\\Time Prov \xC3\xBC\xE2\x82\xAC\\",
         std::nullopt},
        {"a lower-case drive", "c:\\x\\", std::nullopt},
        {"a name with a dot inside", "C:\\Tools\\v1.3\\", std::nullopt},
        {"within the length", deep, std::nullopt},
        {"within the length in UTF-16 units", wide + "\\", std::nullopt},
        {"empty", "", "empty"},
        {"a relative path", "Tools\\Timeprovider\\", "not a full path"},
        {"a Wine loader line before the path",
         "0048:warn:module:load_dll Failed to load module L/timeprov.exe\nC:\\x\\",
         "not a full path"},
        {"relative to the drive's current folder", "C:Tools\\", "not a full path"},
        {"rooted on the current drive", "\\Tools\\", "not a full path"},
        {"a network path", "\\\\server\\share\\Timeprovider\\", "not a full path"},
        {"a device path", "\\\\?\\C:\\Tools\\", "not a full path"},
        {"forward slashes", "C:/Tools/Timeprovider/", "not a full path"},
        {"a drive's root", "D:\\", "root"},
        {"no letter for the drive", "1:\\Tools\\", "not a full path"},
        {"two backslashes, as Windows takes them", "C:\\Tools\\\\Timeprovider\\", std::nullopt},
        {"two closing backslashes (msiexec's quoting)", "C:\\Tools\\Time Prov\\\\", std::nullopt},
        {"a parent folder", "C:\\Tools\\..\\Windows\\", "\"..\""},
        {"this folder", "C:\\.\\Tools\\", "\".\""},
        {"a colon (a stream)", "C:\\Tools\\tp:stream\\", "a character Windows refuses"},
        {"a wildcard", "C:\\Tools\\*\\", "a character Windows refuses"},
        {"a quote", "C:\\Tools\\\"x\"\\", "a character Windows refuses"},
        {"a forward slash inside", "C:\\Tools/x\\", "a character Windows refuses"},
        {"a control character", "C:\\Tools\\a\tb\\", "a character Windows refuses"},
        {"a line break", "C:\\Tools\\a\nb\\", "a character Windows refuses"},
        {"a trailing dot", "C:\\Tools.\\x\\", "ends in a dot or a blank"},
        {"a trailing blank", "C:\\Tools \\x\\", "ends in a dot or a blank"},
        {"a device name", "C:\\Tools\\con\\", "a device's"},
        {"a device name with an extension", "C:\\Tools\\LPT1.txt\\", "a device's"},
        {"too long", tooDeep, "longer than"},
        {"too long in UTF-16 units", wide + "\xF0\x9F\x98\x80\\", "longer than"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem = Problem(c.folder);
        if (!c.problem) {
            EXPECT_EQ(problem, std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(problem->find(*c.problem), std::string::npos) << c.name << ": " << *problem;
        }
    }
    EXPECT_EQ(Problem("COM10"), "it is not a full path on a drive");
    EXPECT_EQ(Problem("C:\\Tools\\COM10\\"), std::nullopt) << "only COM1 to COM9 are devices";
}

// The folders above an install folder, which an install may have made: up to the
// drive's root, nearest first.
TEST(InstallFolder, ParentsUpToTheDrivesRoot) {
    using List = std::vector<std::string>;
    EXPECT_EQ(Parents("D:\\Tools\\Timeprovider\\"), List{"D:\\Tools\\"});
    EXPECT_EQ(Parents("D:\\Tools\\Timeprovider"), List{"D:\\Tools\\"});
    EXPECT_EQ(Parents("C:\\a\\b\\c\\"), (List{"C:\\a\\b\\", "C:\\a\\"}));
    EXPECT_EQ(Parents("C:\\Timeprovider\\"), List{});
    EXPECT_EQ(Parents("C:\\"), List{});
    EXPECT_EQ(DriveRoot("D:\\Tools\\Timeprovider\\"), "D:\\");
}

// Where an earlier version's program was installed, as its folder.
TEST(InstallFolder, FolderOfAProgram) {
    EXPECT_EQ(FolderOf("C:\\Chosen\\TP\\timeprov.exe"), "C:\\Chosen\\TP\\");
    EXPECT_EQ(FolderOf("C:\\timeprov.exe"), "C:\\");
    EXPECT_EQ(FolderOf("timeprov.exe"), "");
    EXPECT_EQ(FolderOf(""), "");
}

// A per-user component's key path is a registry value, which the Installer names by
// its root's number; a file's path is none.
TEST(InstallFolder, RegistryKeyPathsOfComponents) {
    EXPECT_EQ(RegistryPathOf("01:\\Software\\Timeprovider\\Components\\timeprov.exe"),
              (TRegistryPath{1, "Software\\Timeprovider\\Components", "timeprov.exe"}));
    EXPECT_EQ(RegistryPathOf("22:\\Software\\Timeprovider\\Build"),
              (TRegistryPath{22, "Software\\Timeprovider", "Build"}));
    EXPECT_EQ(RegistryPathOf("01:\\Software\\"), (TRegistryPath{1, "Software", ""}));
    for (const char* file : {"C:\\Chosen\\TP\\timeprov.exe", "04:\\Software\\x", "24:\\Software\\x",
                             "1:\\Software\\x", "01:Software\\x", "01:\\x", "", "01:\\\\x"})
        EXPECT_EQ(RegistryPathOf(file), std::nullopt) << file;
}

// A folder given again, in another case or without its closing backslash, is the
// same folder; another is not.
TEST(InstallFolder, SameFolderByItsText) {
    EXPECT_TRUE(SameFolder("C:\\Tools\\TP\\", "c:\\tools\\tp"));
    EXPECT_TRUE(SameFolder("C:\\Tools\\TP", "C:\\Tools\\TP\\"));
    EXPECT_FALSE(SameFolder("C:\\Tools\\TP\\", "C:\\Tools\\TP2\\"));
    EXPECT_FALSE(SameFolder("C:\\Tools\\TP\\", "C:\\Tools\\"));
    EXPECT_FALSE(SameFolder("C:\\Users\\Public\\x\\", "C:\\Program Files (x86)\\Timeprovider\\"));
}

// Folders as one value and back, empty parts dropped.
TEST(InstallFolder, FoldersJoinedAndSplit) {
    using List = std::vector<std::string>;
    const List folders{"D:\\Tools\\A\\", "D:\\Tools\\"};
    EXPECT_EQ(Join(folders), "D:\\Tools\\A\\|D:\\Tools\\");
    EXPECT_EQ(Split(Join(folders)), folders);
    EXPECT_EQ(Split(""), List{});
    EXPECT_EQ(Split("|a||b|"), (List{"a", "b"}));
    EXPECT_EQ(Join({}), "");
}

// The install folder onto a PATH and off it again: the PATH is then what it was, as
// a string, whatever it held before (a closing ';', empty parts, the folder without
// its closing backslash or in another case, nothing at all).
TEST(InstallFolder, OntoThePathAndOffItAgain) {
    const std::string folder = "C:\\Program Files (x86)\\Timeprovider\\";
    struct Case {
        const char* name;
        std::string before;
        std::string with;
    };
    const Case cases[] = {
        {"a PATH", "%SystemRoot%\\system32;%SystemRoot%",
         "%SystemRoot%\\system32;%SystemRoot%;" + folder},
        {"none", "", folder},
        {"one that ends in ';'", "C:\\a;", "C:\\a;;" + folder},
        {"empty parts inside", "C:\\a;;C:\\b", "C:\\a;;C:\\b;" + folder},
        {"a part like the folder but longer", "C:\\Program Files (x86)\\Timeprovider2",
         "C:\\Program Files (x86)\\Timeprovider2;" + folder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithFolder(c.before, folder), c.with) << c.name;
        EXPECT_EQ(WithoutFolder(c.with, folder), c.before) << c.name;
        EXPECT_EQ(WithoutFolder(c.before, folder), std::nullopt)
            << c.name << ": nothing to take off";
    }
    // Already there, in any of its spellings: nothing added, and the removal takes it.
    for (const std::string& there :
         {"C:\\a;" + folder, std::string("C:\\a;c:\\program files (x86)\\timeprovider"),
          folder + ";C:\\a"}) {
        EXPECT_EQ(WithFolder(there, folder), std::nullopt) << there;
        EXPECT_EQ(WithoutFolder(there, folder), "C:\\a") << there;
    }
    EXPECT_EQ(WithoutFolder(folder + ";C:\\a;" + folder, folder), "C:\\a") << "every copy";
    EXPECT_EQ(WithoutFolder(folder, folder), "");
}
