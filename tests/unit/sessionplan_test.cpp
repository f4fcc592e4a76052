/*
 * Checks how running copies of a program become a plan of sessions, and how that plan is then
 * stopped, started, logged and turned into text and back. The planning and text tests compare
 * plain values, with lambdas answering who a session's user is and which programs are ours. The
 * stop and start tests run against a fake session control that records each call and keeps its own
 * clock, so no real process or waiting is involved. Expected calls and log lines are compared in
 * order, so a change of sequence or wording in the tested code shows up here.
 */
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
    // A session missing from this map ends normally, so a case names just its exceptions.
    std::map<uint32_t, TStopOutcome> Outcomes; // Ended where not named
    std::map<uint32_t, bool> StartFails;
    // Added to the fake clock by each stop, which is how a case uses up the shared time-out
    // without sleeping.
    uint64_t StopTakesMs = 0;
    std::vector<std::pair<uint32_t, uint32_t>> Stops; // session, time given
    TLeftovers Leftovers;                             // what the system account's end finds
    std::vector<std::pair<std::vector<std::string>, uint32_t>> Ends; // programs, time given
    std::vector<std::pair<uint32_t, std::string>> Starts;
    std::vector<std::string> Lines;

    // The time given is recorded before the clock moves, so Stops shows what was left when the
    // call was made. The reason is filled in even for Ended; the expected "session 1: ended" shows
    // that it may be used just for a failure.
    TStopResult StopIn(uint32_t session, uint32_t timeoutMs) override {
        Stops.emplace_back(session, timeoutMs);
        FNow += StopTakesMs;
        const auto o = Outcomes.find(session);
        return {o == Outcomes.end() ? TStopOutcome::Ended : o->second, "the copy did not end"};
    }
    TLeftovers EndLeftovers(const std::vector<std::string>& programs, uint32_t timeoutMs) override {
        Ends.emplace_back(programs, timeoutMs);
        return Leftovers;
    }
    // The reason is set on success too, so a caller must look at the result first. Looking up a
    // session not in StartFails inserts false, which makes success the default.
    bool StartIn(uint32_t session, const std::string& program, std::string& reason) override {
        Starts.emplace_back(session, program);
        reason = "access denied";
        return !StartFails[session];
    }
    uint64_t NowMs() override { return FNow; }
    void Log(const std::string& line) override { Lines.push_back(line); }

  private:
    // Starting away from zero tells a deadline from a bare clock reading: the first stop must be
    // given 60000, not 59000.
    uint64_t FNow = 1000;
};

} // namespace

// The whole last part of the path has to match, whatever its case and with either slash as
// separator. A longer name on either side, or a folder of that name, does not count.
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
    // Looked up with at(), which throws for a session not listed, so a question about an unknown
    // session fails the test.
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
    // Ours is decided by the full path, so the per-user install below, with the same file name, is
    // not ours.
    const auto isOurs = [&](const std::string& p) { return p == Installed || p == older; };
    const std::string own = "C:\\Users\\ann\\AppData\\Local\\Programs\\Timeprovider\\timeprov.exe";
    struct Case {
        const char* name;
        std::vector<TCopy> copies;
        TPlan plan;
        std::vector<TCopy> left;
    };
    // With copies {2, older}, {1, Installed}, {2, Installed}, session 2 enters the plan first with
    // the older program; its second copy is neither planned nor reported as left. A foreign copy
    // does not take its session's place: {1, own} goes to left and the following {1, Installed} is
    // still planned. Copies in session 0, or without a person as user, appear in neither list.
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
        // adjacent_find sees only neighbours, so the sort is needed: asked as 2, 1, 2, the repeat
        // shows only once it reads 1, 2, 2.
        std::sort(once.begin(), once.end());
        EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end()) << c.name;
    }
    // The sessions and their order stay; every program is replaced by the given one.
    EXPECT_EQ(WithProgram({{1, "a"}, {7, "b"}}, Installed),
              (TPlan{{1, Installed}, {7, Installed}}));
}

// The log line says what is stopped and what is left, and why.
TEST(SessionPlan, TheLogNamesWhatItLeaves) {
    // An empty program path stands for one that could not be read and gets its own wording. An
    // empty plan reads differently depending on whether anything was left running.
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
    // The largest session number must survive, as must spaces, semicolons and equals signs in a
    // path. The bar can separate the fields because Windows file names cannot contain it.
    const TPlan plans[] = {
        {},
        {{1, Installed}},
        {{4294967295u, "C:\\A B\\timeprov.exe"}, {2, "\\\\server\\share\\t;x=1.exe"}},
    };
    // Decode gives an optional, so the empty plan must come back as an empty plan and not as a
    // failure.
    for (const TPlan& plan : plans)
        EXPECT_EQ(Decode(Encode(plan)), plan) << Encode(plan);
    EXPECT_EQ(Encode({{1, "C:\\a.exe"}, {2, "C:\\b.exe"}}), "1|C:\\a.exe|2|C:\\b.exe");
    // Fields must come in full pairs, with a session of digits alone and a program that is not
    // empty. 4294967296 is one past the 32-bit range and must be refused, not wrapped to session
    // 0.
    for (const char* bad : {"1", "1|", "|C:\\a.exe", "x|C:\\a.exe", "-1|C:\\a.exe", "1 |C:\\a.exe",
                            "4294967296|C:\\a.exe", "1|C:\\a.exe|", "1|C:\\a.exe|2", "1||2|b"})
        EXPECT_FALSE(Decode(bad).has_value()) << bad;
}

TEST(SessionPlan, TheStoppersExitCodeTellsWhetherItRan) {
    // Statuses 0 to 255 are carried as an offset from StopperExitBase, so a code one below the
    // base or 256 above it is no status at all.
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
    // Stands in for the text of a status and repeats its number, so the reason shows that 8 was
    // passed and not the raw exit code with the base still in it.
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

// The stoppers, within one time-out, then the system account's own end of the plan's
// programs still running: only a copy of one of them that this leaves fails the
// operation, whatever the stoppers said (each said as it came).
TEST(SessionPlan, StopsEachSessionThenEndsWhatIsLeftItself) {
    // Program "a" stands in two sessions on purpose: the final end must name it once.
    const TPlan plan = {{1, "a"}, {2, "b"}, {3, "a"}};
    struct Case {
        const char* name;
        std::map<uint32_t, TStopOutcome> outcomes;
        uint64_t stopTakesMs;
        TLeftovers leftovers;
        bool goesOn;
        std::vector<std::pair<uint32_t, uint32_t>> stops;
        std::vector<std::string> lines;
    };
    using O = TStopOutcome;
    // All stops share 60000 ms. At 100 ms each they are given 60000, 59900 and 59800; at 30000 ms
    // each nothing remains after the second, so session 3 gets a log line but no call. The result
    // is false just where the leftovers hold a copy that could not be ended.
    const Case cases[] = {
        {"every copy ends",
         {},
         100,
         {},
         true,
         {{1, 60000}, {2, 59900}, {3, 59800}},
         {"session 1: ended", "session 2: ended", "session 3: ended"}},
        {"a user signed out meanwhile",
         {{3, O::NoUser}},
         0,
         {},
         true,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         {"session 1: ended", "session 2: ended", "session 3: nobody signed in any more"}},
        {"a stopper that fails, its copy gone all the same",
         {{2, O::Failed}},
         0,
         {},
         true,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         {"session 1: ended", "session 2: the copy did not end", "session 3: ended"}},
        {"a stopper that fails, its copy ended by the system account",
         {{1, O::Failed}},
         0,
         {{{1, "a"}}, {}},
         true,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         {"session 1: the copy did not end", "session 2: ended", "session 3: ended",
          "session 1: a was still running: ended by the system account"}},
        {"every stopper ends, a copy started meanwhile is ended",
         {},
         0,
         {{{4, "b"}}, {}},
         true,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         {"session 1: ended", "session 2: ended", "session 3: ended",
          "session 4: b was still running: ended by the system account"}},
        {"a copy of ours that the system account cannot end",
         {{2, O::Failed}},
         0,
         {{{1, "a"}}, {{2, "b"}}},
         false,
         {{1, 60000}, {2, 60000}, {3, 60000}},
         {"session 1: ended", "session 2: the copy did not end", "session 3: ended",
          "session 1: a was still running: ended by the system account",
          "session 2: b still runs: the system account could not end it"}},
        {"the time runs out before the last stopper",
         {},
         30000,
         {{{3, "a"}}, {}},
         true,
         {{1, 60000}, {2, 30000}},
         {"session 1: ended", "session 2: ended", "session 3: no time left for the stop there",
          "session 3: a was still running: ended by the system account"}},
    };
    for (const Case& c : cases) {
        // A new fake for each case puts the clock back to 1000 and empties the records.
        TFakeSessions fake;
        fake.Outcomes = c.outcomes;
        fake.StopTakesMs = c.stopTakesMs;
        fake.Leftovers = c.leftovers;
        EXPECT_EQ(StopEverySession(plan, 60000, fake), c.goesOn) << c.name;
        EXPECT_EQ(fake.Stops, c.stops) << c.name;
        // Each program of the plan once, after the stoppers, with a time of its own.
        EXPECT_EQ(fake.Ends, (std::vector<std::pair<std::vector<std::string>, uint32_t>>{
                                 {{"a", "b"}, LeftoversTimeoutMs}}))
            << c.name;
        EXPECT_TRUE(fake.Starts.empty()) << c.name;
        EXPECT_EQ(fake.Lines, c.lines) << c.name;
    }
    // An empty plan succeeds without any call, since there are no programs whose leftovers would
    // need ending.
    TFakeSessions none;
    EXPECT_TRUE(StopEverySession({}, 60000, none));
    EXPECT_TRUE(none.Stops.empty());
    EXPECT_TRUE(none.Ends.empty());
}

// Session 2 must still be started after session 1 fails, and the failure goes to the log alone.
TEST(SessionPlan, AStartThatFailsFailsNothing) {
    TFakeSessions fake;
    fake.StartFails[1] = true;
    StartEverySession({{1, "a"}, {2, "b"}}, fake);
    EXPECT_EQ(fake.Starts, (std::vector<std::pair<uint32_t, std::string>>{{1, "a"}, {2, "b"}}));
    // An ASSERT, because the lines are indexed next and a shorter list would be read past its end.
    ASSERT_EQ(fake.Lines.size(), 2u);
    EXPECT_NE(fake.Lines[0].find("cannot start a: access denied; the user's next log-on starts it"),
              std::string::npos)
        << fake.Lines[0];
    EXPECT_EQ(fake.Lines[1], "session 2: started b");
    EXPECT_TRUE(fake.Stops.empty());
}
