/*
 * Table test of NewerBuildInstalled, which gets the remembered text, this package's version and
 * its build time, and returns the newer build's time or nothing.
 */
#include "packaging/builds/buildorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace builds;

// Only an installed build of this same version that is newer refuses the package.
TEST(BuildOrder, OnlyANewerBuildOfThisVersionIsFound) {
    const std::string ours = "2027-01-02T03:51:00Z";
    struct Case {
        const char* name;
        // A version, one space and a UTC build time; the malformed rows spell it out by hand.
        std::string remembered;
        // The build time expected back, or nullopt where nothing stands in the package's way.
        std::optional<std::string> newer;
    };
    const Case cases[] = {
        {"a newer build, by a second", Remembered("1.3.0", "2027-01-02T03:51:01Z"),
         "2027-01-02T03:51:01Z"},
        {"a newer build, by a year", Remembered("1.3.0", "2028-01-01T00:00:00Z"),
         "2028-01-01T00:00:00Z"},
        {"the same build (signed after unsigned)", Remembered("1.3.0", ours), std::nullopt},
        {"an older build", Remembered("1.3.0", "2026-12-31T23:59:59Z"), std::nullopt},
        {"another version, built later", Remembered("1.2.1", "2029-01-01T00:00:00Z"), std::nullopt},
        {"a version that begins like this one", Remembered("1.3.0.1", "2029-01-01T00:00:00Z"),
         std::nullopt},
        {"nothing remembered", "", std::nullopt},
        {"a build too short", "1.3.0 2027-01-02T03:51:0Z", std::nullopt},
        {"a build too long", "1.3.0 2027-01-02T03:51:000Z", std::nullopt},
        {"a build with a letter", "1.3.0 2027-01-02T03:5x:00Z", std::nullopt},
        {"a build in another form", "1.3.0 20270102035100", std::nullopt},
        {"no version", " 2029-01-01T00:00:00Z", std::nullopt},
        {"no space", "1.3.02029-01-01T00:00:00Z", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewerBuildInstalled(c.remembered, "1.3.0", ours), c.newer) << c.name;
    // A package whose own build is no build finds none: it cannot tell.
    EXPECT_EQ(NewerBuildInstalled(Remembered("1.3.0", "2029-01-01T00:00:00Z"), "1.3.0", "x"),
              std::nullopt);
}
