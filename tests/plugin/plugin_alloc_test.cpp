// run() allocates nothing: every allocation of the process is counted (tests/allocation_count.h,
// whose malloc and operator new the plugin's library calls too), and the count taken over run()
// alone, for every kind of event at several block sizes and host rates, is zero.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/allocation_count.h"
#include "tests/plugin/lv2_host.h"

namespace {

long counted = 0;

void CountedRun(HostedPlugin& plugin, uint64_t frames, uint32_t block, const std::vector<HostEvent>& events)
{
    plugin.onRun = [](bool starting) {
        if (starting)
            StartCountingAllocations();
        else
            counted += StopCountingAllocations();
    };
    plugin.Run(frames, block, events);
    plugin.onRun = nullptr;
}

}  // namespace

int main()
{
    // A check that the counter counts: an allocation while counting.
    StartCountingAllocations();
    void* volatile probe = std::malloc(16);
    int* volatile object = new int(1);
    const long seen = StopCountingAllocations();
    std::free(probe);
    delete object;
    if (seen != 2) {
        std::fprintf(stderr, "plugin_alloc_test: the counter saw %ld of 2 allocations\n", seen);
        return 1;
    }

    const std::vector<HostEvent> events = {
        {0, {0xB0, 64, 127}},  {0, {0x90, 60, 127}},  {1, {0x91, 64, 127}}, {2, {0x92, 40, 100}},
        {700, {0xC0, 5, 0}},   {800, {0xE0, 0, 0x70}}, {900, {0xB0, 74, 100}}, {1000, {0x90, 0x80, 0}},
        {1001, {}},            {1002, {0xF0, 1, 2, 3, 4, 0xF7}}, {1003, {0x90, 1}, "http://lv2plug.in/ns/ext/atom#Chunk"},
        {3000, {0x80, 60, 0}}, {5000, {0xB0, 64, 0}}, {6000, {0x90, 72, 127}}, {9000, {0xB0, 120, 0}},
        {9500, {0xB0, 123, 0}},
    };
    long runs = 0;
    for (uint32_t rate : {192000u, 48000u, 44100u}) {
        for (uint32_t block : {1u, 37u, 512u, 4096u}) {
            HostedPlugin plugin(rate);
            if (!plugin.ok()) {
                std::fprintf(stderr, "plugin_alloc_test: %s\n", plugin.error.c_str());
                return 1;
            }
            plugin.Activate();
            CountedRun(plugin, 12000, block, events);
            plugin.SetControl("wave", 5);
            plugin.SetControl("attack", 80);
            CountedRun(plugin, 12000, block, events);
            runs += 2 * ((12000 + block - 1) / block);
        }
    }
    std::printf("plugin_alloc_test: %ld allocations in %ld calls of run()\n", counted, runs);
    return counted == 0 ? 0 : 1;
}
