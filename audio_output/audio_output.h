// Where a render's audio goes: a file of one format at one rate, or the audio device. Each takes
// the synthesizer's buffers as they come (16-bit stereo at SampleRate) and is finished once at the
// end, also after a signal, so that what was written until then stays whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_output/output_format.h"

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Appends frames interleaved stereo frames at SampleRate. Does nothing once ErrorText is set.
    virtual void Write(const int16_t* frames, int count) = 0;

    // Flushes and closes. False when anything failed (ErrorText says what); a file is then left
    // decodable up to the failure, or removed when nothing of it is whole.
    virtual bool Finish() = 0;

    // Null while all is well; otherwise one line telling what failed.
    virtual const char* ErrorText() const = 0;
};

// A file at path (null: a new file named after the current time, with the format's extension) in
// format at rate; quality -1 means the format's default. Null when it cannot be opened, with why
// filled in; then no file is left behind. *name receives the file's name as created.
std::unique_ptr<AudioOutput> OpenFileOutput(const OutputFormat& format, const char* path, uint32_t rate,
                                            int quality, char* why, std::size_t size, std::string* name);

// Whether this build writes format (the Linux build writes them all, the others WAV at SampleRate).
bool BuildWrites(const OutputFormat& format, uint32_t rate);

// Whether this build plays through the audio device.
bool BuildPlays();
