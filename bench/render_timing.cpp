// The benchmark cases timed without Google Benchmark (which the Windows toolchain lacks): each
// case is rendered three times for at least the given seconds of wall time, and the median speed
// printed as a multiple of real time. Usage: dorvane-timing [--isa NAME] [SECONDS] [FILTER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/render_cases.h"

int main(int argc, char** argv)
{
    if (TakeHelpOption(argc, argv, "Usage: dorvane-timing [--isa NAME] [SECONDS] [FILTER]\n"))
        return 0;
    if (!TakeBuildOptions(argc, argv))
        return 2;
    const double minimum = argc > 1 ? std::atof(argv[1]) : 2.0;
    const char* filter = argc > 2 ? argv[2] : "";
    static int16_t buffer[2 * BufferFrames];
    std::printf("%-44s %12s %12s\n", "case", "ms/buffer", "x_realtime");
    for (const RenderCase& c : RenderCases()) {
        if (std::strstr(c.name.c_str(), filter) == nullptr)
            continue;
        double speeds[3];
        double milliseconds[3];
        for (int run = 0; run < 3; ++run) {
            PrepareCase(c);
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            long buffers = 0;
            double elapsed = 0.0;
            do {
                for (int i = 0; i < 8; ++i)
                    RenderCaseBuffer(c, buffer);
                buffers += 8;
                elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            } while (elapsed < minimum);
            speeds[run] = buffers * BufferFrames / double(SampleRate) / elapsed;
            milliseconds[run] = 1000.0 * elapsed / buffers;
        }
        std::sort(speeds, speeds + 3);
        std::sort(milliseconds, milliseconds + 3);
        std::printf("%-44s %12.3f %12.1f\n", c.name.c_str(), milliseconds[1], speeds[1]);
        std::fflush(stdout);
    }
    return 0;
}
