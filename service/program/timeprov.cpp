#include "timeprov.h"

#include "endbound.h"

#include "platform/datetimetext.h"
#include "platform/localclock.h"
#include "protocol/protocol.h"
#include "service/core/switches.h"
#include "timecalc/secondsclock.h"

#include <string>

namespace service {
namespace {

const forms::TFormDesign Design{protocol::ServiceClassName,
                                protocol::ServiceCaption,
                                {496, 306, 333, 170},
                                "MS Sans Serif",
                                -11};

} // namespace

TfrmZentibTimeProvider::TfrmZentibTimeProvider(forms::TApplication& application)
    : forms::TForm(application, Design),
      // Declared in tab order.
      Button1(*this, {240, 24, 75, 25}, "Button1"), Edit1(*this, {24, 24, 200, 21}, "Edit1"),
      Edit2(*this, {24, 56, 200, 21}, "Edit2"), Edit3(*this, {24, 104, 200, 21}, "Edit3") {
    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    Button1.OnClick = [this] { Button1Click(); };
    // For assistive technology: what each edit shows (the button's caption names it).
    Edit1.SetAccessibleName("Local date and time");
    Edit2.SetAccessibleName("Time value (seconds from 2060-01-01 00:00:00)");
    Edit3.SetAccessibleName("Time value read back as a date and time");
    BindMessage(protocol::WM_TIMESERVICE, &TfrmZentibTimeProvider::WMTimeService);
}

void TfrmZentibTimeProvider::FormCreate() {
    FState.FLockCount = 0;
    FSwitchC = false;
    FSwitchI = false;
    const TSwitches switches = ReadSwitches(GetCommandLineA());
    FSwitchC = switches.FSwitchC;
    FSwitchI = switches.FSwitchI;
    FState.FClientValue = 0;
    if (switches.StaysUp()) {
        // Above and to the left of the primary screen.
        SetLeft(-100);
        SetTop(-100);
        SetWidth(20);
        SetHeight(20);
    } else {
        PostClose();
    }
}

void TfrmZentibTimeProvider::FormShow() {
    // Hiding the owner, which carries the taskbar button, leaves no taskbar entry.
    ShowWindow(GetWindow(Handle(), GW_OWNER), SW_HIDE);
}

void TfrmZentibTimeProvider::FormCloseQuery(bool& canClose) {
    // The lock count holds off close requests only, not a WM_CLOSE from elsewhere.
    canClose = true;
}

void TfrmZentibTimeProvider::Button1Click() {
    // Every text is made before any is shown: a click that fails shows nothing new.
    const timecalc::TLocalDateTime now = platform::LocalNow();
    const timecalc::TimeSeconds n = timecalc::DateTimeToSeconds(now);
    const std::string text1 = platform::StandardDateTimeText(now);
    const std::string text2 = std::to_string(n);
    const std::string text3 = platform::StandardDateTimeText(timecalc::SecondsToDateTime(n));
    Edit1.SetText(text1);
    Edit2.SetText(text2);
    Edit3.SetText(text3);
}

void TfrmZentibTimeProvider::WMTimeService(forms::TWindowMessage& message) {
    const bool serves = !OnRequest || OnRequest();
    TMessage request{message.Msg, static_cast<uint64_t>(message.WParam),
                     static_cast<int64_t>(message.LParam), 0};
    HandleTimeServiceRequest(request, FState, *this);
    message.Result = static_cast<LRESULT>(request.Result);
    if (!serves) PostClose();
}

void TfrmZentibTimeProvider::PostClose() {
    PostMessageA(Handle(), WM_CLOSE, 0, 0);
    // The close is accepted now: it ends the service even if the loop never comes
    // round to the message.
    EndWithinBound();
}

timecalc::TLocalDateTime TfrmZentibTimeProvider::LocalNow() {
    return platform::LocalNow();
}

} // namespace service
