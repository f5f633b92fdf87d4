// What the parts of dorvane-render share: its name, its exit statuses, the stop signal and the
// check of standard output. The parts: the options (options.h), the inputs (score_input.h), the
// outputs (outputs.h), the file loop (perform.h), and RenderMain, which runs them in order.
#pragma once

#include <csignal>

extern const char programName[];  // "dorvane-render"

constexpr int ExitWritten = 0;
constexpr int ExitInvalidScore = 1;
constexpr int ExitUsage = 2;
constexpr int ExitFile = 3;
constexpr int ExitOutOfMemory = 4;

// The signal that asked the render to stop, 0 while none has. Set by the signal handler that
// main installs; checked between buffers.
extern volatile std::sig_atomic_t stopSignal;

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
const char* SignalName(int number);

// Flushes standard output; false, with errno set, once anything written to it was lost.
bool StandardOutputWritten();

// The whole render, from the command line to the finished file: the exit status.
int RenderMain(int argc, char** argv);
