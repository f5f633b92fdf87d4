// dorvane-render: plays a score on a freshly started synthesizer, buffer by buffer as the sound
// stream does, and writes what the record box would capture to a WAV file. This file holds what
// only the program itself does: its signals and standard streams; RenderMain does the rest.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include <fcntl.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "render/render.h"

namespace {

extern "C" void CatchStop(int number)
{
    stopSignal = number;
}

// Ctrl-C, a termination request and a hang-up stop the render at the next buffer boundary, so
// that the file is finished with what was rendered. A signal the caller left ignored (nohup)
// stays ignored. A closed pipe or the file size limit makes the write fail instead of ending the
// process, so that the failure is reported and the file removed.
void CatchSignals()
{
#ifdef _WIN32
    for (int number : {SIGINT, SIGTERM}) {
        if (std::signal(number, CatchStop) == SIG_IGN)
            std::signal(number, SIG_IGN);
    }
#else
    struct sigaction action = {};
    action.sa_handler = CatchStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a score being read from a terminal is given up at Ctrl-C
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// A standard stream the caller closed gets a stand-in on /dev/null, so that no file opened later
// takes its number (markers would land in the WAV file). Standard input and output get theirs
// opened the other way round, so that reading or writing them still fails as it would have;
// standard error's takes the messages and drops them.
void StandInForClosedStreams()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
#endif
}

// Memory that cannot be had ends the program with its own status, in every build (the
// WebAssembly one included, whose memory grows up to a maximum): never taken for a fault of the
// input.
void OutOfMemory()
{
    std::fputs("dorvane-render: out of memory\n", stderr);
    std::_Exit(ExitOutOfMemory);
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(OutOfMemory);
    StandInForClosedStreams();
    CatchSignals();
    return RenderMain(argc, argv);
}
