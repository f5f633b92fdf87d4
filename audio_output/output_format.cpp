#include "audio_output/output_format.h"

#include <cstdio>
#include <cstring>

#include "app/synth_state.h"

// Measured with Debian's libsndfile 1.2.0: FLAC and Vorbis write at every rate up to 192000 Hz;
// Opus only at 48000 Hz among these rates; MP3 at most 48000 Hz. The lossless formats keep the
// synthesizer's own rate; the lossy ones, made to be shared, default to 48000 Hz, and Opus to a
// bitrate people share (quality 8 would be over 400 kbit/s).
const OutputFormat outputFormats[] = {
    {"wav", CodecWave, "WAV (16-bit PCM)", false, -1, SampleRate, SampleRate, false},
    {"flac", CodecFlac, "FLAC (16-bit, lossless)", false, -1, SampleRate, SampleRate, false},
    {"ogg", CodecVorbis, "Ogg Vorbis", true, 8, 48000, SampleRate, false},
    {"opus", CodecOpus, "Ogg Opus", true, 3, 48000, 48000, true},
    {"mp3", CodecMp3, "MP3", true, 8, 48000, 48000, false},
};
const int outputFormatCount = static_cast<int>(sizeof outputFormats / sizeof outputFormats[0]);

const uint32_t outputRates[] = {44100, 48000, 88200, 96000, SampleRate};
const int outputRateCount = static_cast<int>(sizeof outputRates / sizeof outputRates[0]);

namespace {

bool SameIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

}  // namespace

const OutputFormat* FindOutputFormat(const char* name)
{
    for (int i = 0; i < outputFormatCount; ++i) {
        if (SameIgnoringCase(outputFormats[i].name, name))
            return &outputFormats[i];
    }
    return nullptr;
}

const char* PathExtension(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    const char* dot = std::strrchr(base, '.');
    // A leading dot names a hidden file, not an extension.
    return dot != nullptr && dot != base ? dot + 1 : "";
}

const OutputFormat* FormatOfPath(const char* path)
{
    const char* extension = PathExtension(path);
    return extension[0] == '\0' ? &outputFormats[0] : FindOutputFormat(extension);
}

bool IsOutputRate(long long rate)
{
    for (int i = 0; i < outputRateCount; ++i) {
        if (outputRates[i] == rate)
            return true;
    }
    return false;
}

uint32_t RateForFormat(const OutputFormat& format, uint32_t asked, char* why, std::size_t size)
{
    if (asked == 0)
        return format.defaultRate;
    if (format.onlyDefaultRate && asked != format.defaultRate) {
        std::snprintf(why, size, "%s is written at %u Hz only, not at --rate %u", format.title,
                      static_cast<unsigned>(format.defaultRate), static_cast<unsigned>(asked));
        return 0;
    }
    if (asked > format.highestRate) {
        std::snprintf(why, size, "%s is written at %u Hz at most, not at --rate %u", format.title,
                      static_cast<unsigned>(format.highestRate), static_cast<unsigned>(asked));
        return 0;
    }
    return asked;
}

const char* OutputFormatList()
{
    static char list[64];
    if (list[0] == '\0') {
        for (int i = 0; i < outputFormatCount; ++i) {
            std::strncat(list, i > 0 ? ", " : "", sizeof list - std::strlen(list) - 1);
            std::strncat(list, outputFormats[i].name, sizeof list - std::strlen(list) - 1);
        }
    }
    return list;
}

int Mp3Kilobits(int quality)
{
    // Bitrates of MPEG-1 Layer III, one step of its scale per quality step from 32 to 320 kbit/s.
    static const int kilobits[HighestQuality + 1] = {32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320};
    return kilobits[quality < 0 ? 0 : quality > HighestQuality ? HighestQuality : quality];
}

int OpusKilobits(int quality)
{
    return 2 * (6 + 250 * quality / HighestQuality);
}
