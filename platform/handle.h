// A kernel object's handle, owned: closed once, when its owner goes.
#pragma once

#include <windows.h>

namespace platform {

class THandle {
  public:
    explicit THandle(HANDLE handle) noexcept : FHandle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() {
        if (FHandle) CloseHandle(FHandle);
    }
    HANDLE Get() const noexcept { return FHandle; }

  private:
    HANDLE FHandle;
};

} // namespace platform
