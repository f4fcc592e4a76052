// A top-level form: its window class is named after the form class, it raises
// create, show and close-query events, and routes bound messages to methods.
#pragma once

#include "controls.h"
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

// A window message as a message method sees it.
struct TWindowMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

class TForm : public TRoutedWindow {
  public:
    // Throws TCreationFailed when the window cannot be created; a missing font is
    // not such a failure (the system font stands in).
    TForm(TApplication& application, const TFormDesign& design);
    ~TForm() override;

    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void(bool& canClose)> OnCloseQuery;

    void Show();

    // The form's pixels for a length in the design's, which are 96 to the inch: the
    // layout and the font follow the screen's DPI, as the window was created and
    // whenever the system tells it of a new one.
    int Scaled(int designPixels) const noexcept;
    TBounds Scaled(TBounds design) const noexcept;
    TBounds DesignBounds() const noexcept { return FDesignBounds; }

    // Called by TControl's constructor.
    void AddControl(TControl& control);
    // After each message of a control of the form: a control not as this program made
    // it (no longer its child, say) is put back by the loop.
    void ControlMoved() noexcept { MessageHandled(); }

    // The form and each of its controls as this program made them (TWindow::InPlace),
    // the form a top-level window owned by owner.
    bool InPlace(HWND owner) const noexcept;
    void PutBack(HWND owner) noexcept;
    // The messages bound to methods (the program's own protocol), its own font, and
    // the notifications of its controls as each control's own procedure sends them.
    bool Takes(UINT msg, WPARAM wParam, LPARAM lParam) const noexcept override;
    bool AttachedAsMade() const noexcept override;
    bool TakesWhileDetached(UINT msg) const noexcept override;
    // Whether the font is the one this form gives itself and its controls.
    bool IsOwnFont(WPARAM font) const noexcept {
        return FFont && font == reinterpret_cast<WPARAM>(FFont);
    }
    TCreationCalls& Calls() const;

  protected:
    template <class F>
    void BindMessage(UINT msg, void (F::*method)(TWindowMessage&)) {
        FMessageMethods.emplace_back(
            msg, [this, method](TWindowMessage& m) { (static_cast<F*>(this)->*method)(m); });
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void MessageHandled() noexcept override;
    void WindowDestroyed() noexcept override;

  private:
    friend class TApplication;
    void Close();
    // The layout and font for the window's DPI now.
    void ScaleToDpi();
    bool TakesProtocol(UINT msg) const noexcept;

    TApplication& FApplication;
    TBounds FDesignBounds;
    int FFontHeight; // in design pixels
    std::string FFontName;
    UINT FDpi = DesignDpi;
    HFONT FFont = nullptr;
    std::vector<TControl*> FControls;
    std::vector<std::pair<UINT, std::function<void(TWindowMessage&)>>> FMessageMethods;
};

} // namespace forms
