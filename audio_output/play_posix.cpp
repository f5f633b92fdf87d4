#include "audio_output/play.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include "app/first_failure.h"
#include "app/synth_state.h"
#include "audio_output/resample.h"

namespace {

constexpr const char* OutputFailed = "the audio output failed";

// How far the render may run ahead of the clock beyond what the device holds itself: three buffers
// of the synthesizer, 1/16 s. The device's own buffer (its reported latency) is added, so that a
// sound card whose clock runs a little faster than the computer's is not starved on a long score;
// but never more than half a second of it, which is as long as Ctrl-C may take to be heard.
constexpr double AheadSeconds = 3.0 / (SampleRate / BufferFrames);
constexpr double MostLatency = 0.5;

// While it lives, standard error goes nowhere: ALSA and JACK write a hundred lines on their own
// while PortAudio looks for devices on a machine without sound hardware.
class Quiet {
public:
    Quiet()
    {
        std::fflush(stderr);
        saved = dup(2);
        const int nowhere = open("/dev/null", O_WRONLY);
        if (saved >= 0 && nowhere >= 0)
            dup2(nowhere, 2);
        if (nowhere >= 0)
            close(nowhere);
    }
    ~Quiet()
    {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int saved = -1;
};

class DeviceOutput : public AudioOutput {
public:
    ~DeviceOutput() override { Finish(); }

    // The buffer goes to the device at once; then the render waits until the clock lets one more
    // of the same length go within `ahead`. So the device never holds more than `ahead` beyond what
    // the clock has played, and a signal during the wait stops the render before its next buffer.
    void Write(const int16_t* frames, int count) override
    {
        if (stream == nullptr || failure.Text() != nullptr || count <= 0)
            return;
        using Clock = std::chrono::steady_clock;
        if (written == 0)
            start = Clock::now();
        const PaError result = Pa_WriteStream(stream, frames, static_cast<unsigned long>(count));
        // An underrun only means a click was heard; the stream plays on.
        if (result != paNoError && result != paOutputUnderflowed) {
            failure.Stop(OutputFailed, Pa_GetErrorText(result));
            return;
        }
        written += count;
        const double due = (written + count) / double(rate) - ahead;
        if (due > 0)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(due)));
    }

    bool Finish() override
    {
        if (stream == nullptr)
            return failure.Text() == nullptr;
        // What is still queued plays out, and never sooner than the clock says it ends.
        if (written > 0) {
            const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(written / double(rate)));
            std::this_thread::sleep_until(end);
        }
        PaError result = paNoError;
        {
            Quiet quiet;
            result = Pa_StopStream(stream);
            const PaError closed = Pa_CloseStream(stream);
            if (result == paNoError)
                result = closed;
            Pa_Terminate();
        }
        stream = nullptr;
        if (result != paNoError)
            failure.Stop(OutputFailed, Pa_GetErrorText(result));
        return failure.Text() == nullptr;
    }

    const char* ErrorText() const override { return failure.Text(); }

    PaStream* stream = nullptr;
    uint32_t rate = 0;
    double ahead = AheadSeconds;
    long long written = 0;  // frames handed to the device
    std::chrono::steady_clock::time_point start;
    FirstFailure failure;
};

// The rate nearest to rate that the device takes for 16-bit stereo, or 0.
uint32_t NearestRate(const PaStreamParameters& parameters, uint32_t rate)
{
    static const uint32_t rates[] = {SampleRate, 96000, 88200, 48000, 44100, 32000, 22050, 16000, 8000};
    uint32_t best = 0;
    for (uint32_t candidate : rates) {
        const uint32_t distance = candidate > rate ? candidate - rate : rate - candidate;
        const uint32_t bestDistance = best > rate ? best - rate : rate - best;
        if ((best == 0 || distance < bestDistance) &&
            Pa_IsFormatSupported(nullptr, &parameters, candidate) == paFormatIsSupported)
            best = candidate;
    }
    return best;
}

}  // namespace

std::unique_ptr<AudioOutput> OpenDeviceOutput(uint32_t rate, uint32_t* opened, char* why, std::size_t size)
{
    // No JACK server is started just to be asked about devices.
    setenv("JACK_NO_START_SERVER", "1", 0);
    std::unique_ptr<DeviceOutput> output(new DeviceOutput);
    PaError result = paNoError;
    {
        Quiet quiet;
        result = Pa_Initialize();
        if (result == paNoError) {
            PaStreamParameters parameters = {};
            parameters.device = Pa_GetDefaultOutputDevice();
            if (parameters.device == paNoDevice) {
                Pa_Terminate();
                std::snprintf(why, size, "%s", "no audio output device");
                return nullptr;
            }
            parameters.channelCount = 2;
            parameters.sampleFormat = paInt16;
            parameters.suggestedLatency = Pa_GetDeviceInfo(parameters.device)->defaultHighOutputLatency;
            output->rate = NearestRate(parameters, rate);
            if (output->rate == 0) {
                Pa_Terminate();
                std::snprintf(why, size, "the audio output plays no 16-bit stereo near %u Hz",
                              static_cast<unsigned>(rate));
                return nullptr;
            }
            result = Pa_OpenStream(&output->stream, nullptr, &parameters, output->rate,
                                   paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
            if (result == paNoError)
                result = Pa_StartStream(output->stream);
            if (result == paNoError) {
                const PaStreamInfo* info = Pa_GetStreamInfo(output->stream);
                if (info != nullptr && info->outputLatency > 0)
                    output->ahead += info->outputLatency < MostLatency ? info->outputLatency : MostLatency;
            }
            if (result != paNoError) {
                if (output->stream != nullptr)
                    Pa_CloseStream(output->stream);
                output->stream = nullptr;
            }
            if (result != paNoError)
                Pa_Terminate();
        }
    }
    if (result != paNoError) {
        std::snprintf(why, size, "cannot open the audio output: %s", Pa_GetErrorText(result));
        return nullptr;
    }
    *opened = output->rate;
    return Resampled(std::move(output), *opened, why, size);
}
