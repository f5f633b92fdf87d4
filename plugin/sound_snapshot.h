// A sound handed from the audio thread to a reader on another thread without a lock: the audio
// thread publishes the sound as it stands after each change, the LV2 state's save reads the last
// whole one. The sound's bytes are kept in atomic words, ordered by a sequence number that is odd
// while a sound is being written (a reader that sees it change reads again).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "sound/sound.h"

static_assert(std::is_trivially_copyable<Sound>::value, "a sound is copied as its bytes");

struct SoundSnapshot {
    static constexpr int Words = static_cast<int>((sizeof(Sound) + sizeof(uint32_t) - 1) / sizeof(uint32_t));
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> words[Words] = {};
};

// From the one thread that writes: allocates nothing, never waits.
void PublishSound(SoundSnapshot& snapshot, const Sound& sound);

// The last sound published, from any thread.
Sound ReadSound(const SoundSnapshot& snapshot);
