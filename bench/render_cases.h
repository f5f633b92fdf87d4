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
    int spanFrames = 0;  // when not 0, each buffer rendered in spans of this many frames (synth/spans.h)
};

std::vector<RenderCase> RenderCases();

// A freshly started engine with 16 voices sounding (held in Sustain, after their attack and
// decay have been rendered) and the case's keys and waveforms.
void PrepareCase(const RenderCase& c);

// Renders one buffer of BufferFrames frames with the case's renderer (and spans).
void RenderCaseBuffer(const RenderCase& c, int16_t* buffer);

// Takes --isa NAME (baseline or avx2) and --baseline (--isa baseline) out of the command line and
// forces that build of the block renderer before anything is rendered. False, with the message
// written, when the name is unknown or the processor lacks it: a usage error.
bool TakeBuildOptions(int& argc, char** argv);

// The usage text of those options.
extern const char buildOptionsHelp[];

// With --help or -h on the command line: prints usage and buildOptionsHelp, and is true.
bool TakeHelpOption(int argc, char** argv, const char* usage);
