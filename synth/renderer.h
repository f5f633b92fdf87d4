// Fills a buffer with stereo 16-bit frames: modulators, envelopes, voices, overdrive, ceiling.
#pragma once

#include <cstdint>

void RenderFrames(int16_t* buffer, int frames);

// The mix as a 16-bit sample: truncated toward zero; anything that is not a finite number is 0.
int16_t SampleFromMix(double mix);
