#include "standardoutput.h"

#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ctl {
namespace {

#ifdef _WIN32

// One write of at most INT_MAX bytes: what was written, or -1 with errno set.
long long WriteSome(int descriptor, const char* p, std::size_t n) {
    const auto count = static_cast<unsigned>(n < INT_MAX ? n : INT_MAX);
    const int written = _write(descriptor, p, count);
    if (written < 0) {
        const unsigned long error = _doserrno;
        if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
            error == ERROR_PIPE_NOT_CONNECTED)
            errno = EPIPE;
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) errno = ENOSPC;
    }
    return written;
}

// The same kernel object behind two handles, where the system can tell (Windows 10
// on); else the same file on one volume.
bool SameFile(HANDLE a, HANDLE b) {
    if (!a || !b || a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) return false;
    if (a == b) return true;
    using TCompare = BOOL(WINAPI*)(HANDLE, HANDLE);
    const HMODULE kernel = GetModuleHandleA("kernelbase.dll");
    if (const auto compare = kernel ? reinterpret_cast<TCompare>(reinterpret_cast<void (*)()>(
                                          GetProcAddress(kernel, "CompareObjectHandles")))
                                    : nullptr)
        if (compare(a, b)) return true;
    DWORD mode = 0;
    if (GetFileType(a) == FILE_TYPE_CHAR && GetFileType(b) == FILE_TYPE_CHAR)
        return GetConsoleMode(a, &mode) && GetConsoleMode(b, &mode);
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileType(a) == FILE_TYPE_DISK && GetFileType(b) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

#else

long long WriteSome(int descriptor, const char* p, std::size_t n) {
    return write(descriptor, p, n < SSIZE_MAX ? n : SSIZE_MAX);
}

#endif

} // namespace

TOutputBuffer::TOutputBuffer(int descriptor, std::size_t size)
    : FDescriptor(descriptor), FBuffer(size) {
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

TOutputBuffer::~TOutputBuffer() {
    Drain();
}

bool TOutputBuffer::WriteAll(const char* p, std::size_t n) {
    while (n > 0) {
        const long long written = WriteSome(FDescriptor, p, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool TOutputBuffer::Drain() {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
    return WriteAll(FBuffer.data(), n);
}

TOutputBuffer::int_type TOutputBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize TOutputBuffer::xsputn(const char* text, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (size > room) {
        if (!Drain()) return 0;
        // More than the buffer holds goes straight to the file.
        if (size > FBuffer.size()) return WriteAll(text, size) ? n : 0;
    }
    traits_type::copy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return n;
}

int TOutputBuffer::sync() {
    return Drain() ? 0 : -1;
}

bool StandardOutputsShareAFile() {
#ifdef _WIN32
    return SameFile(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
#else
    struct stat out {
    }, err{};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
#endif
}

} // namespace ctl
