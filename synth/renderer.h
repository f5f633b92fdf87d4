// Fills a buffer with stereo 16-bit frames: modulators, envelopes, voices, overdrive, ceiling.
#pragma once

#include <cstdint>

struct Engine;

// Renders the next `frames` frames of the engine record (none for 0 or less) through the chosen
// instruction-set build.
void RenderFrames(Engine& engine, int16_t* buffer, int frames);
void RenderFrames(int16_t* buffer, int frames);  // on the app's engine record

// The mix as a 16-bit sample: truncated toward zero; anything that is not a finite number is 0.
int16_t SampleFromMix(double mix);
