// The one resampling rule from the engine's frames to a host's rate, for the renderer's --rate and
// the plugin: libsoxr's streaming interface at high quality, linear phase, one thread. It takes the
// engine's 16-bit stereo frames at SampleRate and gives float frames at the host rate, each the
// engine's sample / 32768 resampled. Depends on libsoxr alone.
//
// The stream it gives starts with Latency() frames ahead of the engine's frame 0, silent but for the
// filter's ringing just before a sound that begins at once: a sound that begins at engine frame 0
// begins at host frame Latency(), and the first T host frames are ready once the first
// EngineFrameAt(T) engine frames have gone in, whatever the pieces they came in. So a host that
// puts in the engine frames of each block as it comes (EngineFrameAt(end) - EngineFrameAt(start))
// can always take the block's frames out at once. At SampleRate the frames go through unchanged, without delay.
//
// Everything is allocated and libsoxr warmed up by Open: Push and Pull never allocate, lock or block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Ready for hostRate, taking at most mostFrames engine frames between two Pulls that empty it.
    // False, with why filled in, when libsoxr cannot go to that rate.
    bool Open(uint32_t hostRate, std::size_t mostFrames, char* why, std::size_t size);

    // The host frames the stream starts with ahead of the engine's frame 0.
    std::size_t Latency() const { return latency; }

    // Puts in count engine frames, interleaved stereo.
    void Push(const int16_t* frames, std::size_t count);

    // Host frames ready to take.
    std::size_t Ready() const { return end - start; }

    // Takes count <= Ready() frames, one channel into each of left and right.
    void Pull(float* left, float* right, std::size_t count);

    // At the end of the stream: what the filter still holds, as much as there is room for; returns
    // the frames it made ready, 0 once all is out. Pull between calls. The stream then ends with
    // about as many host frames after Latency() as the engine frames put in give at the host rate.
    std::size_t Flush();

    // Null while all is well; otherwise libsoxr's reason, after which nothing more comes out.
    const char* ErrorText() const { return error; }

private:
    bool Feed(const int16_t* frames, std::size_t count);
    float* Room(std::size_t* frames);

    soxr* state = nullptr;  // null at SampleRate, where frames go through as they are
    std::size_t latency = 0;
    std::vector<int16_t> piece;  // engine frames kept until a whole piece can go to libsoxr
    std::size_t pieceFrames = 0;
    std::vector<float> ready;  // host frames, interleaved, from start to end
    std::size_t start = 0;
    std::size_t end = 0;
    bool flushed = false;
    const char* error = nullptr;
};
