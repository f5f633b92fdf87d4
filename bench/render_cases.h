// The rendering cases timed by both benchmark programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/synth_state.h"

struct RenderCase {
    std::string name;
    uint32_t waveform;  // every oscillator group
    bool modulators;    // all 88 keys of both modulator keyboards
    double fmDepth;
    bool reference;  // the formula-by-formula renderer instead of RenderFrames
    int fmWaveform = -1;  // when not -1, the FM keys' own waveform
    int amWaveform = -1;  // and the AM keys'
};

std::vector<RenderCase> RenderCases();

// A freshly started engine with 16 voices sounding (held in Sustain, after their attack and
// decay have been rendered) and the case's keys and waveforms.
void PrepareCase(const RenderCase& c);

// Renders one buffer of BufferFrames frames with the case's renderer.
void RenderCaseBuffer(const RenderCase& c, int16_t* buffer);

// Takes a --baseline argument out of the command line: the block renderer's baseline x86-64
// build from then on, as on a processor without AVX2.
void TakeBaselineOption(int& argc, char** argv);
