// A sound handed from the audio thread to a reader on another thread without a lock: the audio
// thread publishes the sound as it stands after each block, the LV2 state's save reads the last
// whole one. Every field is an atomic word, ordered by a sequence number that is odd while a
// sound is being written (a reader that sees it change reads again).
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/sound.h"

struct SoundSnapshot {
    static constexpr int KeyWords = NoteCount / 32;
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> waveform[RowCount] = {};
    std::atomic<int32_t> position[TrackbarCount] = {};
    std::atomic<uint32_t> keyBits[RowCount][KeyWords] = {};
};

// From the one thread that writes: allocates nothing, never waits.
void PublishSound(SoundSnapshot& snapshot, const Sound& sound);

// The last sound published, from any thread.
Sound ReadSound(const SoundSnapshot& snapshot);
