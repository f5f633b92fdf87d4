#include "render/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#define fileno _fileno
#endif

#include "render/options.h"
#include "render/render.h"

namespace {

#ifdef _WIN32
// Volume and file index of an open handle; false for what has none (a console, a pipe).
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION* identity)
{
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, identity) != 0;
}

bool PathIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = FileIdentity(file, identity);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return known;
}
#endif


// What kind of existing output cannot take a sound file, whose header is written last: a pipe, a
// socket, a terminal or another character device. Null for an output that can seek, one that does
// not exist yet, and /dev/null, which is kept for checking a score without writing one.
const char* UnseekableKind(const char* path)
{
#ifdef _WIN32
    (void)path;
    return nullptr;
#else
    struct stat info;
    if (stat(path, &info) != 0)
        return nullptr;
    if (S_ISFIFO(info.st_mode))
        return "a pipe";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISCHR(info.st_mode)) {
        struct stat null;
        if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == info.st_rdev)
            return nullptr;
        return "a terminal or other character device";
    }
    return nullptr;
#endif
}

}  // namespace

// True when the output path names the score's own file, through any link, or the file that
// standard input reads when the score comes from there.
bool OutputIsScore(const char* outputPath, const char* scorePath, bool fromStdin)
{
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION output;
    BY_HANDLE_FILE_INFORMATION score;
    if (!PathIdentity(outputPath, &output))
        return false;
    const bool known =
        fromStdin ? FileIdentity(GetStdHandle(STD_INPUT_HANDLE), &score) : PathIdentity(scorePath, &score);
    return known && output.dwVolumeSerialNumber == score.dwVolumeSerialNumber &&
           output.nFileIndexHigh == score.nFileIndexHigh && output.nFileIndexLow == score.nFileIndexLow;
#else
    struct stat output;
    struct stat score;
    if (stat(outputPath, &output) != 0)
        return false;
    const bool known = fromStdin ? fstat(fileno(stdin), &score) == 0 : stat(scorePath, &score) == 0;
    return known && output.st_dev == score.st_dev && output.st_ino == score.st_ino;
#endif
}

int RefuseUnusableOutput(const char* outputPath, const char* formatName, const char* scorePath,
                         const char* scoreName, bool fromStdin, const char* midiLogPath)
{
    // Null: a new file named after the current time; "-": standard output, which takes a pipe.
    if (outputPath == nullptr || std::strcmp(outputPath, "-") == 0)
        return -1;
    if (midiLogPath != nullptr && OutputIsScore(outputPath, midiLogPath, false))
        return UsageError("the output '%s' is the MIDI log '%s'; name another output file", outputPath, midiLogPath);
    if (scorePath != nullptr && OutputIsScore(outputPath, scorePath, fromStdin)) {
        if (fromStdin)
            return UsageError("the output '%s' is the score file that standard input reads; name another "
                              "output file",
                              outputPath);
        return UsageError("the output '%s' is the score file '%s'; name another output file", outputPath,
                          scoreName);
    }
    if (const char* kind = UnseekableKind(outputPath)) {
        std::fprintf(stderr,
                     "%s: %s: cannot write a %s file to %s: its header is written last and needs a "
                     "file that can seek (-o /dev/null checks a score without writing one)\n",
                     programName, outputPath, formatName, kind);
        return ExitFile;
    }
    return -1;
}

bool MissingFolder(const char* path, std::string* folder)
{
    const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
    const char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash))
        slash = backslash;
#endif
    if (slash == nullptr || slash == path)
        return false;
    *folder = std::string(path, slash);
#ifdef _WIN32
    if (folder->back() == ':')  // "C:\\out.wav": the drive's root
        return false;
#endif
    struct stat info;
    return stat(folder->c_str(), &info) != 0 && errno == ENOENT;
}
