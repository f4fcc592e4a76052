// timeprov.exe built with creation calls that fail on demand, for the tests of a
// start that cannot create what it needs. TIMEPROV_FAULT="fail N" makes the N-th
// creation call (of every kind, counted from 1) fail; "throw N" makes it throw
// std::bad_alloc instead. Anything else leaves every call as the system makes it.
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
        std::string mode;
        if (words >> mode >> FNth && (mode == "fail" || mode == "throw"))
            FThrows = mode == "throw";
        else
            FNth = 0;
    }

    ATOM RegisterWindowClass(const WNDCLASSEXA& wc) override {
        return Hit() ? Fault<ATOM>() : TCreationCalls::RegisterWindowClass(wc);
    }
    HWND CreateWindowHandle(const forms::TWindowParams& params) override {
        return Hit() ? Fault<HWND>() : TCreationCalls::CreateWindowHandle(params);
    }
    HFONT CreateFontHandle(int height, const char* faceName) override {
        return Hit() ? Fault<HFONT>() : TCreationCalls::CreateFontHandle(height, faceName);
    }

  private:
    bool Hit() { return ++FCalls == FNth; }
    template <class T>
    T Fault() const {
        if (FThrows) throw std::bad_alloc();
        return T{};
    }

    int FNth = 0;
    int FCalls = 0;
    bool FThrows = false;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char fault[64] = {};
    GetEnvironmentVariableA("TIMEPROV_FAULT", fault, sizeof fault);
    TFaultyCalls calls(fault);
    return service::RunService(calls);
}
