// A name for assistive technology on a control whose window is the system's: its
// accessible object is the system's own, with the name given here, and nothing of it
// shows on the screen.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

// The answer to WM_GETOBJECT for the window's client object, named; false when it
// is no request for that object or it cannot be answered (the system's handling
// then answers). The accessibility libraries are loaded at the first request, so
// a program that no assistive technology asks carries none of them.
bool AnswerWithName(HWND window, WPARAM wParam, LPARAM lParam, const std::wstring& name,
                    LRESULT& result) noexcept;

} // namespace forms
