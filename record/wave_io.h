// The WAV recorder: 16-bit stereo PCM, header finalised on destruction. Portable.
#pragma once

#include <cstdint>
#include <cstdio>

class WaveIo {
public:
    // A new file named after the current time, "%d.wav", or the next free "%d-2.wav", ... .
    WaveIo();
    // A file at the given path (the offline renderer's -o).
    explicit WaveIo(const char* path);
    ~WaveIo();
    WaveIo(const WaveIo&) = delete;
    WaveIo& operator=(const WaveIo&) = delete;

    // Appends count 16-bit values as they lie in memory.
    void WriteSamples(const int16_t* data, int count);

    // Null while there is no file; the text says why (creation or write failure).
    const char* ErrorText() const;

    std::FILE* stream = nullptr;
    uint16_t channels = 2;
    uint16_t bytesPerSample = 2;
    uint32_t sampleRate = 44100;
    // Members past the four above are the implementation's own.
};
