// Rendering speed as a multiple of real time (the x_realtime counter: frames rendered per second
// divided by 192000), one thread; three runs of at least a second per case (mean, median, spread).
#include <benchmark/benchmark.h>

#include "bench/render_cases.h"

namespace {

void RenderBenchmark(benchmark::State& state, RenderCase c)
{
    PrepareCase(c);
    static int16_t buffer[2 * CaseBufferFrames];
    for (auto _ : state) {
        RenderCaseBuffer(c, buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * CaseBufferFrames / CaseFrameRate,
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

BENCHMARK_MAIN();
