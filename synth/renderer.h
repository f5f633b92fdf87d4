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

// A buffer may be rendered in pieces, by RenderFrames over its frames one piece after another:
// with every piece but the last a whole number of BlockFrames (synth/block_builds.h) that gives the
// same bytes and state as one call.

// The 16-bit samples of count stereo frames as floats, sample / 32768, the left channel into left
// and the right into right (the page's output), by the chosen build's kernel.
void FloatSamples(const int16_t* frames, int count, float* left, float* right);
