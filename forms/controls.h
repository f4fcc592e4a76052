// The controls the forms use: a push button and a single-line edit. Their windows
// are the system's; the form's window destroys them with itself.
#pragma once

#include "window.h"

#include <functional>
#include <string>

namespace forms {

class TForm;

struct TBounds {
    int Left, Top, Width, Height;
};

// A child window of a form, created in tab order, its bounds in the design's
// pixels, scaled as the form is. Throws TCreationFailed.
class TControl : public TWindow {
  public:
    TControl(TForm& parent, const char* windowClass, DWORD style, DWORD exStyle, TBounds bounds,
             const std::string& text);
    // WM_COMMAND notification codes reach the control through its form.
    virtual void Command(WORD /*notification*/) {}
    TBounds DesignBounds() const { return FDesignBounds; }
    // What assistive technology calls it (UTF-8); its text stays what it shows.
    void SetAccessibleName(const std::string& name);

  private:
    TBounds FDesignBounds;
};

// Whether the window is a control of this thread's forms.
bool IsControl(HWND window) noexcept;

// Whether the control's own procedure runs now on this thread, innermost: only then is
// a notification that names it (a press, a question for its colours) its own.
bool NotifiesNow(HWND control) noexcept;

class TButton : public TControl {
  public:
    TButton(TForm& parent, TBounds bounds, const std::string& caption);
    std::function<void()> OnClick;
    void Command(WORD notification) override;
};

class TEdit : public TControl {
  public:
    TEdit(TForm& parent, TBounds bounds, const std::string& text);
};

} // namespace forms
