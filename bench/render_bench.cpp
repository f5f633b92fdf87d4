// Rendering speed as a multiple of real time (the x_realtime counter: frames rendered per second
// divided by the sample rate), one thread; three runs of at least a second per case (mean, median,
// spread). With --isa NAME (--baseline for --isa baseline), that build of the block renderer.
#include <benchmark/benchmark.h>

#include "bench/render_cases.h"

namespace {

void RenderBenchmark(benchmark::State& state, RenderCase c)
{
    PrepareCase(c);
    static int16_t buffer[2 * BufferFrames];
    for (auto _ : state) {
        RenderCaseBuffer(c, buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BufferFrames / SampleRate,
                           benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (const RenderCase& c : RenderCases())
        benchmark::RegisterBenchmark(c.name.c_str(), RenderBenchmark, c)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    return true;
}();

}  // namespace

int main(int argc, char** argv)
{
    // --help: ours, then Google Benchmark's own, after which it exits.
    TakeHelpOption(argc, argv, "Usage: dorvane-bench [--isa NAME] [BENCHMARK OPTIONS]\n");
    if (!TakeBuildOptions(argc, argv))
        return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
