// Command-line splitting and switch reading against a direct reading of the rules.
#include "service/switches.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto arguments = service::SplitCommandLine(line);

    // Reference: the switches seen in argument k are those of its first 255 upper-cased
    // characters; a quote never survives and a separator only inside quotes.
    bool c = false, i = false;
    for (size_t k = 0; k < arguments.size(); ++k) {
        for (char ch : arguments[k])
            if (ch == '"') std::abort();
        if (k == 0) continue;
        std::string upper = arguments[k].substr(0, 255);
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        c = c || upper.find("/C") != std::string::npos;
        i = i || upper.find("/I") != std::string::npos;
    }
    const service::TSwitches switches = service::ReadSwitches(line);
    if (switches.FSwitchC != c || switches.FSwitchI != i) std::abort();
    return 0;
}
