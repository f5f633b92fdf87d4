// The platform calls on POSIX systems: Linux, and the WebAssembly renderer under Node, whose
// files are the host's.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int CreateNewFile(const char* path)
{
    // O_EXCL with O_CREAT makes the test and the creation one step, so two programs cannot both
    // create the name. A symbolic link there counts as taken even when it leads nowhere. The umask
    // narrows 0666.
    return open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
}

std::FILE* StreamOfDescriptor(int fd)
{
    std::FILE* stream = fdopen(fd, "w+b");
    if (stream == nullptr) {
        // close may change errno, so fdopen's reason is put back after it.
        const int why = errno;
        close(fd);
        errno = why;
    }
    return stream;
}

bool TruncateFile(std::FILE* file, uint64_t size)
{
    // Flushed first: bytes still in the buffer would otherwise be written after the cut and
    // lengthen the file again.
    std::fflush(file);
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

void SetBinaryMode(std::FILE*) {}

bool SameFile(const char* path, const char* other)
{
    struct stat one;
    struct stat two;
    // An inode number is unique only within its device, so both must match. stat follows symbolic
    // links.
    return stat(path, &one) == 0 && stat(other, &two) == 0 && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool SameFileAsStandardInput(const char* path)
{
    struct stat one;
    struct stat input;
    return stat(path, &one) == 0 && fstat(fileno(stdin), &input) == 0 && one.st_dev == input.st_dev &&
           one.st_ino == input.st_ino;
}

const char* UnseekableKind(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return nullptr;
    if (S_ISFIFO(info.st_mode))
        return "a pipe";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISCHR(info.st_mode)) {
        struct stat null;
        // Compared by device number, so another node for the null device is recognised whatever
        // its name.
        if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == info.st_rdev)
            return nullptr;
        return "a terminal or other character device";
    }
    return nullptr;
}

bool FolderOfPath(const char* path, std::string* folder)
{
    const char* slash = std::strrchr(path, '/');
    // "a/b.wav" gives "a"; "b.wav" and "/b.wav" give false and leave folder untouched.
    if (slash == nullptr || slash == path)
        return false;
    *folder = std::string(path, slash);
    return true;
}

const bool commandPrompt = false;

const StopSignal stopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
const int stopSignalCount = sizeof stopSignals / sizeof stopSignals[0];

void CatchStopSignals(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a score being read from a terminal is given up at Ctrl-C
    for (const StopSignal& stop : stopSignals) {
        struct sigaction previous = {};
        // With no new action given, this call only asks for the present setting, so a signal left
        // ignored never gets the handler.
        if (sigaction(stop.number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(stop.number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void StandInForClosedStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}
