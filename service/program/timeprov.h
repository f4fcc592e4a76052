// The service form: one off-screen window that answers WM_TIMESERVICE, plus a
// diagnostic panel that shows the current time next to its TimeSeconds value.
#pragma once

#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "service/core/requesthandler.h"

#include <functional>

namespace service {

class TfrmZentibTimeProvider : public forms::TForm, private TServiceHost {
  public:
    explicit TfrmZentibTimeProvider(forms::TApplication& application);

    // Before each request is handled: whether this copy goes on serving. One that
    // does not answers the request and closes.
    std::function<bool()> OnRequest;

    forms::TButton Button1;
    forms::TEdit Edit1;
    forms::TEdit Edit2;
    forms::TEdit Edit3;

  private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void Button1Click();
    void WMTimeService(forms::TWindowMessage& message);

    void PostClose() override;
    timecalc::TLocalDateTime LocalNow() override;

    bool FSwitchC = false;
    bool FSwitchI = false;
    TServiceState FState; // FLockCount and FClientValue
};

} // namespace service
