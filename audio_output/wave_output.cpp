#include "audio_output/wave_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "record/wave_io.h"

namespace {

class WaveOutput : public AudioOutput {
public:
    explicit WaveOutput(WaveIo* file) : recorder(file), piece(file->BytesPerSecond() / sizeof(int16_t)) {}
    ~WaveOutput() override { WritePiece(); }

    // The first frames go to the file as they come, so that its header soon carries the format; after
    // them the sound goes in pieces of one second, each one write followed by the header's update: a
    // file cut short at any moment still opens with all but its last second.
    void Write(const int16_t* frames, int count) override
    {
        if (count <= 0 || recorder->ErrorText() != nullptr)
            return;
        if (recorder->DataBytes() == 0 && filled == 0) {
            recorder->WriteSamples(frames, count * 2);
            return;
        }
        std::size_t values = static_cast<std::size_t>(count) * 2;
        while (values > 0) {
            const std::size_t taken = std::min(values, piece.size() - filled);
            std::memcpy(piece.data() + filled, frames, taken * sizeof(int16_t));
            filled += taken;
            frames += taken;
            values -= taken;
            if (filled == piece.size())
                WritePiece();
        }
    }

    // A file that could not be written whole is removed, as the record box's would be.
    bool Finish() override
    {
        if (finished)
            return ok;
        finished = true;
        WritePiece();
        ok = recorder->Finalise();
        if (!ok && !recorder->Streaming())
            RemoveOrdinaryFile(recorder->Path());
        return ok;
    }

    const char* ErrorText() const override { return recorder->ErrorText(); }

    void WritePiece()
    {
        if (filled > 0)
            recorder->WriteSamples(piece.data(), static_cast<int>(filled));
        filled = 0;
    }

    std::unique_ptr<WaveIo> recorder;
    std::vector<int16_t> piece;  // a second of sound at the file's rate
    std::size_t filled = 0;      // values of it taken
    bool finished = false;
    bool ok = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenWaveOutput(const char* path, uint32_t rate, char* why, std::size_t size,
                                            std::string* name)
{
    WaveIo* file = path != nullptr ? new WaveIo(path) : new WaveIo();
    file->sampleRate = rate;
    std::unique_ptr<WaveOutput> output(new WaveOutput(file));
    *name = path != nullptr ? path : output->recorder->Path();
    if (output->recorder->stream == nullptr) {
        std::snprintf(why, size, "%s", output->recorder->ErrorText());
        return nullptr;
    }
    return output;
}

std::unique_ptr<AudioOutput> OpenStreamWaveOutput(uint32_t rate, uint32_t dataBytes, char* why, std::size_t size,
                                                  std::string* name)
{
    SetBinaryMode(stdout);
    std::unique_ptr<WaveOutput> output(new WaveOutput(new WaveIo(stdout, rate, dataBytes)));
    *name = output->recorder->Path();
    if (output->recorder->stream == nullptr) {
        std::snprintf(why, size, "%s", output->recorder->ErrorText());
        return nullptr;
    }
    return output;
}
