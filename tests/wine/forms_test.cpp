// The form layer in this process: what no test of the service from outside can
// reach.
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TThrowingForm : public forms::TForm {
  public:
    explicit TThrowingForm(forms::TApplication& application)
        : forms::TForm(application, {"FormsTestThrowingForm", "probe", {0, 0, 200, 100}, "", 0}),
          Button1(*this, {8, 8, 75, 25}, "Button1"), Edit1(*this, {8, 40, 100, 21}, "Edit1") {
        Button1.OnClick = [this] {
            ++Clicks;
            Edit1.SetText("half done");
            throw std::runtime_error("the handler fails");
        };
    }
    forms::TButton Button1;
    forms::TEdit Edit1;
    int Clicks = 0;
};

} // namespace

// A handler that throws: nothing passes the window procedure, the message answers
// 0, and the form goes on answering.
TEST(Forms, AThrowingHandlerLeavesTheFormWorking) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TThrowingForm>();
    ASSERT_NE(form, nullptr);
    const WPARAM clicked = MAKEWPARAM(0, BN_CLICKED);
    const auto button = reinterpret_cast<LPARAM>(form->Button1.Handle());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageA(form->Handle(), WM_COMMAND, clicked, button), 0);
    EXPECT_EQ(form->Clicks, 3);
    EXPECT_TRUE(IsWindow(form->Handle()));
    char caption[16] = {};
    EXPECT_GT(
        SendMessageA(form->Handle(), WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption)),
        0);
    EXPECT_STREQ(caption, "probe");
}

// However a window ends, its object forgets the handle: nothing is destroyed twice.
TEST(Forms, AWindowDestroyedFromOutsideIsForgotten) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TThrowingForm>();
    ASSERT_NE(form, nullptr);
    const HWND handle = form->Handle();
    DestroyWindow(handle);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(form->Handle(), nullptr);
}

namespace {

// Creation calls whose window creation fails as the system fails it.
class TRefusingCalls final : public forms::TCreationCalls {
  public:
    HWND CreateWindowHandle(const forms::TWindowParams&) override {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
};

} // namespace

// A window that cannot be created is reported with the system's error code.
TEST(Forms, AFailedCreationCarriesTheSystemsErrorCode) {
    TRefusingCalls refusing;
    forms::TApplication application(refusing);
    EXPECT_FALSE(application.Initialize());
    try {
        TThrowingForm form(application);
        ADD_FAILURE() << "created";
    } catch (const forms::TCreationFailed& failed) {
        EXPECT_EQ(failed.Error(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_NE(std::string(failed.what()).find("(8)"), std::string::npos) << failed.what();
    }
}
