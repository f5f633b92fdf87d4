// --play: the default audio output through PortAudio, fed as the render goes and paced by the
// clock, so that it never runs more than a few buffers ahead of what is heard, also on a device
// that takes data faster than it plays (ALSA's null and file devices). Linux build only.
#pragma once

#include <cstddef>
#include <memory>

#include "audio_output/audio_output.h"

// The device opened at rate, or at the nearest rate it offers, with the resampler in front of it.
// *opened receives the rate it plays at. Null, with why filled in, when there is no output device
// or it cannot be opened. The audio libraries' start-up messages never reach the terminal.
std::unique_ptr<AudioOutput> OpenDeviceOutput(uint32_t rate, uint32_t* opened, char* why, std::size_t size);
