// What the windows of this layer take, whoever sends it: the one list of what the
// system itself sends or posts to them, which every window's filter and the message
// loop read. Any program on the desktop may send or post any message to any window,
// and a thread that waits in a send takes every send, nested in its own call, so the
// sender cannot be told: a message the list does not name gets no handling (a send
// answers 0, a posted message is dropped), unless it is the window's own protocol or
// what this program's own code sends it by a path no other sender can take.
#pragma once

#include <windows.h>

namespace forms {

enum class TReceiver {
    Frame,   // a top-level window of this layer: a form, the application window
    Control, // a control of a form: a push button, an edit
};

// Whether the system sends or posts such a message to such a window: drawing, the
// mouse and the keyboard, focus and activation, the settings that every top-level
// window is told of, the end of the session, a close, and what assistive technology
// asks and does; each by its content where that matters (no procedure, handle or
// pointer to keep). A program's own protocol comes on top, for the windows that take
// it.
bool FromTheSystem(TReceiver receiver, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

// Whether the loop hands a message it took from the queue on to DispatchMessage. The
// queue holds what anyone posted: for a window of this layer only what the list names
// (or what the window takes beyond it) passes, for the thread only the loop's own wake
// (WM_NULL), and a timer message that names a procedure passes nowhere (the layer
// sets no timer, and DispatchMessage would call the procedure).
bool TakesQueuedMessage(const MSG& message) noexcept;

} // namespace forms
