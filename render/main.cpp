// dorvane-render: plays a score on a freshly started synthesizer, buffer by buffer as the sound
// stream does, and writes what the record box would capture to a WAV file. This file holds what
// only the program itself does: its signals and standard streams; RenderMain does the rest.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "render/program.h"
#include "render/render.h"

namespace {

extern "C" void CatchStop(int number)
{
    stopSignal = number;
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
    // A closed standard stream's number is not taken by a file opened later: markers would land
    // in the WAV file.
    StandInForClosedStreams();
    // Ctrl-C, a termination request and a hang-up stop the render at the next buffer boundary, so
    // that the file is finished with what was rendered. A closed pipe or the file size limit makes
    // the write fail instead of ending the process, so that the failure is reported and the file
    // removed.
    CatchStopSignals(CatchStop);
    return RenderMain(argc, argv);
}
