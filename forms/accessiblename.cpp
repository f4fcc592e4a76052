#include "accessiblename.h"

#include "systemlibrary.h"

#include <oleacc.h>

#include <new>

namespace forms {
namespace {

// How many named objects may be out at once: answered and not yet released. An
// answer lives until its asker collects it and lets it go, and one that is never
// collected is never freed; beyond this, requests get the system's own unnamed
// object, which costs this program nothing. Assistive technology holds a few.
constexpr LONG MostLive = 64;
LONG Live = 0; // of this process's named objects

// The system's accessible object of a window, with a name of ours for the window
// itself; everything else is the system's answer.
class TNamedAccessible final : public IAccessible {
  public:
    TNamedAccessible(IAccessible* system, BSTR name) noexcept : FSystem(system), FName(name) {
        InterlockedIncrement(&Live);
    }
    TNamedAccessible(const TNamedAccessible&) = delete;
    TNamedAccessible& operator=(const TNamedAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // The three interfaces lead to this same object, so a client that asks for IUnknown or
        // IDispatch and then comes back to IAccessible still meets the wrapper and its name.
        // Others are refused, not asked of FSystem, whose answer would be a different COM object
        // without the name.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&FReferences));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because FReferences is gone once the object has deleted
        // itself.
        const LONG left = InterlockedDecrement(&FReferences);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;

    // The rest as the system answers it.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        return FSystem->GetTypeInfoCount(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return FSystem->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l,
                                            DISPID* d) override {
        return FSystem->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                     EXCEPINFO* e, UINT* a) override {
        return FSystem->Invoke(d, r, l, f, p, v, e, a);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
        return FSystem->get_accParent(p);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override {
        return FSystem->get_accChildCount(n);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** p) override {
        return FSystem->get_accChild(c, p);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* v) override {
        return FSystem->get_accValue(c, v);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT c, BSTR* d) override {
        return FSystem->get_accDescription(c, d);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT c, VARIANT* r) override {
        return FSystem->get_accRole(c, r);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override {
        return FSystem->get_accState(c, s);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* h) override {
        return FSystem->get_accHelp(c, h);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
        return FSystem->get_accHelpTopic(f, c, t);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* k) override {
        return FSystem->get_accKeyboardShortcut(c, k);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* c) override { return FSystem->get_accFocus(c); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* c) override {
        return FSystem->get_accSelection(c);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* a) override {
        return FSystem->get_accDefaultAction(c, a);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override {
        return FSystem->accSelect(f, c);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
        return FSystem->accLocation(x, y, w, h, c);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override {
        return FSystem->accNavigate(d, s, e);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override {
        return FSystem->accHitTest(x, y, c);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override {
        return FSystem->accDoDefaultAction(c);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR n) override {
        return FSystem->put_accName(c, n);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR v) override {
        return FSystem->put_accValue(c, v);
    }

  private:
    // Private, so that Release is the one way to end the object; it cannot live on the stack or be
    // deleted from outside.
    ~TNamedAccessible();

    // One owned reference, given back in the destructor.
    IAccessible* FSystem;
    BSTR FName; // a copy of its own: clients may hold the object after the window
    // Starts with the creator's reference. AnswerWithName drops it after packing the object, which
    // leaves those that clients hold.
    LONG FReferences = 1;
};

// The calls of the accessibility and COM libraries, loaded once on first use.
struct TAccessibility {
    using TCreateStd = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    using TLresult = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using TInitialize = HRESULT(WINAPI*)(LPVOID, DWORD);
    using TAllocString = BSTR(WINAPI*)(const OLECHAR*);
    using TFreeString = void(WINAPI*)(BSTR);
    TCreateStd CreateStd = nullptr;
    TLresult Lresult = nullptr;
    TAllocString AllocString = nullptr;
    TFreeString FreeString = nullptr;
    // True only when the four functions above were found and COM is usable on this thread; until
    // then the pointers may be null.
    bool Ready = false;

    TAccessibility() noexcept {
        const HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll"),
                      oleaut = LoadSystemLibrary(L"oleaut32.dll"),
                      ole = LoadSystemLibrary(L"ole32.dll");
        if (!oleacc || !oleaut || !ole) return;
        CreateStd = Function<TCreateStd>(oleacc, "CreateStdAccessibleObject");
        Lresult = Function<TLresult>(oleacc, "LresultFromObject");
        AllocString = Function<TAllocString>(oleaut, "SysAllocString");
        FreeString = Function<TFreeString>(oleaut, "SysFreeString");
        const auto initialize = Function<TInitialize>(ole, "CoInitializeEx");
        // The window's thread joins an apartment, or is in one already.
        const HRESULT joined = initialize ? initialize(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
        Ready = CreateStd && Lresult && AllocString && FreeString &&
                (SUCCEEDED(joined) || joined == RPC_E_CHANGED_MODE);
    }

    template <class F>
    static F Function(HMODULE module, const char* name) noexcept {
        // The step through a plain function pointer keeps compilers from warning about a cast
        // between unlike function types. A name not found stays null.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
};

const TAccessibility& Accessibility() noexcept {
    // One per thread, because COM is initialized for each thread separately. A failed load is
    // remembered as well: later requests on that thread do not try again.
    thread_local const TAccessibility accessibility;
    return accessibility;
}

TNamedAccessible::~TNamedAccessible() {
    FSystem->Release();
    Accessibility().FreeString(FName);
    InterlockedDecrement(&Live);
}

// Only the window itself, VT_I4 with CHILDID_SELF (0), gets the name given here; a child numbered
// 3, say, is named by the system. Each call allocates a new string, since a COM client frees the
// one it receives.
HRESULT TNamedAccessible::get_accName(VARIANT child, BSTR* name) {
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return FSystem->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = Accessibility().AllocString(FName);
    return *name ? S_OK : E_OUTOFMEMORY;
}

} // namespace

bool AnswerWithName(HWND window, WPARAM wParam, LPARAM lParam, const std::wstring& name,
                    LRESULT& result) noexcept {
    // The object ID is a 32-bit value, also in a 64-bit LPARAM.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT || name.empty()) return false;
    const TAccessibility& a = Accessibility();
    if (!a.Ready || Live >= MostLive) return false;
    IAccessible* system = nullptr;
    if (FAILED(a.CreateStd(window, OBJID_CLIENT, IID_IAccessible,
                           reinterpret_cast<void**>(&system))) ||
        !system)
        return false;
    const BSTR copy = a.AllocString(name.c_str());
    if (!copy) {
        system->Release();
        return false;
    }
    auto* named = new (std::nothrow) TNamedAccessible(system, copy);
    if (!named) {
        system->Release();
        a.FreeString(copy);
        return false;
    }
    result = a.Lresult(IID_IAccessible, wParam, named);
    named->Release(); // the answer holds its own reference
    return true;
}

} // namespace forms
