// What the windows of this layer take from other threads and processes: the one list
// of what the system itself sends or posts to them, which every window's filter and
// the message loop read. Any program on the desktop may send or post any message to
// any window; a message from elsewhere that the list does not name gets no handling
// (a send answers 0, a posted message is dropped), whatever it is.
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
// asks and does. A program's own protocol comes on top, for the windows that take it.
bool FromTheSystem(TReceiver receiver, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

// Whether the loop hands a message it took from the queue on to DispatchMessage. The
// queue holds what anyone posted: for a window of this layer only what the list names
// (or the window's own protocol) passes, for the thread only the loop's own wake
// (WM_NULL), and a timer message that names a procedure passes nowhere (the layer
// sets no timer, and DispatchMessage would call the procedure).
bool TakesQueuedMessage(const MSG& message) noexcept;

} // namespace forms
