// What the renderer's outputs cost next to rendering, as multiples of real time (x_realtime: the
// sound's seconds handled per second), one thread: rendering one buffer of a busy case, resampling
// it to each lower rate, and encoding it in each format (the file in the temporary folder; below
// 192000 Hz the resampling included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/buffer_cycle.h"
#include "audio_output/audio_output.h"
#include "bench/render_cases.h"
#include "resample/resampler.h"

namespace {

int16_t music[BufferSamples];

void SetRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BufferFrames / SampleRate, benchmark::Counter::kIsRate);
}

// A buffer of a case that sounds, to feed the outputs.
const RenderCase& BusyCase()
{
    static const RenderCase c = [] {
        for (const RenderCase& each : RenderCases()) {
            if (!each.reference && each.modulators)
                return each;
        }
        return RenderCases().front();
    }();
    return c;
}

void Render(benchmark::State& state)
{
    PrepareCase(BusyCase());
    for (auto _ : state) {
        RenderCaseBuffer(BusyCase(), music);
        benchmark::DoNotOptimize(music);
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}

void Resample(benchmark::State& state)
{
    PrepareCase(BusyCase());
    RenderCaseBuffer(BusyCase(), music);
    Resampler resampler;
    char why[240];
    if (!resampler.Open(static_cast<uint32_t>(state.range(0)), BufferFrames, why, sizeof why)) {
        state.SkipWithError(why);
        return;
    }
    static float left[3 * BufferFrames], right[3 * BufferFrames];
    for (auto _ : state) {
        resampler.Push(music, BufferFrames);
        resampler.Pull(left, right, resampler.Ready());
        benchmark::DoNotOptimize(left);
    }
    SetRealTime(state);
}

void Encode(benchmark::State& state, const char* name, uint32_t rate)
{
    PrepareCase(BusyCase());
    RenderCaseBuffer(BusyCase(), music);
    const char* folder = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    const std::string path = std::string(folder) + "/dorvane-output-bench." + name;
    char why[240];
    std::string created;
    std::unique_ptr<AudioOutput> output =
        OpenFileOutput(*FindOutputFormat(name), path.c_str(), rate, -1, why, sizeof why, &created);
    if (output == nullptr) {
        state.SkipWithError(why);
        return;
    }
    for (auto _ : state)
        output->Write(music, BufferFrames);
    output->Finish();
    std::remove(path.c_str());
    SetRealTime(state);
}

const bool registered = [] {
    auto settle = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
    };
    settle(benchmark::RegisterBenchmark(("render/" + BusyCase().name).c_str(), Render));
    settle(benchmark::RegisterBenchmark("resample", Resample)->Arg(44100)->Arg(48000)->Arg(96000));
    const struct {
        const char* name;
        uint32_t rate;
    } files[] = {{"wav", 192000}, {"flac", 192000}, {"ogg", 192000}, {"flac", 48000},
                 {"ogg", 48000},  {"opus", 48000},  {"mp3", 48000}};
    for (const auto& f : files)
        settle(benchmark::RegisterBenchmark(("encode/" + std::string(f.name) + "/" + std::to_string(f.rate)).c_str(),
                                            Encode, f.name, f.rate));
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
