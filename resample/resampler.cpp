#include "resample/resampler.h"

#include <cstdio>
#include <cstring>

#include <soxr.h>

#include "app/synth_state.h"

namespace {

// libsoxr takes the engine's frames in pieces of this many, always whole: the work it does, the
// memory it asks for and when its output comes are then the same for every stream, whatever the
// host's blocks, and a warm-up finds them all. A piece waiting costs at most this many engine frames
// of latency.
constexpr std::size_t PieceFrames = 32;

// The warm-up puts in at least this many engine frames of silence.
constexpr std::size_t WarmFrames = SampleRate / 2;

// Room for libsoxr's output beyond what the frames of one push give: it hands on its output a block
// of its filter at a time (a few hundred frames with the DFT size below).
constexpr std::size_t SpareFrames = 4096;

// libsoxr's DFT sizes: 2^10 points, where the default lets the larger stages grow to 2^17 and hold
// back as much as 20 ms of sound at 48000 Hz.
constexpr unsigned DftSizeLog2 = 10;

std::size_t Gcd(std::size_t a, std::size_t b)
{
    while (b != 0) {
        const std::size_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The most host frames T whose EngineFrameAt(T) is below n (n >= 1): what a host takes once n engine
// frames are in. EngineFrameAt(T) < n is T * SampleRate + rate / 2 < n * rate.
uint64_t HostFramesBefore(uint64_t n, uint32_t rate)
{
    return (n * rate - rate / 2 - 1) / SampleRate;
}

}  // namespace

Resampler::~Resampler()
{
    if (state != nullptr)
        soxr_delete(state);
}

bool Resampler::Open(uint32_t hostRate, std::size_t mostFrames, char* why, std::size_t size)
{
    if (state != nullptr)
        soxr_delete(state);
    state = nullptr;
    latency = 0;
    start = end = 0;
    pieceFrames = 0;
    flushed = false;
    error = nullptr;
    if (hostRate == SampleRate) {
        ready.assign(2 * (mostFrames + 1), 0.0f);
        return true;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_LINEAR_PHASE, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = DftSizeLog2;
    runtime.log2_large_dft_size = DftSizeLog2;
    soxr_error_t failure = nullptr;
    state = soxr_create(SampleRate, hostRate, 2, &failure, &io, &quality, &runtime);
    if (state == nullptr) {
        std::snprintf(why, size, "cannot resample to %u Hz: %s", static_cast<unsigned>(hostRate),
                      failure != nullptr ? failure : "libsoxr refuses");
        return false;
    }
    piece.assign(2 * PieceFrames, 0);
    const std::size_t most = static_cast<std::size_t>(HostFramesBefore(mostFrames + PieceFrames + 1, hostRate)) + 1;
    ready.assign(2 * (SpareFrames + most), 0.0f);

    // The warm-up: silence, piece by piece, until libsoxr has asked for all the memory it ever will,
    // its output counted to find the latency. It ends where the engine's frames and the host's meet
    // exactly (warm * hostRate / SampleRate whole), so that the stream that follows is in step as
    // if it had started there.
    const std::size_t step = SampleRate / Gcd(SampleRate, hostRate);
    const std::size_t whole = step / Gcd(step, PieceFrames) * PieceFrames;
    const std::size_t warm = (WarmFrames + whole - 1) / whole * whole;
    uint64_t out = 0;  // host frames libsoxr has given
    uint64_t mostBehind = 0;  // the most libsoxr has been behind the host frames due
    for (std::size_t in = 0;; in += PieceFrames) {
        // Until the next piece goes in, the host may take the frames due before it.
        const uint64_t due = HostFramesBefore(in + PieceFrames, hostRate);
        if (due > out && due - out > mostBehind)
            mostBehind = due - out;
        if (in == warm)
            break;
        start = end = 0;
        if (!Feed(piece.data(), PieceFrames)) {
            std::snprintf(why, size, "cannot resample to %u Hz: %s", static_cast<unsigned>(hostRate), error);
            return false;
        }
        out += end;
    }
    latency = static_cast<std::size_t>(mostBehind);
    // libsoxr's host frame `zero` is the engine's frame 0 of the stream that follows, which starts
    // with `latency` frames ahead of it: the last of those are libsoxr's frames from `out` to `zero`,
    // still to come; the others are silence, ready now. (At `warm`, due is at least `zero`, so that
    // mostBehind >= zero - out.)
    const uint64_t zero = uint64_t{warm} * hostRate / SampleRate;
    start = 0;
    end = static_cast<std::size_t>(latency - (zero - out));
    std::memset(ready.data(), 0, end * 2 * sizeof(float));
    return true;
}

// Room at the end of what is ready, after moving what is ready to the front.
float* Resampler::Room(std::size_t* frames)
{
    if (start > 0) {
        std::memmove(ready.data(), ready.data() + 2 * start, (end - start) * 2 * sizeof(float));
        end -= start;
        start = 0;
    }
    *frames = ready.size() / 2 - end;
    return ready.data() + 2 * end;
}

// Hands count frames to libsoxr and takes all it gives.
bool Resampler::Feed(const int16_t* frames, std::size_t count)
{
    std::size_t given = 0;
    while (error == nullptr) {
        std::size_t room = 0;
        float* out = Room(&room);
        std::size_t taken = 0;
        std::size_t made = 0;
        error = soxr_process(state, frames + 2 * given, count - given, &taken, out, room, &made);
        given += taken;
        end += made;
        if (error == nullptr && given == count && made < room)
            return true;
        if (error == nullptr && taken == 0 && made == 0)
            error = "no room for the resampled frames";
    }
    return false;
}

void Resampler::Push(const int16_t* frames, std::size_t count)
{
    if (error != nullptr || flushed)
        return;
    if (state == nullptr) {
        std::size_t room = 0;
        float* out = Room(&room);
        if (count > room) {
            error = "no room for the frames";
            return;
        }
        for (std::size_t i = 0; i < 2 * count; ++i)
            out[i] = frames[i] * (1.0f / 32768);
        end += count;
        return;
    }
    while (count > 0) {
        std::size_t taken = PieceFrames - pieceFrames;
        if (taken > count)
            taken = count;
        std::memcpy(piece.data() + 2 * pieceFrames, frames, taken * 2 * sizeof(int16_t));
        pieceFrames += taken;
        frames += 2 * taken;
        count -= taken;
        if (pieceFrames == PieceFrames) {
            pieceFrames = 0;
            if (!Feed(piece.data(), PieceFrames))
                return;
        }
    }
}

void Resampler::Pull(float* left, float* right, std::size_t count)
{
    const std::size_t taken = count < Ready() ? count : Ready();
    const float* from = ready.data() + 2 * start;
    for (std::size_t i = 0; i < taken; ++i) {
        left[i] = from[2 * i];
        right[i] = from[2 * i + 1];
    }
    // Asked for more than is ready: silence rather than what the buffers held.
    for (std::size_t i = taken; i < count; ++i)
        left[i] = right[i] = 0.0f;
    start += taken;
}

std::size_t Resampler::Flush()
{
    if (state == nullptr || error != nullptr)
        return 0;
    const std::size_t before = Ready();
    if (!flushed) {
        flushed = true;
        if (pieceFrames > 0 && !Feed(piece.data(), pieceFrames))
            return 0;
        pieceFrames = 0;
    }
    std::size_t room = 0;
    float* out = Room(&room);
    std::size_t made = 0;
    error = soxr_process(state, nullptr, 0, nullptr, out, room, &made);
    end += made;
    return Ready() - before;
}
