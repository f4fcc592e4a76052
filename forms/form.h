// A top-level form: its window class is named after the form class, it raises
// create, show and close-query events, and routes bound messages to methods.
#pragma once

#include "controls.h"
#include "message.h"
#include "window.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace forms {

class TApplication;

struct TFormDesign {
    std::string ClassName; // also the window class
    std::string Caption;
    TBounds Bounds;
    std::string FontName;
    int FontHeight;
};

class TForm : public TWindow {
  public:
    TForm(TApplication& application, const TFormDesign& design);
    ~TForm() override;

    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void(bool& canClose)> OnCloseQuery;

    void Show();

    // Called by TControl's constructor.
    void AddControl(TControl& control);

  protected:
    template <class F>
    void BindMessage(UINT msg, void (F::*method)(TMessage&)) {
        FMessageMethods.emplace_back(
            msg, [this, method](TMessage& m) { (static_cast<F*>(this)->*method)(m); });
    }

  private:
    friend class TApplication;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void Close();

    TApplication& FApplication;
    HFONT FFont = nullptr;
    std::vector<TControl*> FControls;
    std::vector<std::pair<UINT, std::function<void(TMessage&)>>> FMessageMethods;
};

} // namespace forms
