// Where a host's frame falls in the engine's time. The engine always runs at SampleRate; a host at
// hostRate counts its own frames from the same start. Host frame h is engine frame
// h * SampleRate / hostRate, rounded half up: floor((h * SampleRate + hostRate / 2) / hostRate)
// with the division exact in integers, so that at SampleRate it is h itself. The plugin times its
// MIDI events by it, and a log of a performance in the plugin is written by it.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

// hostFrame counts from the start of the stream; exact while hostFrame * SampleRate fits in 64 bits,
// which is 15 years of frames at 192000 Hz and longer at the lower rates.
inline uint64_t EngineFrameAt(uint64_t hostFrame, uint32_t hostRate)
{
    return (hostFrame * SampleRate + hostRate / 2) / hostRate;
}
