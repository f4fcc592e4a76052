#include "packaging/sessions/sessionplan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace sessions;

namespace {

const std::string Installed = "C:\\Program Files (x86)\\Timeprovider\\timeprov.exe";

// The sessions as a test sets them up: the outcome of each stop, the time each takes,
// and what was asked.
class TFakeSessions : public TSessionControl {
  public:
    std::map<uint32_t, TStopOutcome> Outcomes; // Ended where not named
    std::map<uint32_t, bool> StartFails;
    uint64_t StopTakesMs = 0;
    std::vector<std::pair<uint32_t, uint32_t>> Stops; // session, time given
    std::vector<std::pair<uint32_t, std::string>> Starts;
    std::vector<std::string> Lines;

    TStopResult StopIn(uint32_t session, uint32_t timeoutMs) override {
        Stops.emplace_back(session, timeoutMs);
        FNow += StopTakesMs;
        const auto o = Outcomes.find(session);
        return {o == Outcomes.end() ? TStopOutcome::Ended : o->second, "the copy did not end"};
    }
    bool StartIn(uint32_t session, const std::string& program, std::string& reason) override {
        Starts.emplace_back(session, program);
        reason = "access denied";
        return !StartFails[session];
    }
    uint64_t NowMs() override { return FNow; }
    void Log(const std::string& line) override { Lines.push_back(line); }

  private:
    uint64_t FNow = 1000;
};

} // namespace

TEST(SessionPlan, TheServicesProgramByItsFileName) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Program Files (x86)\\Timeprovider\\timeprov.exe", true},
        {"C:\\Users\\ann\\Downloads\\TIMEPROV.EXE", true},
        {"timeprov.exe", true},
        {"Z:/home/ann/timeprov.exe", true},
        {"C:\\Timeprovider\\timeprovctl.exe", false},
        {"C:\\timeprov.exe\\other.exe", false},
        {"C:\\x\\timeprov.exe.bak", false},
        {"C:\\x\\mytimeprov.exe", false},
        {"", false},
    };
    for (const auto& [path, service] : cases)
        EXPECT_EQ(IsServiceProgram(path, "timeprov.exe"), service) << path;
}

// Which sessions are stopped and started again, with the program that ran there, and
// which copies are left running.
TEST(SessionPlan, EachPersonsSessionWithACopyOfOursOnce) {
    const std::map<uint32_t, TUser> users = {
        {0, TUser::Person}, // never so on Windows; session 0 is skipped whoever it says
        {1, TUser::Person},        {2, TUser::Person}, {3, TUser::None},
        {4, TUser::SystemAccount}, {5, TUser::Person},
    };
    std::vector<uint32_t> asked;
    const auto userOf = [&](uint32_t session) {
        asked.push_back(session);
        return users.at(session);
    };
    const std::string older = "C:\\Old\\timeprov.exe";
    const auto isOurs = [&](const std::string& p) { return p == Installed || p == older; };
    const std::string own = "C:\\Users\\ann\\AppData\\Local\\Programs\\Timeprovider\\timeprov.exe";
    struct Case {
        const char* name;
        std::vector<TCopy> copies;
        TPlan plan;
        std::vector<TCopy> left;
    };
    const Case cases[] = {
        {"no copy anywhere", {}, {}, {}},
        {"one user's copy", {{1, Installed}}, {{1, Installed}}, {}},
        {"two users, in the order found, each its program",
         {{5, older}, {2, Installed}},
         {{5, older}, {2, Installed}},
         {}},
        {"two copies in one session: the first one's program",
         {{2, older}, {1, Installed}, {2, Installed}},
         {{2, older}, {1, Installed}},
         {}},
        {"a user's own install and a copy from the archive: left",
         {{1, own}, {2, "Z:\\unpacked\\timeprov.exe"}, {5, Installed}},
         {{5, Installed}},
         {{1, own}, {2, "Z:\\unpacked\\timeprov.exe"}}},
        {"a program that could not be read: left", {{1, ""}}, {}, {{1, ""}}},
        {"beside ours in its session: left",
         {{1, own}, {1, Installed}},
         {{1, Installed}},
         {{1, own}}},
        {"session 0, no user, the system account: neither",
         {{0, Installed}, {3, Installed}, {4, own}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        asked.clear();
        const TFound found = PlanFor(c.copies, userOf, isOurs);
        EXPECT_EQ(found.plan, c.plan) << c.name;
        EXPECT_EQ(found.left, c.left) << c.name;
        // Each session's user is asked for once: it is a system call each time.
        std::vector<uint32_t> once = asked;
        std::sort(once.begin(), once.end());
        EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end()) << c.name;
    }
    EXPECT_EQ(WithProgram({{1, "a"}, {7, "b"}}, Installed),
              (TPlan{{1, Installed}, {7, Installed}}));
}

// The log line says what is stopped and what is left, and why.
TEST(SessionPlan, TheLogNamesWhatItLeaves) {
    const std::pair<TFound, std::string> cases[] = {
        {{}, "no signed-in user's copy"},
        {{{{1, "C:\\A\\timeprov.exe"}, {3, "C:\\B\\timeprov.exe"}}, {}},
         "session 1 (C:\\A\\timeprov.exe), session 3 (C:\\B\\timeprov.exe)"},
        {{{{1, "C:\\A\\timeprov.exe"}}, {{2, "Z:\\x\\timeprov.exe"}, {4, ""}}},
         "session 1 (C:\\A\\timeprov.exe); left running: session 2's Z:\\x\\timeprov.exe "
         "(not this package's program), session 4's copy (its program cannot be read)"},
        {{{}, {{2, "Z:\\x\\timeprov.exe"}}},
         "none of this package's programs runs; left running: session 2's "
         "Z:\\x\\timeprov.exe (not this package's program)"},
    };
    for (const auto& [found, line] : cases)
        EXPECT_EQ(Describe(found), line);
}

TEST(SessionPlan, HandedToTheDeferredActionsAndBack) {
    const TPlan plans[] = {
        {},
        {{1, Installed}},
        {{4294967295u, "C:\\A B\\timeprov.exe"}, {2, "\\\\server\\share\\t;x=1.exe"}},
    };
    for (const TPlan& plan : plans)
        EXPECT_EQ(Decode(Encode(plan)), plan) << Encode(plan);
    EXPECT_EQ(Encode({{1, "C:\\a.exe"}, {2, "C:\\b.exe"}}), "1|C:\\a.exe|2|C:\\b.exe");
    for (const char* bad : {"1", "1|", "|C:\\a.exe", "x|C:\\a.exe", "-1|C:\\a.exe", "1 |C:\\a.exe",
                            "4294967296|C:\\a.exe", "1|C:\\a.exe|", "1|C:\\a.exe|2", "1||2|b"})
        EXPECT_FALSE(Decode(bad).has_value()) << bad;
}

TEST(SessionPlan, TheStoppersExitCodeTellsWhetherItRan) {
    const std::pair<uint32_t, std::optional<int>> cases[] = {
        {StopperExitBase, 0},
        {StopperExitBase + 8, 8},
        {StopperExitBase + 255, 255},
        {StopperExitBase + 256, std::nullopt},
        {StopperExitBase - 1, std::nullopt},
        {0, std::nullopt},          // the host's own success: the stop never ran
        {1, std::nullopt},          // a stopper ended from outside
        {0xC0000005, std::nullopt}, // a crash
    };
    for (const auto& [code, status] : cases)
        EXPECT_EQ(StopperStatus(code), status) << code;
}

// What one session's stop came to, from what the system said: a missing token is
// nobody signed in only for the system's "no token"; the stopper's exit code is an
// end only for the stop command's success.
TEST(SessionPlan, EachStopComesToItsOutcome) {
    const auto meaning = [](int status) { return "status meaning " + std::to_string(status); };
    struct Case {
        const char* name;
        TStopResult result;
        TStopOutcome outcome;
        std::string reason;
    };
    const Case cases[] = {
        {"nobody signed in", WithoutToken(NoTokenError, "no token"), TStopOutcome::NoUser, ""},
        {"a token refused", WithoutToken(5, "Access is denied (5)"), TStopOutcome::Failed,
         "cannot reach its user: Access is denied (5)"},
        {"a session that does not exist", WithoutToken(2, "No such session (2)"),
         TStopOutcome::Failed, "cannot reach its user: No such session (2)"},
        {"stopped", AfterStopper(StopperExitBase, meaning), TStopOutcome::Ended, ""},
        {"a copy left", AfterStopper(StopperExitBase + 8, meaning), TStopOutcome::Failed,
         "a copy is left: status meaning 8 (exit status 8)"},
        {"the host's own success", AfterStopper(0, meaning), TStopOutcome::Failed,
         "the stop there did not run (exit code 0x00000000)"},
        {"a crash", AfterStopper(0xC0000005, meaning), TStopOutcome::Failed,
         "the stop there did not run (exit code 0xC0000005)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.outcome, c.outcome) << c.name;
        EXPECT_EQ(c.result.reason, c.reason) << c.name;
    }
}

// The stops, within one time-out; what fails the operation, and what is then left.
TEST(SessionPlan, StopsEachSessionWithinOneTimeOut) {
    const TPlan plan = {{1, "a"}, {2, "b"}, {3, "c"}};
    struct Case {
        const char* name;
        std::map<uint32_t, TStopOutcome> outcomes;
        uint64_t stopTakesMs;
        bool goesOn;
        std::vector<std::pair<uint32_t, uint32_t>> stops;
        const char* lastLine;
    };
    using O = TStopOutcome;
    const Case cases[] = {
        {"every copy ends",
         {},
         100,
         true,
         {{1, 60000}, {2, 59900}, {3, 59800}},
         "session 3: ended"},
        {"a user signed out meanwhile",
         {{3, O::NoUser}},
         0,
         true,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         "session 3: nobody signed in any more"},
        {"a copy that does not end",
         {{2, O::Failed}},
         0,
         false,
         {{1, 60000}, {2, 60000}},
         "session 2: the copy did not end"},
        {"the first fails",
         {{1, O::Failed}},
         0,
         false,
         {{1, 60000}},
         "session 1: the copy did not end"},
        {"the time runs out before the last",
         {},
         30000,
         false,
         {{1, 60000}, {2, 30000}},
         "session 3: no time left to end its copy"},
    };
    for (const Case& c : cases) {
        TFakeSessions fake;
        fake.Outcomes = c.outcomes;
        fake.StopTakesMs = c.stopTakesMs;
        EXPECT_EQ(StopEverySession(plan, 60000, fake), c.goesOn) << c.name;
        EXPECT_EQ(fake.Stops, c.stops) << c.name;
        EXPECT_TRUE(fake.Starts.empty()) << c.name;
        ASSERT_FALSE(fake.Lines.empty()) << c.name;
        EXPECT_EQ(fake.Lines.back(), c.lastLine) << c.name;
    }
    TFakeSessions none;
    EXPECT_TRUE(StopEverySession({}, 60000, none));
    EXPECT_TRUE(none.Stops.empty());
}

TEST(SessionPlan, AStartThatFailsFailsNothing) {
    TFakeSessions fake;
    fake.StartFails[1] = true;
    StartEverySession({{1, "a"}, {2, "b"}}, fake);
    EXPECT_EQ(fake.Starts, (std::vector<std::pair<uint32_t, std::string>>{{1, "a"}, {2, "b"}}));
    ASSERT_EQ(fake.Lines.size(), 2u);
    EXPECT_NE(fake.Lines[0].find("cannot start a: access denied; the user's next log-on starts it"),
              std::string::npos)
        << fake.Lines[0];
    EXPECT_EQ(fake.Lines[1], "session 2: started b");
    EXPECT_TRUE(fake.Stops.empty());
}
