#include "audio_output/sndfile_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/first_failure.h"
#include "record/wave_io.h"

namespace {

constexpr const char* WriteFailed = "cannot write the file";

int SndfileFormat(OutputCodec codec)
{
    switch (codec) {
    case CodecFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case CodecVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case CodecOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case CodecMp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case CodecWave: break;
    }
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

SF_INFO InfoOf(const OutputFormat& format, uint32_t rate)
{
    SF_INFO info = {};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SndfileFormat(format.codec);
    return info;
}

// The encoder's settings for --quality, before the first write.
bool SetQuality(SNDFILE* file, const OutputFormat& format, int quality)
{
    if (!format.lossy)
        return true;
    if (quality < 0)
        quality = format.defaultQuality;
    if (format.codec == CodecMp3) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        // libsndfile spreads its compression level over 32 to 320 kbit/s; LAME takes the nearest
        // bitrate of the scale, which the level below lands on.
        double level = 1.0 - (Mp3Kilobits(quality) - 32) / 288.0;
        // Setting the bitrate mode answers 0 when it worked: its errors are read from sf_error.
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        return sf_error(file) == SF_ERR_NO_ERROR &&
               sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
    }
    double vbr = quality / double{HighestQuality};
    return sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &vbr, sizeof vbr) == SF_TRUE;
}

class SndfileOutput : public AudioOutput {
public:
    ~SndfileOutput() override { Finish(); }

    void Write(const int16_t* frames, int count) override
    {
        if (file == nullptr || failure.Text() != nullptr || count <= 0)
            return;
        // The int calls: libsndfile's short ones garble stereo MP3. A 16-bit value in the top half
        // of an int is converted back exactly for FLAC.
        wide.resize(static_cast<std::size_t>(count) * 2);
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(frames[i])) << 16);
        errno = 0;
        if (sf_writef_int(file, wide.data(), count) != count || sf_error(file) != SF_ERR_NO_ERROR) {
            Fail(errno);
            return;
        }
        struct stat info;
        if (fstat(fd, &info) == 0)
            wholeBytes = info.st_size;
        anyWhole = true;
    }

    bool Finish() override
    {
        if (file == nullptr)
            return failure.Text() == nullptr;
        if (failed) {
            // The file keeps what was written whole before the failure; what the encoder still
            // holds and would write on closing goes nowhere.
            (void)ftruncate(fd, wholeBytes);
            const int nowhere = open("/dev/null", O_WRONLY);
            if (nowhere >= 0) {
                dup2(nowhere, fd);
                close(nowhere);
            }
            sf_close(file);
            close(fd);
            if (!anyWhole)
                RemoveOrdinaryFile(path.c_str());
        } else {
            errno = 0;
            const int closed = sf_close(file);
            const int why = errno;
            if (close(fd) != 0 || closed != 0)
                failure.Stop(WriteFailed,
                             closed != 0 ? sf_error_number(closed) : std::strerror(why != 0 ? why : EIO));
        }
        file = nullptr;
        return failure.Text() == nullptr;
    }

    const char* ErrorText() const override { return failure.Text(); }

    void Fail(int why)
    {
        failed = true;
        const char* text = sf_strerror(file);
        failure.Stop(WriteFailed, why != 0 ? std::strerror(why) : text);
    }

    SNDFILE* file = nullptr;
    int fd = -1;
    std::string path;
    std::vector<int> wide;
    off_t wholeBytes = 0;   // the file's size after the last write that went through
    bool anyWhole = false;  // a write went through
    bool failed = false;
    FirstFailure failure;
};

}  // namespace

bool SndfileWrites(const OutputFormat& format, uint32_t rate)
{
    SF_INFO info = InfoOf(format, rate);
    return sf_format_check(&info) == SF_TRUE;
}

std::unique_ptr<AudioOutput> OpenSndfileOutput(const OutputFormat& format, const char* path, uint32_t rate,
                                               int quality, char* why, std::size_t size, std::string* name)
{
    SF_INFO info = InfoOf(format, rate);
    if (sf_format_check(&info) != SF_TRUE) {
        std::snprintf(why, size, "the libsndfile of this machine cannot write %s at %u Hz", format.title,
                      static_cast<unsigned>(rate));
        return nullptr;
    }
    std::unique_ptr<SndfileOutput> output(new SndfileOutput);
    errno = 0;
    if (path == nullptr) {
        char created[64];
        output->fd = CreateTimedFile(created, sizeof created, format.name);
        output->path = created;
    } else {
        output->fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
        output->path = path;
    }
    *name = output->path;
    if (output->fd < 0) {
        std::snprintf(why, size, "cannot create the file: %s", std::strerror(errno));
        return nullptr;
    }
    output->file = sf_open_fd(output->fd, SFM_WRITE, &info, SF_FALSE);
    if (output->file == nullptr || !SetQuality(output->file, format, quality)) {
        std::snprintf(why, size, "cannot write %s at %u Hz: %s", format.title, static_cast<unsigned>(rate),
                      sf_strerror(output->file));
        if (output->file != nullptr)
            sf_close(output->file);
        output->file = nullptr;
        close(output->fd);
        // A failed open leaves the file empty: nothing to keep.
        RemoveOrdinaryFile(output->path.c_str());
        return nullptr;
    }
    return output;
}
