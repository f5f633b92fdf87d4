/*
 * Presents a WaveIo recorder as a SoundOutput, for a file or for standard output. The open
 * functions return null, with the reason in why, when the recorder has no stream; otherwise the
 * caller writes its frames and ends with Finish.
 */
#include "render/wave_output.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "record/wave_io.h"

namespace {

class WaveOutput : public SoundOutput {
public:
    WaveOutput(const char* path, uint32_t rate) : recorder(path != nullptr ? new WaveIo(path) : new WaveIo())
    {
        recorder->sampleRate = rate;
    }
    explicit WaveOutput(WaveIo* stream) : recorder(stream) {}

    // count is in frames of two samples: 100 frames are 200 samples.
    void Write(const int16_t* frames, int count) override { recorder->WriteSamples(frames, count * 2); }

    // A file that could not be written whole is removed, as the record box's would be.
    bool Finish() override
    {
        // A repeated call returns the first result, and neither finalises nor removes anything
        // again.
        if (finished)
            return ok;
        finished = true;
        ok = recorder->Finalise();
        if (!ok && !recorder->Streaming())
            RemoveOrdinaryFile(recorder->Path());
        return ok;
    }

    const char* ErrorText() const override { return recorder->ErrorText(); }

    std::unique_ptr<WaveIo> recorder;
    bool finished = false;
    bool ok = false;
};

}  // namespace

std::unique_ptr<SoundOutput> OpenWaveOutput(const char* path, uint32_t rate, char* why, std::size_t size,
                                            std::string* name)
{
    // Given no path, WaveIo names the file itself, and the name is read back from it.
    std::unique_ptr<WaveOutput> output(new WaveOutput(path, rate));
    *name = path != nullptr ? path : output->recorder->Path();
    if (output->recorder->stream == nullptr) {
        std::snprintf(why, size, "%s", output->recorder->ErrorText());
        return nullptr;
    }
    return output;
}

std::unique_ptr<SoundOutput> OpenStreamWaveOutput(uint32_t rate, uint32_t dataBytes, char* why, std::size_t size,
                                                  std::string* name)
{
#ifdef _WIN32
    // In text mode Windows would write each 0x0A byte of the sound as 0x0D 0x0A and shift all that
    // follows.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::unique_ptr<WaveOutput> output(new WaveOutput(new WaveIo(stdout, rate, dataBytes)));
    *name = output->recorder->Path();
    if (output->recorder->stream == nullptr) {
        std::snprintf(why, size, "%s", output->recorder->ErrorText());
        return nullptr;
    }
    return output;
}
