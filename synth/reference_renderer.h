// The frame renderer evaluated formula by formula, one oscillator call per sounding oscillator per
// frame. RenderFrames must give the same samples and leave the same state; this is what it is
// checked and timed against.
#pragma once

#include <cstdint>

struct Engine;

void RenderFramesReference(Engine& engine, int16_t* buffer, int frames);
void RenderFramesReference(int16_t* buffer, int frames);  // on the app's engine record
