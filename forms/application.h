// The application object: a hidden, zero-size main window that owns the forms, the
// forms it created, and the message loop.
#pragma once

#include "form.h"

#include <functional>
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
    // messages until the main form has closed or its window has gone. Before each
    // wait, it puts back its windows where another program moved, showed or reparented
    // them.
    void Run();

    // Ends the message loop. The end is kept as a state of its own, so that a modal
    // loop that takes the quit message cannot lose it.
    void Terminate() noexcept;

    // Called once, at the first Terminate while the loop runs, wherever the thread is
    // then: the loop may be far from coming round (the thread may wait in a send that
    // another program never answers, and still handle what it is sent meanwhile).
    std::function<void()> OnTerminate;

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
    // After each message of a window of ours: when another program has changed its
    // windows, the loop wakes to put them back, outside whatever call made the change.
    void WindowMessageHandled() noexcept;
    bool WindowsInPlace() const noexcept;
    bool IsOwnForm(HWND window) const noexcept;
    void KeepWindows() noexcept;
    // How long until a put-back that did not hold is due again (ms).
    DWORD RetryWait() const noexcept;

    // Closing it closes the main form; the end of a session ends the loop.
    class TApplicationWindow : public TRoutedWindow {
      public:
        explicit TApplicationWindow(TApplication& application) : FApplication(application) {}
        void Create();

      protected:
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
        void MessageHandled() noexcept override { FApplication.WindowMessageHandled(); }
        // Its forms went with it.
        void WindowDestroyed() noexcept override {
            if (FApplication.FRunning) FApplication.Terminate();
        }

      private:
        TApplication& FApplication;
    };

    TCreationCalls& FCalls;
    TApplicationWindow FWindow{*this};
    TForm* FMainForm = nullptr;
    std::vector<std::unique_ptr<TForm>> FForms;
    bool FRunning = false;
    bool FTerminated = false;
    bool FCheckPosted = false;
    // A put-back that did not hold (the system or another program keeps the window
    // otherwise) is tried again after a pause, never in a loop.
    static constexpr DWORD RetryPause = 100; // ms
    bool FRetrying = false;
    DWORD FPutBackTick = 0;
};

} // namespace forms
