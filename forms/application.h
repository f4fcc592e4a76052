// The application object: a hidden, zero-size main window that owns the forms, the
// forms it created, and the message loop.
#pragma once

#include "form.h"

#include <memory>
#include <vector>

namespace forms {

class TApplication {
  public:
    explicit TApplication(TCreationCalls& calls = SystemCreationCalls()) : FCalls(calls) {}
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    // Teardown: the forms and their windows go first, then the application window,
    // so that no window of the application can be found once it has gone.
    ~TApplication();

    // False when the application window cannot be created.
    bool Initialize() noexcept;

    // The first form created is the main form. Its create event is raised once the
    // form and its components exist. nullptr when the form cannot be created or its
    // create event fails; nothing of it is left then.
    template <class F>
    F* CreateForm() noexcept {
        try {
            FForms.push_back(std::make_unique<F>(*this));
        } catch (...) {
            return nullptr;
        }
        F* created = static_cast<F*>(FForms.back().get());
        if (!FMainForm) FMainForm = created;
        try {
            if (created->OnCreate) created->OnCreate();
        } catch (...) {
            DropLastForm();
            return nullptr;
        }
        return created;
    }

    // Shows the main form (unless a close already waits for it), then handles
    // messages until the main form has closed.
    void Run();

    // Ends the message loop.
    void Terminate() noexcept { PostQuitMessage(0); }

    HWND Handle() const { return FWindow.Handle(); }
    TCreationCalls& Calls() const { return FCalls; }

  private:
    friend class TForm;
    void FormClosed(TForm& form);
    // A form's window has gone, by whatever means: without the main form's window
    // nothing can reach the application, so it ends.
    void FormDestroyed(TForm& form) noexcept;
    // WM_QUERYENDSESSION and WM_ENDSESSION, for every top-level window of ours.
    bool SessionMessage(UINT msg, WPARAM wParam, LRESULT& result) noexcept;
    void DropLastForm() noexcept;

    // Closing it closes the main form; the end of a session ends the loop.
    class TApplicationWindow : public TRoutedWindow {
      public:
        explicit TApplicationWindow(TApplication& application) : FApplication(application) {}
        void Create();

      protected:
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

      private:
        TApplication& FApplication;
    };

    TCreationCalls& FCalls;
    TApplicationWindow FWindow{*this};
    TForm* FMainForm = nullptr;
    std::vector<std::unique_ptr<TForm>> FForms;
};

} // namespace forms
