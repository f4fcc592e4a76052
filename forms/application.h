// The application object: a hidden, zero-size main window that owns the forms and
// carries the taskbar button, the forms it created, and the message loop.
#pragma once

#include "form.h"

#include <memory>
#include <vector>

namespace forms {

class TApplication {
  public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    // Teardown: the forms and their windows go first, then the application window.
    ~TApplication();

    void Initialize();

    // The first form created is the main form. Its create event is raised once the
    // form and its components exist.
    template <class F>
    F* CreateForm() {
        auto form = std::make_unique<F>(*this);
        F* created = form.get();
        if (!FMainForm) FMainForm = created;
        FForms.push_back(std::move(form));
        if (created->OnCreate) created->OnCreate();
        return created;
    }

    // Shows the main form, then handles messages until the main form has closed.
    void Run();

    HWND Handle() const { return FHandle; }

  private:
    friend class TForm;
    void FormShowing(TForm& form);
    void FormClosed(TForm& form);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND FHandle = nullptr;
    TForm* FMainForm = nullptr;
    std::vector<std::unique_ptr<TForm>> FForms;
};

} // namespace forms
