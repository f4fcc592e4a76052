// A window message as a message method sees it.
#pragma once

#include <windows.h>

namespace forms {

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

} // namespace forms
