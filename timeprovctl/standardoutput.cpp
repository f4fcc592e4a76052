#include "standardoutput.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include "fileidentity.h"
#include "systemerror.h"

#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ctl {
namespace {

#ifdef _WIN32

// Whether a write that took nothing was to a pipe in no-wait mode, which takes
// nothing while it is full: then the write is tried again, as a blocking pipe would
// wait.
bool FullNoWaitPipe(HANDLE pipe) {
    DWORD state = 0;
    return GetFileType(pipe) == FILE_TYPE_PIPE &&
           GetNamedPipeHandleState(pipe, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
           (state & PIPE_NOWAIT) != 0;
}

// The file ID class of Windows 8 on, above the floor the headers are held to: an
// older system refuses it, and the disk file's index is all there is.
constexpr auto FileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct TFileIdInfo {
    ULONGLONG VolumeSerialNumber;
    FILE_ID_128 FileId;
};

// What the system tells of a handle's file: its ID (Windows 8 on, and the handles
// Wine makes from a Unix shell's descriptors), a disk file's index, a console.
TFileIdentity IdentityOf(HANDLE h) {
    TFileIdentity f;
    TFileIdInfo id{};
    if (GetFileInformationByHandleEx(h, FileIdInfoClass, &id, sizeof id)) {
        f.hasId = true;
        f.volume = id.VolumeSerialNumber;
        static_assert(sizeof id.FileId == sizeof f.id);
        std::memcpy(f.id.data(), &id.FileId, sizeof f.id);
    }
    BY_HANDLE_FILE_INFORMATION disk{};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &disk)) {
        f.hasIndex = true;
        f.serial = disk.dwVolumeSerialNumber;
        f.index = uint64_t{disk.nFileIndexHigh} << 32 | disk.nFileIndexLow;
    }
    DWORD mode = 0;
    f.console = GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
    return f;
}

// The same kernel object behind two handles, where the system can tell (Windows 10
// on), as for a pipe handed on twice.
bool SameObject(HANDLE a, HANDLE b) {
    if (a == b) return true;
    using TCompare = BOOL(WINAPI*)(HANDLE, HANDLE);
    const HMODULE kernel = GetModuleHandleA("kernelbase.dll");
    const auto compare = kernel ? reinterpret_cast<TCompare>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(kernel, "CompareObjectHandles")))
                                : nullptr;
    return compare && compare(a, b);
}

bool Usable(HANDLE h) {
    return h && h != INVALID_HANDLE_VALUE;
}

#endif

} // namespace

#ifdef _WIN32

// Windows text, each newline after a carriage return, written with the system's own
// calls: a message reaches the file in one write, a full pipe in no-wait mode is
// waited on, and a failure keeps the system's code (the runtime's writes lose it,
// or write part of a piece and report none of it).
bool TOutputBuffer::WriteAll(const char* p, std::size_t n) {
    FFailure.clear();
    const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(FDescriptor));
    while (n > 0) {
        const std::size_t piece = n < FBuffer.size() ? n : FBuffer.size();
        // Through a pointer, not push_back: a batch's output passes here byte by byte.
        FText.resize(2 * piece);
        char* text = FText.data();
        for (const char c : std::string_view(p, piece)) {
            if (c == '\n') *text++ = '\r';
            *text++ = c;
        }
        FText.resize(static_cast<std::size_t>(text - FText.data()));
        p += piece;
        n -= piece;
        for (std::size_t at = 0; at < FText.size();) {
            DWORD written = 0;
            if (!WriteFile(output, FText.data() + at, static_cast<DWORD>(FText.size() - at),
                           &written, nullptr)) {
                const DWORD error = GetLastError();
                const bool readerGone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                                        error == ERROR_PIPE_NOT_CONNECTED;
                errno = readerGone ? EPIPE : EIO;
                FFailure = SystemErrorText(error);
                return false;
            }
            if (written == 0) {
                if (!FullNoWaitPipe(output)) {
                    errno = EIO;
                    return false;
                }
                Sleep(1);
            }
            at += written;
        }
    }
    return true;
}

#else

bool TOutputBuffer::WriteAll(const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t written = write(FDescriptor, p, n < SSIZE_MAX ? n : SSIZE_MAX);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking output that is full (a pipe with a slow reader) is
            // waited on, as a blocking one would be.
            pollfd ready{FDescriptor, POLLOUT, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (written <= 0) return false;
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

#endif

TOutputBuffer::TOutputBuffer(int descriptor, std::size_t size)
    : FDescriptor(descriptor), FBuffer(size) {
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

TOutputBuffer::~TOutputBuffer() {
    Drain();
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
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    return Usable(out) && Usable(err) &&
           SameFile(IdentityOf(out), IdentityOf(err), SameObject(out, err));
#else
    struct stat out {
    }, err{};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
#endif
}

} // namespace ctl
