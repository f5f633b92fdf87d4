// What every part of dorvane-render shares, beneath them all: its name, its exit statuses, the stop
// signal, the usage error and the check of standard output. The parts: the options (options.h),
// the inputs (score_input.h), the outputs (outputs.h), the file loop (perform.h), and RenderMain
// (render.h), which runs them in order.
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

// "dorvane-render: MESSAGE" and the hint at --help, on standard error: the usage error's status.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
int UsageError(const char* format, ...);

// Flushes standard output; false, with errno set, once anything written to it was lost.
bool StandardOutputWritten();
