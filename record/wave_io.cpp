// The recorder's file: a 44-byte PCM header written at creation with the members of that moment,
// the blocks appended as they come with the header brought up to date once a second of sound,
// and the true sizes and format written at the end.
#include "record/wave_io.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "platform/platform.h"

namespace {

constexpr uint32_t HeaderBytes = 44;

void Put16(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void Put32(unsigned char* at, uint32_t value)
{
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

bool WriteAt(std::FILE* file, long offset, const unsigned char* bytes, std::size_t count)
{
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, count, file) == count;
}

}  // namespace

int CreateTimedFile(char* path, std::size_t size, const char* extension)
{
    const long long seconds = static_cast<long long>(std::time(nullptr));
    // Two files begun in the same second, or a name already taken, get the next free name.
    for (int n = 1; n <= 9999; ++n) {
        if (n == 1)
            std::snprintf(path, size, "%lld.%s", seconds, extension);
        else
            std::snprintf(path, size, "%lld-%d.%s", seconds, n, extension);
        const int fd = CreateNewFile(path);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

WaveIo::WaveIo()
{
    errno = 0;
    const int fd = CreateTimedFile(path, sizeof path, "wav");
    if (fd < 0) {
        Stop("cannot create the file", errno);
        return;
    }
    stream = StreamOfDescriptor(fd);
    Create();
}

void RemoveOrdinaryFile(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path);
}

WaveIo::WaveIo(const char* name)
{
    if (std::strlen(name) >= sizeof path) {
        Stop("cannot create the file", ENAMETOOLONG);
        return;
    }
    std::snprintf(path, sizeof path, "%s", name);
    errno = 0;
    stream = std::fopen(path, "w+b");
    Create();
}

WaveIo::WaveIo(std::FILE* output, uint32_t rate, uint32_t expectedDataBytes)
{
    std::snprintf(path, sizeof path, "%s", "standard output");
    sampleRate = rate;
    streaming = true;
    dataLimit = expectedDataBytes < MaxDataBytes ? expectedDataBytes : MaxDataBytes;
    unsigned char header[HeaderBytes];
    FormatHeaderFor(header, dataLimit);
    errno = 0;
    if (std::fwrite(header, 1, HeaderBytes, output) != HeaderBytes || std::fflush(output) != 0) {
        Stop("cannot write", errno);
        return;
    }
    stream = output;
}

bool WaveIo::Create()
{
    if (stream == nullptr) {
        const int why = errno;
        Stop("cannot create the file", why);
        errno = why;
        return false;
    }
    // Every block goes straight to the file, so a failed write leaves nothing waiting in a buffer.
    std::setvbuf(stream, nullptr, _IONBF, 0);

    unsigned char header[HeaderBytes];
    FormatHeader(header);
    errno = 0;
    if (std::fwrite(header, 1, HeaderBytes, stream) != HeaderBytes) {
        const int why = errno;
        std::fclose(stream);
        stream = nullptr;
        // The file is ours, new or emptied: leave no broken header behind.
        RemoveOrdinaryFile(path);
        Stop("cannot write the file", why);
        errno = why;
        return false;
    }
    return true;
}

void WaveIo::Stop(const char* why, int errorNumber)
{
    failure.Stop(why, errorNumber != 0 ? std::strerror(errorNumber) : nullptr);
}

WaveIo::~WaveIo()
{
    Finalise();
}

void WaveIo::WriteSamples(const int16_t* data, int count)
{
    if (stream == nullptr || failure.Text() != nullptr || count <= 0)
        return;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * 2;
    if (dataBytes + bytes > dataLimit) {
        Stop("the file reached the 4 GiB size limit of the WAV format; recording stopped", 0);
        return;
    }
    errno = 0;
    if (std::fwrite(data, 2, static_cast<std::size_t>(count), stream) != static_cast<std::size_t>(count)) {
        failed = true;
        Stop("cannot write the file", errno);
        return;
    }
    dataBytes += static_cast<uint32_t>(bytes);
    if (streaming)
        return;

    // Once the first block and then every second of sound: a file cut short at any moment (the
    // program killed, the machine stopped) still opens with all but its last second.
    if (headerDataBytes == 0 || dataBytes - headerDataBytes >= BytesPerSecond()) {
        errno = 0;
        unsigned char header[HeaderBytes];
        FormatHeader(header);
        if (!WriteAt(stream, 0, header, HeaderBytes) || std::fseek(stream, 0, SEEK_END) != 0 ||
            std::fflush(stream) != 0) {
            failed = true;
            Stop("cannot write the file", errno);
            return;
        }
        headerDataBytes = dataBytes;
    }
}

bool WaveIo::Finalise()
{
    if (stream == nullptr)
        return false;
    if (streaming) {
        errno = 0;
        const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
        const int why = errno;
        stream = nullptr;
        if (!flushed) {
            failed = true;
            Stop("cannot write", why != 0 ? why : EIO);
        }
        return flushed && failure.Text() == nullptr;
    }
    // Cut back to what the header says, so that the file holds no more.
    if (failed)
        (void)TruncateFile(stream, uint64_t{HeaderBytes} + dataBytes);

    unsigned char header[HeaderBytes];
    FormatHeader(header);
    errno = 0;
    bool written = WriteAt(stream, 0, header, HeaderBytes);
    int why = errno;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        why = errno;
    }
    stream = nullptr;
    if (!written)
        Stop("cannot finish the file", why);
    return written && failure.Text() == nullptr;
}

uint64_t WaveIo::BytesPerSecond() const
{
    const uint64_t bytes = uint64_t{channels} * bytesPerSample * sampleRate;
    return bytes > 0 ? bytes : 1;
}

// The 44-byte header for the sample data written so far, with the format of the members.
void WaveIo::FormatHeader(unsigned char* header) const
{
    FormatHeaderFor(header, dataBytes);
}

// The same for sizeOfData bytes of sample data.
void WaveIo::FormatHeaderFor(unsigned char* header, uint32_t sizeOfData) const
{
    std::memcpy(header + 0, "RIFF", 4);
    Put32(header + 4, HeaderBytes - 8 + sizeOfData);  // dataLimit keeps this within 32 bits
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, channels);
    Put32(header + 24, sampleRate);
    Put32(header + 28, uint32_t{channels} * bytesPerSample * sampleRate);
    Put16(header + 32, uint32_t{channels} * bytesPerSample);
    Put16(header + 34, uint32_t{bytesPerSample} * 8);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, sizeOfData);
}

const char* WaveIo::ErrorText() const
{
    return failure.Text();
}
