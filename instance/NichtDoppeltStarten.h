// One copy per log-on: a named mutex, held from start-up until the process ends.
#pragma once

#include "platform/handle.h"

#include <windows.h>

namespace instance {

class NichtDoppeltStarten {
  public:
    // First asks every window of the service's class and caption of another process
    // (top-level or a child, all at once, so that a window that never answers in
    // front of a copy's hides nothing): one that answers is another copy, which
    // takes the mutex as it answers if it served without it. Then creates the mutex,
    // initially owned. Another copy runs when a copy holds it: a name that exists but
    // that no copy holds (a handle merely left open elsewhere, or a copy that ended)
    // is taken over. A name this copy may not open is held by a copy all the same. A
    // name that another kind of object has taken leaves only the window to go by:
    // another copy runs when a service window is there, answering or busy. Any other
    // failure lets this copy run as if it were the only one.
    NichtDoppeltStarten();
    NichtDoppeltStarten(const NichtDoppeltStarten&) = delete;
    NichtDoppeltStarten& operator=(const NichtDoppeltStarten&) = delete;

    // Another copy holds the mutex: this one must end at once, showing nothing.
    bool AnotherCopyRuns() const { return FAnotherCopyRuns; }

    // A copy that serves without the mutex (its name was taken by another kind of
    // object as it started) takes it as soon as it can, so that no later start serves
    // beside it; called at each request. False when another copy holds the mutex
    // (one that started once the name was free, and did not hear this one): then this
    // copy must end, so that one copy serves.
    bool HoldWhenFree() noexcept;
    bool Holds() const { return static_cast<bool>(FHandle); }

    // How long a start waits for a mutex that exists: a copy that holds it keeps it
    // for its whole life, while a program that only looks whether one is held
    // (timeprovctl) holds it for a moment.
    static constexpr DWORD HeldWaitMs = 100;
    // How long a start waits for a service window it found to answer.
    static constexpr DWORD AnswerWaitMs = 1000;

  private:
    platform::THandle FHandle;
    bool FAnotherCopyRuns = false;
};

} // namespace instance
