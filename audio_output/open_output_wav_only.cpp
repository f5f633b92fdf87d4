// The outputs of the builds without libsndfile, libsoxr and PortAudio (Windows, the browser's
// WebAssembly): the record box's WAV at 192000 Hz only.
#include <cstdio>

#include "app/synth_state.h"
#include "audio_output/play.h"
#include "audio_output/wave_output.h"

bool BuildWrites(const OutputFormat& format, uint32_t rate)
{
    return format.codec == CodecWave && rate == SampleRate;
}

bool BuildPlays()
{
    return false;
}

std::unique_ptr<AudioOutput> OpenFileOutput(const OutputFormat& format, const char* path, uint32_t rate,
                                            int, char* why, std::size_t size, std::string* name)
{
    if (!BuildWrites(format, rate)) {
        std::snprintf(why, size, "this build writes WAV at %u Hz only; %s at %u Hz needs the Linux build",
                      static_cast<unsigned>(SampleRate), format.title, static_cast<unsigned>(rate));
        return nullptr;
    }
    return OpenWaveOutput(path, rate, why, size, name);
}

std::unique_ptr<AudioOutput> OpenDeviceOutput(uint32_t, uint32_t*, char* why, std::size_t size)
{
    std::snprintf(why, size, "%s", "--play needs the Linux build of dorvane-render");
    return nullptr;
}
