// run() allocates nothing: every allocation of the process is counted (the program's own operator
// new and malloc replace the library's for the plugin too), and the count taken over run() alone,
// for every kind of event at several block sizes and host rates, is zero.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/plugin/lv2_host.h"

// These are glibc's own entry points. The replacements below call them rather than malloc or free,
// which here would lead straight back into the replacements.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void* p);

namespace {

// Atomic because allocations may come from more than one thread; relaxed order is enough for plain
// tallies.
std::atomic<long> allocations{0};
std::atomic<long long> bytes{0};
// The flags are per thread, so an allocation is tallied only on the thread that raised the flag.
thread_local bool counting = false;
thread_local bool weighing = false;  // the bytes of an instance's making

// Keeps two independent tallies: the number of requests while counting, the sum of the requested
// sizes while weighing. Frees are not subtracted from either.
void Count(size_t size = 0)
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (weighing)
        bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
}

}  // namespace

extern "C" void* malloc(size_t size)
{
    Count(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    Count(count * size);
    return __libc_calloc(count, size);
}

// Adds the whole new size, not the growth: a block taken from 16 to 32 bytes adds 32.
extern "C" void* realloc(void* p, size_t size)
{
    Count(size);
    return __libc_realloc(p, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    Count(size);
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    Count(size);
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** p, size_t alignment, size_t size)
{
    Count(size);
    *p = __libc_memalign(alignment, size);
    return *p != nullptr ? 0 : 12;  // ENOMEM
}

// Blocks from every allocator above come from glibc's heap, the aligned ones too, so one release
// function serves them all.
extern "C" void free(void* p)
{
    __libc_free(p);
}

// Goes to __libc_malloc directly, not through malloc above, so that one new is tallied once. A
// size of zero asks for one byte, since operator new must not return null.
void* operator new(size_t size)
{
    Count(size);
    if (void* p = __libc_malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Forwards without a Count of its own, or an array would be tallied twice.
void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    Count(size);
    return __libc_malloc(size != 0 ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    Count(size);
    if (void* p = __libc_memalign(static_cast<size_t>(alignment), size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

// The host's RunBlock calls run() alone; the counter is switched on around it.
void CountedRun(HostedPlugin& plugin, uint64_t frames, uint32_t block, const std::vector<HostEvent>& events,
                long* during)
{
    // The flag is up only between the two onRun calls, so what the host allocates around run(),
    // such as the returned output vector, is not counted.
    plugin.onRun = [](bool starting) { counting = starting; };
    const long before = allocations.load();
    plugin.Run(frames, block, events);
    *during += allocations.load() - before;
    plugin.onRun = nullptr;
}

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // A check that the counter counts: an allocation while counting.
    counting = true;
    void* probe = std::malloc(16);
    int* object = new int(1);
    counting = false;
    std::free(probe);
    delete object;
    // One malloc and one new must give exactly 2. Without this check, replacements that were not
    // in effect would also give zero and the test would pass for nothing.
    if (allocations.load() != 2) {
        std::fprintf(stderr, "plugin_alloc_test: the counter saw %ld of 2 allocations\n", allocations.load());
        return 1;
    }
    allocations = 0;

    // All frames are below 12000, so every event falls inside each counted run.
    const std::vector<HostEvent> events = {
        {0, {0xB0, 64, 127}},  {0, {0x90, 60, 127}},  {1, {0x91, 64, 127}}, {2, {0x92, 40, 100}},
        {700, {0xC0, 5, 0}},   {800, {0xE0, 0, 0x70}}, {900, {0xB0, 74, 100}}, {1000, {0x90, 0x80, 0}},
        {1001, {}},            {1002, {0xF0, 1, 2, 3, 4, 0xF7}}, {1003, {0x90, 1}, "http://lv2plug.in/ns/ext/atom#Chunk"},
        {3000, {0x80, 60, 0}}, {5000, {0xB0, 64, 0}}, {6000, {0x90, 72, 127}}, {9000, {0xB0, 120, 0}},
        {9500, {0xB0, 123, 0}},
    };
    long during = 0;
    long runs = 0;
    for (uint32_t rate : {192000u, 48000u, 44100u})
    for (uint32_t block : {1u, 37u, 512u, 4096u}) {
        // A first instance of the process also loads the world and the library.
        HostedPlugin first(rate);
        // Cleared after the first instance is made, so that only the second one's making is
        // weighed.
        bytes = 0;
        weighing = true;
        HostedPlugin plugin(rate);
        weighing = false;
        const long long made = bytes.load();
        if (!plugin.ok()) {
            std::fprintf(stderr, "plugin_alloc_test: %s\n", plugin.error.c_str());
            return 1;
        }
        bytes = 0;
        weighing = true;
        plugin.Activate();
        weighing = false;
        // The sizes are printed once for each rate, at the first block size.
        if (block == 1)
            std::printf("plugin_alloc_test: an instance at %u Hz: %lld bytes allocated by instantiate (the host's "
                        "own included), %lld by activate\n",
                        unsigned(rate), made, bytes.load());
        CountedRun(plugin, 12000, block, events, &during);
        // The ports change between the runs, outside the count, so the second run also covers
        // run() taking up new control values.
        plugin.SetControl("wave", 5);
        plugin.SetControl("attack", 80);
        CountedRun(plugin, 12000, block, events, &during);
        // Blocks rounded up, for two runs: at 37 frames, 12036 / 37 gives 325 calls each, 650
        // together.
        runs += 2 * ((12000 + block - 1) / block);
    }
    std::printf("plugin_alloc_test: %ld allocations in %ld calls of run()\n", during, runs);
    return during == 0 ? 0 : 1;
}
