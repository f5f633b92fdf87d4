// The Linux build's outputs: every format at every rate it takes, and the audio device.
#include <cstdio>

#include "app/synth_state.h"
#include "audio_output/resample.h"
#include "audio_output/sndfile_output.h"
#include "audio_output/wave_output.h"

bool BuildWrites(const OutputFormat& format, uint32_t rate)
{
    // WAV is taken at whatever rate is asked; SndfileWrites decides only for the other codecs.
    return format.codec == CodecWave || SndfileWrites(format, rate);
}

bool BuildPlays()
{
    return true;
}

std::unique_ptr<AudioOutput> OpenFileOutput(const OutputFormat& format, const char* path, uint32_t rate,
                                            int quality, char* why, std::size_t size, std::string* name)
{
    std::unique_ptr<AudioOutput> output =
        format.codec == CodecWave ? OpenWaveOutput(path, rate, why, size, name)
                                  : OpenSndfileOutput(format, path, rate, quality, why, size, name);
    if (output == nullptr)
        return nullptr;
    // The opened file passes to Resampled, which stands between the caller's frames at SampleRate
    // and a file at rate; the caller owns only what comes back.
    return Resampled(std::move(output), rate, why, size);
}
