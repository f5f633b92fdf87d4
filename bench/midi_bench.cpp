// A long multi-track MIDI file: reading it, placing it on the timeline, writing it as score text,
// and beside them the rendering of one second of it, which they should cost next to nothing
// against. The file: 16 tracks of 600 s at 120 per minute, eighth notes with running status,
// a tempo change every bar on the first track.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "score/midi_file.h"
#include "score/midi_score.h"
#include "score/sequencer.h"
#include "sound/sound.h"
#include "synth/random.h"

namespace {

// Appends value as a MIDI variable-length quantity: seven bits a byte, highest group first, the
// top bit set on all but the last. The groups come out lowest first, so they wait in bytes and are
// copied backwards: 240 gives 0x70, then 0x81, and is written 81 70. Zero still gives one byte.
void PutNumber(std::vector<uint8_t>& out, uint32_t value)
{
    // Five groups of seven bits hold any 32-bit value.
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

std::vector<uint8_t> LongFile()
{
    constexpr int Tracks = 16;
    constexpr uint32_t Quarter = 480;
    constexpr int Eighths = 600 * 4;  // 600 s at two eighths a second
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, Tracks, Quarter >> 8, Quarter & 0xFF};
    for (int t = 0; t < Tracks; ++t) {
        std::vector<uint8_t> track;
        for (int i = 0; i < Eighths; ++i) {
            // Keys stay within 36 to 95; as 7 and 60 share no factor, a track goes through all 60
            // before one repeats.
            const uint8_t key = static_cast<uint8_t>(36 + (i * 7 + t * 5) % 60);
            // Tempo in microseconds per quarter, about 500000: bytes 07 A0 20 are 499744, and the
            // middle byte steps by 256, so neighbouring bars differ.
            if (t == 0 && i % 8 == 0)
                track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, static_cast<uint8_t>(0xA0 + i % 3), 0x20});
            // t % 9 keeps to channels 0 to 8, clear of General MIDI's percussion channel 9; tracks
            // 9 to 15 share channels 0 to 6.
            if (i == 0) {
                track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | (t % 9)), key, 100});
            } else {
                track.insert(track.end(), {0x00, key, 100});
            }
            PutNumber(track, Quarter / 2);
            // A note-on at velocity 0 is a release, so no separate note-off status is needed.
            track.insert(track.end(), {key, 0});
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        // The chunk header carries the track's length, big-endian, so the track is built apart
        // first.
        const uint32_t size = static_cast<uint32_t>(track.size());
        file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

// Built on the first call; the benchmarks ask for it before their timed loops, so building it is
// not measured.
const std::vector<uint8_t>& TheFile()
{
    static const std::vector<uint8_t> file = LongFile();
    return file;
}

void MidiRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TheFile();
    MidiFile file;
    MidiFileError error;
    for (auto _ : state) {
        ReadMidiFile(bytes.data(), bytes.size(), &file, &error);
        benchmark::DoNotOptimize(file.events.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["events"] = static_cast<double>(file.events.size());
}

void MidiPlaceAndFill(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TheFile();
    MidiFile file;
    MidiFileError error;
    ReadMidiFile(bytes.data(), bytes.size(), &file, &error);
    MidiScore score;
    for (auto _ : state) {
        PlaceMidiFile(file, false, &score);
        FillScoreTimeline(score);
        // The timeline is not returned, so the compiler is made to treat all memory as read.
        benchmark::ClobberMemory();
    }
    state.counters["notes"] = score.summary.notes;
}

void MidiWriteText(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TheFile();
    MidiFile file;
    MidiFileError error;
    ReadMidiFile(bytes.data(), bytes.size(), &file, &error);
    MidiScore score;
    PlaceMidiFile(file, false, &score);
    std::string text;
    for (auto _ : state) {
        WriteScoreText(score, &text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["characters"] = static_cast<double>(text.size());
}

// One second of the file as dorvane-render plays it, for scale.
void RenderOneSecondOfIt(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TheFile();
    MidiConversion conversion;
    ConvertMidiFile("long.mid", bytes.data(), bytes.size(), false, &conversion);
    static int16_t block[BufferSamples];
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the same state and seed, so it renders the same first second. The
        // reset comes first, or it would wipe what the later calls set in synth.
        synth = SynthState{};
        ApplySound(DefaultSound());
        RandomSeed(1);
        FillScoreTimeline(conversion.score);
        BeginPlayback();
        state.ResumeTiming();
        for (int i = 0; i < BuffersPerSecond; ++i)
            RefillBuffer(block);
        benchmark::DoNotOptimize(block);
    }
}

BENCHMARK(MidiRead)->Unit(benchmark::kMillisecond);
BENCHMARK(MidiPlaceAndFill)->Unit(benchmark::kMillisecond);
BENCHMARK(MidiWriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderOneSecondOfIt)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
