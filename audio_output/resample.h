// The renderer's lower rates: the file or the device behind the one resampling rule
// (resample/resampler.h), its float frames rounded to 16 bits. Linux build only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio_output/audio_output.h"

// An output at rate fed through the resampler: takes frames at SampleRate, passes them on at rate,
// in step with the engine (the resampler's leading silence left out), and flushes the filter into
// it before finishing it.
std::unique_ptr<AudioOutput> Resampled(std::unique_ptr<AudioOutput> output, uint32_t rate, char* why,
                                       std::size_t size);
