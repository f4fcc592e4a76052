// Switch reading against a reading of the rules of its own: one pass over the
// characters with a small state, never splitting the line into arguments.
#include "service/core/switches.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct TOracle {
    bool C = false, I = false;
};

// Characters up to blank (control characters included) separate arguments outside
// quotes; a quote toggles quoting and is itself dropped; argument 0 is the program.
// Within an argument's first 255 kept characters, "/" followed by c or C (i or I)
// is the switch.
TOracle ReadByHand(const std::string& line) {
    TOracle seen;
    int argument = -1;   // the argument being read; -1 before the first
    bool inside = false; // within an argument
    bool quoted = false;
    std::size_t kept = 0; // characters kept of this argument
    bool slash = false;   // the last kept character (within the limit) was '/'
    for (const char raw : line) {
        const auto c = static_cast<unsigned char>(raw);
        if (!quoted && c <= ' ') {
            inside = false;
            continue;
        }
        if (!inside) {
            inside = true;
            ++argument;
            kept = 0;
            slash = false;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (++kept > 255) continue;
        if (slash && argument > 0) {
            seen.C = seen.C || c == 'c' || c == 'C';
            seen.I = seen.I || c == 'i' || c == 'I';
        }
        slash = c == '/';
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (const std::string& argument : service::SplitCommandLine(line))
        if (argument.find('"') != std::string::npos) std::abort();
    const TOracle expected = ReadByHand(line);
    const service::TSwitches switches = service::ReadSwitches(line);
    if (switches.FSwitchC != expected.C || switches.FSwitchI != expected.I) std::abort();
    return 0;
}
