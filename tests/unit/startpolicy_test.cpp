#include "service/core/startpolicy.h"
#include "service/core/switches.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace service;

namespace {

using L = TTokenFacts::TShellLevel;
constexpr int32_t Started = 0, StartedNothing = 1, Failed = static_cast<int32_t>(0x80004005);

// The shell as a test sets it up, counting what it was asked.
class TFakeShell : public TShellStart {
  public:
    TFakeShell(int32_t result, bool appears) : FResult(result), FAppears(appears) {}
    int32_t StartAgain() override { return ++Starts, FResult; }
    bool NewCopyServes() override { return ++Waits, FAppears; }
    int Starts = 0, Waits = 0;

  private:
    int32_t FResult;
    bool FAppears;
};

} // namespace

// Who the token is, how it stands to the shell, whether it was started through the
// shell, and what the shell does: whether this copy serves, its exit code when not,
// and what the shell was asked.
TEST(StartPolicy, WhoServesAfterAStart) {
    struct Case {
        const char* name;
        TTokenFacts facts;
        const char* commandLine;
        int32_t shellResult;
        bool newCopyAppears;
        bool serves;
        int exitCode;
        int starts, waits;
    };
    const char* const plain = "timeprov.exe /C /I";
    const char* const marked = "timeprov.exe /C /I --through-the-shell";
    // One case a line: name, facts, command line, the shell's answer, whether a new
    // copy appears; then whether it serves, its exit code, starts and waits asked.
    // clang-format off
    const Case cases[] = {
        {"the system account",             {true, false, L::Lower},  plain,  Started,        true,  false, 10, 0, 0},
        {"session 0",                      {false, true, L::None},   plain,  Started,        true,  false, 10, 0, 0},
        {"session 0, through the shell",   {false, true, L::Lower},  marked, Started,        true,  false, 10, 0, 0},
        {"no shell to compare with",       {false, false, L::None},  plain,  Started,        true,  true,  0,  0, 0},
        {"at the shell's level",           {false, false, L::Equal}, plain,  Started,        true,  true,  0,  0, 0},
        {"below the shell's level",        {false, false, L::Higher}, plain, Started,        true,  true,  0,  0, 0},
        {"above the shell, handed over",   {false, false, L::Lower}, plain,  Started,        true,  false, 0,  1, 1},
        {"above the shell, no copy came",  {false, false, L::Lower}, plain,  Started,        false, true,  0,  1, 1},
        {"above the shell, S_FALSE",       {false, false, L::Lower}, plain,  StartedNothing, true,  true,  0,  1, 0},
        {"above the shell, a failure",     {false, false, L::Lower}, plain,  Failed,         true,  true,  0,  1, 0},
        {"above the shell, started by it", {false, false, L::Lower}, marked, Started,        true,  true,  0,  0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        TFakeShell shell(c.shellResult, c.newCopyAppears);
        int exitCode = -1;
        EXPECT_EQ(ServesAfterStart(c.facts, c.commandLine, shell, exitCode), c.serves) << c.name;
        EXPECT_EQ(exitCode, c.exitCode) << c.name;
        EXPECT_EQ(shell.Starts, c.starts) << c.name;
        EXPECT_EQ(shell.Waits, c.waits) << c.name;
    }
}

// The mark is a whole argument after the program, and the switch reader never reads
// it as a switch.
TEST(StartPolicy, TheShellStartMark) {
    struct Case {
        const char* commandLine;
        bool marked;
    };
    const Case cases[] = {{"timeprov.exe /C /I --through-the-shell", true},
                          {"timeprov.exe \"--through-the-shell\" /C /I", true},
                          {"--through-the-shell /C /I", false},
                          {"timeprov.exe /C /I --through-the-shell-x", false},
                          {"timeprov.exe /C /I", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CarriesShellStartMark(c.commandLine), c.marked) << c.commandLine;
    EXPECT_FALSE(ReadSwitches(std::string("p ") + std::string(ShellStartMark)).FSwitchC);
    EXPECT_FALSE(ReadSwitches(std::string("p ") + std::string(ShellStartMark)).FSwitchI);
}

// The shell's integrity level against this copy's, by the levels' RIDs: untrusted,
// low, medium, medium-plus, high and system; a level that could not be read on
// either side leaves nothing to compare.
TEST(StartPolicy, TheShellsLevelAgainstThisCopys) {
    constexpr uint32_t untrusted = 0x0000, low = 0x1000, medium = 0x2000, mediumPlus = 0x2100,
                       high = 0x3000, system = 0x4000;
    struct Case {
        std::optional<uint32_t> own, shell;
        L compared;
    };
    // clang-format off
    const Case cases[] = {
        {medium,     medium,       L::Equal},
        {high,       medium,       L::Lower},  // an elevated start: the shell is lower
        {system,     medium,       L::Lower},
        {mediumPlus, medium,       L::Lower},
        {medium,     mediumPlus,   L::Higher},
        {low,        medium,       L::Higher},
        {untrusted,  low,          L::Higher},
        {low,        untrusted,    L::Lower},  // an untrusted level is a level, not none
        {untrusted,  untrusted,    L::Equal},
        {std::nullopt, medium,     L::None},
        {high,       std::nullopt, L::None},
        {std::nullopt, std::nullopt, L::None},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(CompareShellLevel(c.own, c.shell), c.compared)
            << (c.own ? std::to_string(*c.own) : "none") << " against "
            << (c.shell ? std::to_string(*c.shell) : "none");
}
