// The WAV recorder: 16-bit stereo PCM, header kept up to date while recording and finalised on
// destruction. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/first_failure.h"

class WaveIo {
public:
    // A new file named after the current time, "%d.wav", or the next free "%d-2.wav", ... .
    // An existing file is never opened: names are taken only by creating a file that was not there.
    WaveIo();
    // A file at the given path (the offline renderer's -o), created or truncated.
    explicit WaveIo(const char* path);
    // A stream that cannot seek, such as standard output (the offline renderer's -o -), whose
    // length is known beforehand: the header is written at once, with the given rate and data
    // size, and never rewritten; at most dataBytes are appended. Finalise flushes it and leaves it
    // open. A stream cut short holds less than its header says.
    WaveIo(std::FILE* stream, uint32_t sampleRate, uint32_t dataBytes);
    // Finalises the header and closes the file, if Finalise has not done so already.
    ~WaveIo();
    WaveIo(const WaveIo&) = delete;
    WaveIo& operator=(const WaveIo&) = delete;

    // Appends count 16-bit values as they lie in memory. Nothing is appended once a write has
    // failed, or when the data would no longer fit the 32-bit size fields (dataLimit). After the
    // first block, and whenever a second of sound (by the members' format) has been appended since,
    // the header is rewritten with the sizes and format of that moment.
    void WriteSamples(const int16_t* data, int count);

    // Writes the true sizes and the format from the members into the header and closes the file.
    // False if there was no file or any write, creation included, failed.
    bool Finalise();

    // Null while all is well; otherwise why recording stopped or never started: the file could
    // not be created, a write failed, or the file reached the size limit.
    const char* ErrorText() const;

    // Bytes of sample data in the file.
    uint32_t DataBytes() const { return dataBytes; }

    // The file's name as created.
    const char* Path() const { return path; }

    // Whether this writes to a stream given at construction, not to a file of its own.
    bool Streaming() const { return streaming; }

    // Bytes of one second of sound by the members' format: how often the header is brought up to date.
    uint64_t BytesPerSecond() const;

    std::FILE* stream = nullptr;
    uint16_t channels = 2;
    uint16_t bytesPerSample = 2;
    uint32_t sampleRate = 44100;

    // The most sample data the file takes: the RIFF size, 36 + data, must stay 32 bits.
    static constexpr uint32_t MaxDataBytes = 0xFFFFFFFFu - 36u;
    uint32_t dataLimit = MaxDataBytes;

private:
    bool Create();
    void FormatHeader(unsigned char* header) const;
    void FormatHeaderFor(unsigned char* header, uint32_t sizeOfData) const;
    void Stop(const char* why, int errorNumber);

    char path[64 + 4096] = {};
    uint32_t dataBytes = 0;  // sample data known to be in the file
    uint32_t headerDataBytes = 0;  // the data size the header on disk holds
    bool failed = false;     // a write failed: the file may hold more than dataBytes
    bool streaming = false;  // a stream that cannot seek, its header written once
    FirstFailure failure;
};

// Creates a new file named after the current time, "%lld.EXT", or the next free "%lld-2.EXT", ...;
// an existing file is never opened. Its descriptor, or -1 with errno set.
int CreateTimedFile(char* path, std::size_t size, const char* extension);

// Removes the file at path if it is an ordinary file, never a device: what a recording that could
// not be written leaves behind.
void RemoveOrdinaryFile(const char* path);
