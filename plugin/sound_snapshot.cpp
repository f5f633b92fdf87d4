#include "plugin/sound_snapshot.h"

void PublishSound(SoundSnapshot& snapshot, const Sound& sound)
{
    const uint32_t sequence = snapshot.sequence.load(std::memory_order_relaxed);
    // Each field is stored with release, so that a reader that sees it sees the odd number too.
    snapshot.sequence.store(sequence + 1, std::memory_order_relaxed);
    for (int row = 0; row < RowCount; ++row) {
        snapshot.waveform[row].store(sound.waveform[row], std::memory_order_release);
        for (int w = 0; w < SoundSnapshot::KeyWords; ++w) {
            uint32_t bits = 0;
            for (int b = 0; b < 32; ++b)
                bits |= sound.keys[row][32 * w + b] ? uint32_t{1} << b : 0u;
            snapshot.keyBits[row][w].store(bits, std::memory_order_release);
        }
    }
    for (int k = 0; k < TrackbarCount; ++k)
        snapshot.position[k].store(sound.position[k], std::memory_order_release);
    snapshot.sequence.store(sequence + 2, std::memory_order_release);
}

Sound ReadSound(const SoundSnapshot& snapshot)
{
    Sound sound = {};
    for (;;) {
        // Each field is loaded with acquire, so that the second look at the number comes after it.
        const uint32_t before = snapshot.sequence.load(std::memory_order_acquire);
        for (int row = 0; row < RowCount; ++row) {
            sound.waveform[row] = snapshot.waveform[row].load(std::memory_order_acquire);
            for (int w = 0; w < SoundSnapshot::KeyWords; ++w) {
                const uint32_t bits = snapshot.keyBits[row][w].load(std::memory_order_acquire);
                for (int b = 0; b < 32; ++b)
                    sound.keys[row][32 * w + b] = (bits >> b & 1u) != 0;
            }
        }
        for (int k = 0; k < TrackbarCount; ++k)
            sound.position[k] = snapshot.position[k].load(std::memory_order_acquire);
        if ((before & 1u) == 0 && snapshot.sequence.load(std::memory_order_relaxed) == before)
            return sound;
    }
}
