#include "plugin/sound_snapshot.h"

void PublishSound(SoundSnapshot& snapshot, const Sound& sound)
{
    const uint32_t sequence = snapshot.sequence.load(std::memory_order_relaxed);
    snapshot.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int row = 0; row < RowCount; ++row) {
        snapshot.waveform[row].store(sound.waveform[row], std::memory_order_relaxed);
        for (int w = 0; w < SoundSnapshot::KeyWords; ++w) {
            uint32_t bits = 0;
            for (int b = 0; b < 32; ++b)
                bits |= sound.keys[row][32 * w + b] ? uint32_t{1} << b : 0u;
            snapshot.keyBits[row][w].store(bits, std::memory_order_relaxed);
        }
    }
    for (int k = 0; k < TrackbarCount; ++k)
        snapshot.position[k].store(sound.position[k], std::memory_order_relaxed);
    snapshot.sequence.store(sequence + 2, std::memory_order_release);
}

Sound ReadSound(const SoundSnapshot& snapshot)
{
    Sound sound = {};
    for (;;) {
        const uint32_t before = snapshot.sequence.load(std::memory_order_acquire);
        for (int row = 0; row < RowCount; ++row) {
            sound.waveform[row] = snapshot.waveform[row].load(std::memory_order_relaxed);
            for (int w = 0; w < SoundSnapshot::KeyWords; ++w) {
                const uint32_t bits = snapshot.keyBits[row][w].load(std::memory_order_relaxed);
                for (int b = 0; b < 32; ++b)
                    sound.keys[row][32 * w + b] = (bits >> b & 1u) != 0;
            }
        }
        for (int k = 0; k < TrackbarCount; ++k)
            sound.position[k] = snapshot.position[k].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && snapshot.sequence.load(std::memory_order_relaxed) == before)
            return sound;
    }
}
