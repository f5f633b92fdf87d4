#include "audio_output/resample.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/synth_state.h"
#include "resample/resampler.h"

namespace {

// A float sample back to 16 bits: to the nearest step, halves away from zero, held to the range.
int16_t SixteenBits(float value)
{
    const long step = std::lround(value * 32768.0f);
    return static_cast<int16_t>(step < -32768 ? -32768 : step > 32767 ? 32767 : step);
}

class ResampledOutput : public AudioOutput {
public:
    explicit ResampledOutput(std::unique_ptr<AudioOutput> output) : inner(std::move(output)) {}

    void Write(const int16_t* frames, int count) override
    {
        if (count <= 0 || ErrorText() != nullptr)
            return;
        // The renderer hands on a buffer at a time; anything longer goes in buffers.
        while (count > 0) {
            const int taken = count < BufferFrames ? count : BufferFrames;
            resampler.Push(frames, static_cast<std::size_t>(taken));
            PassOn();
            frames += 2 * taken;
            count -= taken;
        }
    }

    bool Finish() override
    {
        if (!finished) {
            finished = true;
            // The filter's last frames, or the file would end short.
            while (ErrorText() == nullptr && resampler.Flush() > 0)
                PassOn();
        }
        return inner->Finish() && resampler.ErrorText() == nullptr;
    }

    const char* ErrorText() const override
    {
        return inner->ErrorText() != nullptr ? inner->ErrorText() : resampler.ErrorText();
    }

    // What the resampler has ready to the output, after its leading silence.
    void PassOn()
    {
        std::size_t count = resampler.Ready();
        if (count > left.size()) {
            left.resize(count);
            right.resize(count);
        }
        resampler.Pull(left.data(), right.data(), count);
        std::size_t first = 0;
        if (skip > 0) {
            first = skip < count ? skip : count;
            skip -= first;
        }
        converted.resize(2 * (count - first));
        for (std::size_t i = first; i < count; ++i) {
            converted[2 * (i - first)] = SixteenBits(left[i]);
            converted[2 * (i - first) + 1] = SixteenBits(right[i]);
        }
        if (count > first)
            inner->Write(converted.data(), static_cast<int>(count - first));
    }

    std::unique_ptr<AudioOutput> inner;
    Resampler resampler;
    std::size_t skip = 0;  // of the resampler's leading silence, the frames still to leave out
    std::vector<float> left, right;
    std::vector<int16_t> converted;
    bool finished = false;
};

}  // namespace

std::unique_ptr<AudioOutput> Resampled(std::unique_ptr<AudioOutput> output, uint32_t rate, char* why,
                                       std::size_t size)
{
    if (rate == SampleRate)
        return output;
    std::unique_ptr<ResampledOutput> resampled(new ResampledOutput(std::move(output)));
    if (!resampled->resampler.Open(rate, BufferFrames, why, size)) {
        resampled->inner->Finish();
        return nullptr;
    }
    resampled->skip = resampled->resampler.Latency();
    return resampled;
}
