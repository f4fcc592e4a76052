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
    // What the loop does with a message it took from the queue.
    void HandleQueued(MSG& msg) noexcept;
    // After a message sent from elsewhere: a close or a message of the forms' protocol
    // that a run of sends has kept from the loop is handled here, the send unanswered.
    void TakeStarvedPosted() noexcept;
    void TakePosted() noexcept;
    // The loop has come round.
    void NoteTurn() noexcept;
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
        bool AttachedAsMade() const noexcept override { return Attached(nullptr, nullptr); }
        bool TakesWhileDetached(UINT msg) const noexcept override {
            return msg == WM_CLOSE || msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION;
        }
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
    // Posted messages are starved once they have waited through this many sends from
    // elsewhere and this long since the loop or a turn given to them came round; after
    // a turn that took nothing, twice as long, up to MaxTurnWait.
    static constexpr int StarvedAfter = 16;
    static constexpr DWORD StarvedMs = 50;
    static constexpr DWORD MaxTurnWait = 800;
    // A turn is nested in another for each send that comes first, up to this depth;
    // each takes a few messages of a kind and gives up after a few peeks.
    static constexpr int MaxTurnDepth = 32;
    static constexpr int MaxTurnMessages = 16;
    static constexpr int MaxTurnTries = 4;
    int FSendsSinceTurn = 0;
    DWORD FTurnTick = 0;
    DWORD FTurnWait = StarvedMs;
    int FTurnDepth = 0;
    bool FTurnDone = false;
    int FTurnTaken = 0;
    unsigned FSendsSeen = 0;
    // A put-back that did not hold (the system or another program keeps the window
    // otherwise) is tried again after a pause, never in a loop.
    static constexpr DWORD RetryPause = 100; // ms
    bool FRetrying = false;
    DWORD FPutBackTick = 0;
};

} // namespace forms
