/*
 * Gives the parts of the renderer their shared name, stop flag, signal names and usage error, and
 * turns output lost on stdout into an errno value.
 */
#include "render/program.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

const char programName[] = "dorvane-render";

volatile std::sig_atomic_t stopSignal = 0;

const char* SignalName(int number)
{
    for (int i = 0; i < stopSignalCount; ++i) {
        if (stopSignals[i].number == number)
            return stopSignals[i].name;
    }
    return "a signal";
}

int UsageError(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", programName);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", programName);
    return ExitUsage;
}

bool StandardOutputWritten()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return true;
    // The error flag may stem from an earlier write while this flush set no errno; EIO then gives
    // callers a code for strerror.
    if (errno == 0)
        errno = EIO;
    return false;
}
