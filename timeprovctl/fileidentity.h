// Whether two standard handles reach one file, from what the system tells of each.
#pragma once

#include <array>
#include <cstdint>

namespace ctl {

// What is known of the file behind one handle; each part where the system gives it.
struct TFileIdentity {
    bool hasId = false; // a file's 128-bit ID on its volume (all zeros: none)
    uint64_t volume = 0;
    std::array<unsigned char, 16> id{};
    bool hasIndex = false; // a disk file's volume serial and file index
    uint32_t serial = 0;
    uint64_t index = 0;
    bool console = false;
};

// The same kernel object behind both handles is one file. Else the most precise
// identity both have decides: the file ID, then the index; two consoles are one.
// Where none is known, they are two files: output and messages then each keep their
// own order, never losing any.
bool SameFile(const TFileIdentity& a, const TFileIdentity& b, bool sameObject);

} // namespace ctl
