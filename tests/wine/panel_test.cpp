#include "platform/datetimetext.h"
#include "platform/win32time.h"
#include "service_process.h"

#include <oleacc.h>

#include <cstdlib>
#include <iterator>
#include <utility>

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
    PressButton(FControls[0]);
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

namespace {

// The screen's DPI as programs started from now on read it, for as long as it lives.
class TScreenDpi {
  public:
    explicit TScreenDpi(DWORD dpi) {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &FKey, nullptr);
        DWORD size = sizeof FBefore;
        FHadOne = RegQueryValueExA(FKey, "LogPixels", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&FBefore), &size) == ERROR_SUCCESS;
        Set(dpi);
    }
    TScreenDpi(const TScreenDpi&) = delete;
    TScreenDpi& operator=(const TScreenDpi&) = delete;
    ~TScreenDpi() {
        if (FHadOne)
            Set(FBefore);
        else
            RegDeleteValueA(FKey, "LogPixels");
        RegCloseKey(FKey);
    }

  private:
    void Set(DWORD dpi) {
        RegSetValueExA(FKey, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    HKEY FKey = nullptr;
    DWORD FBefore = 0;
    bool FHadOne = false;
};

// The bounds of the panel's controls in the form with the screen at a DPI, and the
// form's own place.
struct TPanelLayout {
    RECT place{};
    std::vector<RECT> controls;
    std::vector<std::string> names;
};

TPanelLayout LayoutAt(DWORD dpi) {
    const TScreenDpi screen(dpi);
    TServiceProcess service("/C /I");
    TPanelLayout layout;
    const HWND form = service.WaitForWindow();
    EXPECT_NE(form, nullptr);
    if (!form) return layout;
    GetWindowRect(form, &layout.place);
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
        layout.controls.push_back(r);
        layout.names.push_back(TextOf(c));
    }
    return layout;
}

} // namespace

// At 144 DPI the panel's controls are 1.5 times the design's, within a pixel of
// rounding (their font, which no other process can read, is tested in the forms'
// own tests); the service form keeps its place off the screen.
TEST_F(ServiceTest, PanelScalesWithTheScreensDpi) {
    if (!UnderWine())
        GTEST_SKIP() << WineOnly("Windows applies the user's DPI (LogPixels) at the next log-on");
    // Wine 8 reads the user's DPI as each program starts; Wine 10 gave new programs
    // none set while its desktop ran, so there the setting cannot be tried this way.
    using TWineVersion = const char*(CDECL*)();
    if (const auto version = reinterpret_cast<TWineVersion>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
        version && std::atoi(version()) >= 9)
        GTEST_SKIP() << "Wine " << version() << " applies no DPI set while its desktop runs";
    // Read in the screen's own pixels, whatever this test program declares.
    using TSetContext = HANDLE(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<TSetContext>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
    ASSERT_NE(setContext, nullptr);
    const HANDLE before = setContext(reinterpret_cast<HANDLE>(-4)); // PER_MONITOR_AWARE_V2
    const TPanelLayout scaled = LayoutAt(144);
    setContext(before);
    EXPECT_EQ(scaled.place.left, -100);
    EXPECT_EQ(scaled.place.top, -100);
    const RECT design[] = {
        {240, 24, 315, 49}, {24, 24, 224, 45}, {24, 56, 224, 77}, {24, 104, 224, 125}};
    ASSERT_EQ(scaled.controls.size(), std::size(design));
    for (std::size_t i = 0; i < std::size(design); ++i) {
        const RECT &r = scaled.controls[i], &d = design[i];
        for (const auto& [got, designedPixels] : {std::pair{r.left, d.left},
                                                  {r.top, d.top},
                                                  {r.right - r.left, d.right - d.left},
                                                  {r.bottom - r.top, d.bottom - d.top}})
            EXPECT_NEAR(got, designedPixels * 1.5, 1.0) << scaled.names[i] << " at 144 DPI";
    }
}

// Assistive technology finds each edit named for what it shows, through the system's
// own accessible objects (their role and value untouched), and the button by its
// caption; the texts on the screen stay as they are.
TEST_F(Panel, ControlsAreNamedForAssistiveTechnology) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const struct {
        const char* text;
        const wchar_t* name;
        long role; // of the system's object under the name; 0: not checked
    } expected[] = {{"Button1", L"Button1", 0},
                    {"Edit1", L"Local date and time", ROLE_SYSTEM_TEXT},
                    {"Edit2", L"Time value (seconds from 2060-01-01 00:00:00)", ROLE_SYSTEM_TEXT},
                    {"Edit3", L"Time value read back as a date and time", ROLE_SYSTEM_TEXT}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        IAccessible* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(
                        FControls[i], static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                        reinterpret_cast<void**>(&object))) &&
                    object)
            << expected[i].text;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        EXPECT_EQ(object->get_accName(self, &name), S_OK) << expected[i].text;
        EXPECT_STREQ(name ? name : L"", expected[i].name) << expected[i].text;
        SysFreeString(name);
        VARIANT role{};
        if (expected[i].role) {
            EXPECT_EQ(object->get_accRole(self, &role), S_OK) << expected[i].text;
            EXPECT_EQ(role.lVal, expected[i].role) << expected[i].text;
        }
        object->Release();
        EXPECT_EQ(TextOf(FControls[i]), expected[i].text);
        // The window's own object, around the client, is the system's alone.
        if (i == 0) continue; // the button: named by its caption either way
        ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(
                        FControls[i], static_cast<DWORD>(OBJID_WINDOW), IID_IAccessible,
                        reinterpret_cast<void**>(&object))) &&
                    object);
        name = nullptr;
        object->get_accName(self, &name);
        EXPECT_STRNE(name ? name : L"", expected[i].name) << expected[i].text;
        SysFreeString(name);
        object->Release();
    }
    CoUninitialize();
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
