// The kinds of audio file dorvane-render writes and the rates it writes them at: one table, read
// by the option parser, the help text and the outputs. Portable: names and rules only.
#pragma once

#include <cstddef>
#include <cstdint>

enum OutputCodec { CodecWave, CodecFlac, CodecVorbis, CodecOpus, CodecMp3 };

struct OutputFormat {
    const char* name;        // for --format, and the extension without its dot
    OutputCodec codec;
    const char* title;       // for messages and the help text
    bool lossy;              // takes --quality
    int defaultQuality;      // the lossy formats' --quality when none is given; -1 for the others
    uint32_t defaultRate;    // written at this rate when --rate is not given
    uint32_t highestRate;    // the highest --rate it takes
    bool onlyDefaultRate;    // takes no other --rate
};

extern const OutputFormat outputFormats[];
extern const int outputFormatCount;

// The rates --rate takes: SampleRate (the synthesizer's own, no resampling) and the usual lower ones.
extern const uint32_t outputRates[];
extern const int outputRateCount;

// --quality of the lossy formats: 0 (smallest) to 10 (best).
constexpr int HighestQuality = 10;

// The format of that name, or null.
const OutputFormat* FindOutputFormat(const char* name);

// The format a path's extension names, compared without regard to case; WAV for a path without an
// extension (such as /dev/null). Null for an extension no format has.
const OutputFormat* FormatOfPath(const char* path);

// The extension of path after its last dot in the last component, or "" when there is none.
const char* PathExtension(const char* path);

// Whether rate is one of outputRates.
bool IsOutputRate(long long rate);

// The rate a format is written at for the asked rate (0: none asked), or 0 when it does not take
// that rate; then why is set to a sentence fit for a usage error.
uint32_t RateForFormat(const OutputFormat& format, uint32_t asked, char* why, std::size_t size);

// "wav, flac, ogg, opus, mp3".
const char* OutputFormatList();

// The constant bitrate of MP3 at a --quality, in kbit/s.
int Mp3Kilobits(int quality);

// The bitrate Opus aims at for a --quality, in kbit/s of both channels: libsndfile's 6 to 256
// kbit/s a channel, spread over the quality's scale.
int OpusKilobits(int quality);
