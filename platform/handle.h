// Windows resources, each owned: released once, when its owner goes or takes another.
// An owner moves (the source is left empty) and never copies.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace platform {

// The owner of one value of a kind: Traits gives its type, the value that holds
// nothing, and how one is released.
template <class Traits>
class TOwned {
  public:
    using TValue = typename Traits::TValue;

    TOwned() noexcept = default;
    explicit TOwned(TValue value) noexcept : FValue(value) {}
    TOwned(TOwned&& other) noexcept : FValue(other.Release()) {}
    TOwned& operator=(TOwned&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    ~TOwned() { Reset(); }

    TValue Get() const noexcept { return FValue; }
    explicit operator bool() const noexcept { return FValue != Traits::Empty(); }
    // The value, no longer owned: the caller releases it.
    TValue Release() noexcept { return std::exchange(FValue, Traits::Empty()); }
    // Releases what it holds, then owns value.
    void Reset(TValue value = Traits::Empty()) noexcept {
        const TValue old = std::exchange(FValue, value);
        if (old != Traits::Empty()) Traits::Free(old);
    }
    // For a function that hands its result out through a pointer: what it holds
    // is released first.
    TValue* Out() noexcept {
        Reset();
        return &FValue;
    }

  private:
    TValue FValue = Traits::Empty();
};

namespace handle_detail {

struct TKernelTraits {
    using TValue = HANDLE;
    static TValue Empty() noexcept { return nullptr; }
    static void Free(TValue handle) noexcept { CloseHandle(handle); }
};

// CreateFile and CreateToolhelp32Snapshot fail with INVALID_HANDLE_VALUE, which is
// also the current process's pseudo-handle: never closed, and so no handle of these.
struct TFileTraits {
    using TValue = HANDLE;
    static TValue Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Free(TValue handle) noexcept { CloseHandle(handle); }
};

struct TModuleTraits {
    using TValue = HMODULE;
    static TValue Empty() noexcept { return nullptr; }
    static void Free(TValue module) noexcept { FreeLibrary(module); }
};

template <class T>
struct TLocalTraits {
    using TValue = T;
    static TValue Empty() noexcept { return nullptr; }
    static void Free(TValue memory) noexcept { LocalFree(memory); }
};

template <class I>
struct TComTraits {
    using TValue = I*;
    static TValue Empty() noexcept { return nullptr; }
    static void Free(TValue pointer) noexcept { pointer->Release(); }
};

} // namespace handle_detail

// A kernel object's handle, null when empty (a process, a thread, a token, a mutex).
using THandle = TOwned<handle_detail::TKernelTraits>;
// A handle that is INVALID_HANDLE_VALUE when empty (a file, a snapshot).
using TFileHandle = TOwned<handle_detail::TFileTraits>;
// A loaded module's reference, for FreeLibrary.
using TModule = TOwned<handle_detail::TModuleTraits>;
// Memory the system gave out for LocalFree (a security descriptor, a message's text).
template <class T>
using TLocal = TOwned<handle_detail::TLocalTraits<T>>;

// A COM object's reference, released once.
template <class I>
class TComPointer : public TOwned<handle_detail::TComTraits<I>> {
  public:
    using TOwned<handle_detail::TComTraits<I>>::TOwned;
    I* operator->() const noexcept { return this->Get(); }
    // For QueryInterface and its kin, which hand the pointer out as a void**.
    void** OutVoid() noexcept { return reinterpret_cast<void**>(this->Out()); }
};

// A BSTR, freed once by the SysFreeString it was made with: one looked up at run
// time, so that the owner itself links nothing of OLE's.
class TBstr {
  public:
    using TFree = void(WINAPI*)(BSTR);

    TBstr() noexcept = default;
    TBstr(BSTR text, TFree free) noexcept : FText(text), FFree(free) {}
    TBstr(TBstr&& other) noexcept
        : FText(std::exchange(other.FText, nullptr)), FFree(other.FFree) {}
    TBstr& operator=(TBstr&& other) noexcept {
        const TFree free = other.FFree;
        Reset(other.Release(), free);
        return *this;
    }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    ~TBstr() { Reset(); }

    BSTR Get() const noexcept { return FText; }
    explicit operator bool() const noexcept { return FText != nullptr; }
    BSTR Release() noexcept { return std::exchange(FText, nullptr); }
    void Reset(BSTR text = nullptr, TFree free = nullptr) noexcept {
        const BSTR old = std::exchange(FText, text);
        const TFree oldFree = std::exchange(FFree, free);
        if (old && oldFree) oldFree(old);
    }

  private:
    BSTR FText = nullptr;
    TFree FFree = nullptr;
};

} // namespace platform
