// The platform calls on Windows.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Volume and file index of an open handle; false for what has none (a console, a pipe).
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION* identity)
{
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, identity) != 0;
}

bool PathIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity)
{
    // Access 0 asks for the file's attributes only, and sharing everything lets the open succeed
    // beside other users of the file. The backup flag is what lets a folder be opened too.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = FileIdentity(file, identity);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return known;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& two)
{
    // The file index comes in two halves and is unique only within its volume, hence three
    // comparisons.
    return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
}

}  // namespace

int CreateNewFile(const char* path)
{
    // Without _O_BINARY the C runtime would write each byte 10 as the pair 13 10.
    return _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* StreamOfDescriptor(int fd)
{
    std::FILE* stream = _fdopen(fd, "w+b");
    if (stream == nullptr) {
        // _close may change errno, so the reason _fdopen failed is kept across it.
        const int why = errno;
        _close(fd);
        errno = why;
    }
    return stream;
}

bool TruncateFile(std::FILE* file, uint64_t size)
{
    // The buffer goes out before the cut; written after it, those bytes would make the file longer
    // again.
    std::fflush(file);
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

void SetBinaryMode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

bool SameFile(const char* path, const char* other)
{
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION two;
    return PathIdentity(path, &one) && PathIdentity(other, &two) && SameIdentity(one, two);
}

bool SameFileAsStandardInput(const char* path)
{
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION input;
    // The standard handle belongs to the process, so unlike the one PathIdentity opens it is not
    // closed here.
    return PathIdentity(path, &one) && FileIdentity(GetStdHandle(STD_INPUT_HANDLE), &input) &&
           SameIdentity(one, input);
}

const char* UnseekableKind(const char*)
{
    return nullptr;
}

bool FolderOfPath(const char* path, std::string* folder)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // The later of the two separators wins: "a/b\\c.wav" gives "a/b".
    if (backslash != nullptr && (slash == nullptr || backslash > slash))
        slash = backslash;
    if (slash == nullptr || slash == path)
        return false;
    *folder = std::string(path, slash);
    // folder already holds "C:" when this is false, so a caller may use it only on true.
    return folder->back() != ':';  // "C:\\out.wav": the drive's root
}

const bool commandPrompt = true;

const StopSignal stopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
const int stopSignalCount = sizeof stopSignals / sizeof stopSignals[0];

void CatchStopSignals(void (*handler)(int))
{
    for (const StopSignal& stop : stopSignals) {
        // signal cannot report the present setting without replacing it, so the handler goes in
        // first and an ignored signal is set back.
        if (std::signal(stop.number, handler) == SIG_IGN)
            std::signal(stop.number, SIG_IGN);
    }
}

void StandInForClosedStreams() {}
