// One copy per log-on: a named mutex, held from start-up until the process ends.
#pragma once

#include <windows.h>

namespace instance {

class NichtDoppeltStarten {
  public:
    // Creates the mutex, initially owned. Finding it taken, or held where this copy
    // may not open it, means another copy runs; any other failure lets this copy run
    // as if it were the only one.
    NichtDoppeltStarten();
    ~NichtDoppeltStarten();
    NichtDoppeltStarten(const NichtDoppeltStarten&) = delete;
    NichtDoppeltStarten& operator=(const NichtDoppeltStarten&) = delete;

    // Another copy holds the mutex: this one must end at once, showing nothing.
    bool AnotherCopyRuns() const { return FAnotherCopyRuns; }

  private:
    HANDLE FHandle = nullptr;
    bool FAnotherCopyRuns = false;
};

} // namespace instance
