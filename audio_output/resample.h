// Streams the synthesizer's 16-bit stereo frames at SampleRate to a lower rate with libsoxr, at
// very high quality, undithered and on one thread: the same input gives the same frames on every
// run. Linux build only.
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

class Resampler {
public:
    explicit Resampler(uint32_t outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Null when it is ready; otherwise libsoxr's reason.
    const char* ErrorText() const { return error; }

    // Converts count frames; returns the frames ready, which stay valid until the next call.
    // count 0 flushes what the filter still holds: call it at the end until it returns none.
    const int16_t* Convert(const int16_t* frames, int count, int* ready);

private:
    soxr* state = nullptr;
    const char* error = nullptr;
    std::vector<int16_t> output;
};

#include <memory>

#include "audio_output/audio_output.h"

// An output at rate fed through a Resampler: takes frames at SampleRate, passes them on at rate,
// and flushes the filter into it before finishing it.
std::unique_ptr<AudioOutput> Resampled(std::unique_ptr<AudioOutput> output, uint32_t rate, char* why,
                                       std::size_t size);
