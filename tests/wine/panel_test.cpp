#include "platform/datetimetext.h"
#include "platform/win32time.h"
#include "service_process.h"

using namespace wine_test;

namespace {

std::string TextOf(HWND w) {
    char text[256] = {};
    SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

// The locale's short date and long time, formatted here by the platform itself.
std::string LocaleText(const oracle::TCivil& c, bool withTime) {
    const SYSTEMTIME st =
        platform::ToSystemTime({c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, 0});
    char date[128] = {}, time[128] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time);
    return withTime ? std::string(date) + " " + time : std::string(date);
}

class Panel : public RunningService {
  protected:
    void SetUp() override {
        RunningService::SetUp();
        if (HasFatalFailure()) return;
        for (HWND c = GetWindow(FWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            FControls.push_back(c);
        ASSERT_EQ(FControls.size(), 4u);
    }
    std::vector<HWND> FControls; // in z-order, which is tab order
};

} // namespace

TEST_F(Panel, ComponentsAsDesignedInTabOrder) {
    struct Expected {
        const char* windowClass;
        const char* text;
        RECT bounds;
    };
    const Expected expected[] = {{"Button", "Button1", {240, 24, 315, 49}},
                                 {"Edit", "Edit1", {24, 24, 224, 45}},
                                 {"Edit", "Edit2", {24, 56, 224, 77}},
                                 {"Edit", "Edit3", {24, 104, 224, 125}}};
    for (size_t i = 0; i < 4; ++i) {
        const HWND c = FControls[i];
        EXPECT_STRCASEEQ(ClassOf(c).c_str(), expected[i].windowClass);
        EXPECT_EQ(TextOf(c), expected[i].text);
        EXPECT_TRUE(GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP);
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(HWND_DESKTOP, FWindow, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, expected[i].bounds.left) << expected[i].text;
        EXPECT_EQ(r.top, expected[i].bounds.top) << expected[i].text;
        EXPECT_EQ(r.right, expected[i].bounds.right) << expected[i].text;
        EXPECT_EQ(r.bottom, expected[i].bounds.bottom) << expected[i].text;
    }
}

TEST_F(Panel, ButtonShowsTheLocalTimeItsValueAndTheValueDecoded) {
    const int64_t before = LocalSecondsNow();
    SendMessageA(FControls[0], BM_CLICK, 0, 0);
    const int64_t after = LocalSecondsNow();

    const std::string value = TextOf(FControls[2]);
    const long long n = std::stoll(value);
    EXPECT_EQ(std::to_string(n), value);
    EXPECT_LE(before, n);
    EXPECT_LE(n, after);

    const oracle::TCivil c = oracle::Decode(n);
    const bool withTime = c.Hour != 0 || c.Minute != 0 || c.Second != 0;
    EXPECT_EQ(TextOf(FControls[1]), LocaleText(c, withTime));
    EXPECT_EQ(TextOf(FControls[3]), TextOf(FControls[1]));
}

TEST(LocalTimeText, TimeIsLeftOutAtMidnight) {
    const oracle::TCivil noon{2024, 1, 1, 12, 0, 0}, midnight{2024, 1, 1, 0, 0, 0};
    EXPECT_EQ(platform::StandardDateTimeText({2024, 1, 1, 12, 0, 0, 0}), LocaleText(noon, true));
    EXPECT_EQ(platform::StandardDateTimeText({2024, 1, 1, 0, 0, 0, 0}),
              LocaleText(midnight, false));
    EXPECT_EQ(platform::StandardDateTimeText({2024, 1, 1, 0, 0, 0, 999}),
              LocaleText(midnight, false));
    EXPECT_EQ(platform::StandardDateTimeText({2024, 1, 1, 0, 0, 1, 0}).find(' '),
              LocaleText(midnight, false).size());
}
