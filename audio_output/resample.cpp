#include "audio_output/resample.h"

#include <cstdio>
#include <utility>

#include <soxr.h>

#include "app/synth_state.h"

Resampler::Resampler(uint32_t outputRate)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    soxr_io_spec_t undithered = io;
    // For 16-bit output libsoxr dithers by default, from a random source: no two runs would agree.
    undithered.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t failure = nullptr;
    state = soxr_create(SampleRate, outputRate, 2, &failure, &undithered, &quality, &runtime);
    if (state == nullptr)
        error = failure != nullptr ? failure : "cannot start the resampler";
}

Resampler::~Resampler()
{
    if (state != nullptr)
        soxr_delete(state);
}

const int16_t* Resampler::Convert(const int16_t* frames, int count, int* ready)
{
    *ready = 0;
    if (state == nullptr)
        return nullptr;
    // Never more out than in, as every output rate is at most SampleRate; a flush gives what the
    // filter holds, taken in pieces of one buffer.
    const std::size_t room = static_cast<std::size_t>(count > 0 ? count : BufferFrames) + 64;
    output.resize(room * 2);
    std::size_t done = 0;
    std::size_t consumed = 0;
    std::size_t made = 0;
    while (true) {
        const void* in = count > 0 ? static_cast<const void*>(frames + 2 * consumed) : nullptr;
        const std::size_t left = count > 0 ? static_cast<std::size_t>(count) - consumed : 0;
        if (output.size() < (made + room) * 2)
            output.resize((made + room) * 2);
        std::size_t taken = 0;
        soxr_error_t failure = soxr_process(state, in, left, &taken, output.data() + 2 * made, room, &done);
        if (failure != nullptr) {
            error = failure;
            return nullptr;
        }
        consumed += taken;
        made += done;
        if (count > 0 ? consumed >= static_cast<std::size_t>(count) && done < room : true)
            break;
    }
    *ready = static_cast<int>(made);
    return output.data();
}

namespace {

class ResampledOutput : public AudioOutput {
public:
    ResampledOutput(std::unique_ptr<AudioOutput> output, uint32_t rate) : inner(std::move(output)), resampler(rate) {}

    void Write(const int16_t* frames, int count) override
    {
        if (count <= 0 || ErrorText() != nullptr)
            return;
        int ready = 0;
        const int16_t* converted = resampler.Convert(frames, count, &ready);
        if (ready > 0)
            inner->Write(converted, ready);
    }

    bool Finish() override
    {
        if (!finished) {
            finished = true;
            // The filter's last frames, or the file would end short.
            for (int ready = 1; ready > 0 && ErrorText() == nullptr;) {
                const int16_t* converted = resampler.Convert(nullptr, 0, &ready);
                if (ready > 0)
                    inner->Write(converted, ready);
            }
        }
        return inner->Finish() && resampler.ErrorText() == nullptr;
    }

    const char* ErrorText() const override
    {
        return inner->ErrorText() != nullptr ? inner->ErrorText() : resampler.ErrorText();
    }

    std::unique_ptr<AudioOutput> inner;
    Resampler resampler;
    bool finished = false;
};

}  // namespace

std::unique_ptr<AudioOutput> Resampled(std::unique_ptr<AudioOutput> output, uint32_t rate, char* why,
                                       std::size_t size)
{
    if (rate == SampleRate)
        return output;
    std::unique_ptr<ResampledOutput> resampled(new ResampledOutput(std::move(output), rate));
    if (resampled->resampler.ErrorText() != nullptr) {
        std::snprintf(why, size, "cannot resample to %u Hz: %s", static_cast<unsigned>(rate),
                      resampled->resampler.ErrorText());
        resampled->inner->Finish();
        return nullptr;
    }
    return resampled;
}
