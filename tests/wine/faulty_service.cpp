// timeprov.exe built with creation calls that fail on demand, for the tests of a
// start that cannot create what it needs. TIMEPROV_FAULT names the fault:
//   "fail STEP [CLASS [N]]"   the N-th (default first) such call returns failure
//   "throw STEP [CLASS [N]]"  it throws std::bad_alloc instead
//   "throw click"             the panel's button handler throws
// STEP is register, window or font; CLASS a window class, compared without case.
#include "service/program/servicemain.h"

#include <windows.h>

#include <new>
#include <sstream>
#include <string>

namespace {

class TFaultyCalls final : public forms::TCreationCalls {
  public:
    explicit TFaultyCalls(const std::string& fault) {
        std::istringstream words(fault);
        words >> FMode >> FStep >> FClass >> FNth;
    }
    bool ClickThrows() const { return FMode == "throw" && FStep == "click"; }

    ATOM RegisterWindowClass(const WNDCLASSEXA& wc) override {
        if (Hit("register", wc.lpszClassName)) return Fault<ATOM>();
        return TCreationCalls::RegisterWindowClass(wc);
    }
    HWND CreateWindowHandle(const forms::TWindowParams& params) override {
        if (Hit("window", params.ClassName)) return Fault<HWND>();
        return TCreationCalls::CreateWindowHandle(params);
    }
    HFONT CreateFontHandle(int height, const char* faceName) override {
        if (Hit("font", "")) return Fault<HFONT>();
        return TCreationCalls::CreateFontHandle(height, faceName);
    }

  private:
    bool Hit(const char* step, const char* className) {
        if (FStep != step) return false;
        if (!FClass.empty() && _stricmp(FClass.c_str(), className) != 0) return false;
        return ++FSeen == FNth;
    }
    template <class T>
    T Fault() {
        if (FMode == "throw") throw std::bad_alloc();
        return T{};
    }

    std::string FMode, FStep, FClass;
    int FNth = 1;
    int FSeen = 0;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char fault[256] = {};
    GetEnvironmentVariableA("TIMEPROV_FAULT", fault, sizeof fault);
    TFaultyCalls calls(fault);
    return service::RunService(calls, [&](service::TfrmZentibTimeProvider& form) {
        if (calls.ClickThrows()) form.Button1.OnClick = [] { throw std::bad_alloc(); };
    });
}
