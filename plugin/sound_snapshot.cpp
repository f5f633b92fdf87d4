#include "plugin/sound_snapshot.h"

#include <cstring>

namespace {

// The sound's bytes as whole words, the last one padded with zeros.
struct SoundWords {
    uint32_t word[SoundSnapshot::Words];
};

}  // namespace

void PublishSound(SoundSnapshot& snapshot, const Sound& sound)
{
    SoundWords bytes = {};
    std::memcpy(bytes.word, &sound, sizeof sound);
    const uint32_t sequence = snapshot.sequence.load(std::memory_order_relaxed);
    // Each word is stored with release, so that a reader that sees it sees the odd number too.
    snapshot.sequence.store(sequence + 1, std::memory_order_relaxed);
    for (int w = 0; w < SoundSnapshot::Words; ++w)
        snapshot.words[w].store(bytes.word[w], std::memory_order_release);
    snapshot.sequence.store(sequence + 2, std::memory_order_release);
}

Sound ReadSound(const SoundSnapshot& snapshot)
{
    SoundWords bytes = {};
    for (;;) {
        // Each word is loaded with acquire, so that the second look at the number comes after it.
        const uint32_t before = snapshot.sequence.load(std::memory_order_acquire);
        for (int w = 0; w < SoundSnapshot::Words; ++w)
            bytes.word[w] = snapshot.words[w].load(std::memory_order_acquire);
        if ((before & 1u) == 0 && snapshot.sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    Sound sound;
    std::memcpy(&sound, bytes.word, sizeof sound);
    return sound;
}
