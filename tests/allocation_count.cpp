/*
 * Defines the malloc family and the global operator new and delete for the whole program, so that
 * calls to them arrive here first. A constructor looks up the next definitions with dlsym; until
 * it is done, requests are served from a static array, and afterwards they are counted, while
 * counting is on, and forwarded. The operators go through this malloc and free, so each new is
 * counted once. Releases are not counted.
 */
#include "tests/allocation_count.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include <dlfcn.h>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> counted{0};

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);
using PosixMemalign = int (*)(void**, std::size_t, std::size_t);
using AlignedAlloc = void* (*)(std::size_t, std::size_t);

Malloc nextMalloc;
Calloc nextCalloc;
Realloc nextRealloc;
Free nextFree;
PosixMemalign nextPosixMemalign;
AlignedAlloc nextAlignedAlloc;
AlignedAlloc nextMemalign;

// What is allocated before the functions are looked up (the sanitizer's start and the libraries'
// own initialisation allocate before this file's constructor runs, some from inside dlsym): from
// here, never freed.
alignas(64) char early[1 << 20];
std::size_t earlyUsed;

void* Early(std::size_t size)
{
    // Rounded up to the array's own alignment, so that the next block starts on a 64-byte boundary
    // too: 100 bytes take 128.
    size = (size + 63) / 64 * 64;
    if (earlyUsed + size > sizeof early)
        return nullptr;
    void* p = early + earlyUsed;
    earlyUsed += size;
    return p;
}

bool IsEarly(const void* p)
{
    return p >= static_cast<const void*>(early) && p < static_cast<const void*>(early + sizeof early);
}

// Once, before main and before the program's other constructors: after it, every function goes
// to the next definition.
__attribute__((constructor(101))) void Resolve()
{
    nextCalloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    nextRealloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    nextFree = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    nextPosixMemalign = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    nextAlignedAlloc = reinterpret_cast<AlignedAlloc>(dlsym(RTLD_NEXT, "aligned_alloc"));
    nextMemalign = reinterpret_cast<AlignedAlloc>(dlsym(RTLD_NEXT, "memalign"));
    // malloc comes last because Resolved tests this pointer alone: while dlsym allocates during
    // the lookups above, calls still go to the early array instead of through pointers not yet
    // set.
    nextMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
}

bool Resolved()
{
    return nextMalloc != nullptr;
}

void Count()
{
    // Relaxed order is enough for a tally, as no other data is published through it.
    if (counting.load(std::memory_order_relaxed))
        counted.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void StartCountingAllocations()
{
    // Cleared before the switch goes on, so that the reset cannot wipe out an allocation of the
    // new count.
    counted = 0;
    counting = true;
}

long StopCountingAllocations()
{
    counting = false;
    return counted;
}

extern "C" {

void* malloc(std::size_t size)
{
    if (!Resolved())
        return Early(size);
    // Counted before forwarding, so a request that then fails counts as well.
    Count();
    return nextMalloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    // Dividing keeps count * size from overflowing, and the test for 0 keeps the division from a
    // zero divisor.
    if (!Resolved())
        return count != 0 && size > sizeof early / count ? nullptr : Early(count * size);  // zero already
    Count();
    return nextCalloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    if (!Resolved() || IsEarly(p)) {
        // The next realloc does not know an early block, so a new one is taken through this
        // malloc, which also does the counting once the lookup is done.
        void* moved = malloc(size);
        if (moved != nullptr && p != nullptr) {
            const std::size_t held = static_cast<std::size_t>(early + sizeof early - static_cast<char*>(p));
            std::memcpy(moved, p, size < held ? size : held);
        }
        return moved;
    }
    // One call is one allocation, whether the block stays in place or moves.
    Count();
    return nextRealloc(p, size);
}

void free(void* p)
{
    // The next free did not hand out the early blocks, so they must not reach it.
    if (p == nullptr || IsEarly(p) || !Resolved())
        return;
    nextFree(p);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    // Early blocks meet any power of two up to 64; a larger alignment is refused as out of memory.
    if (!Resolved()) {
        *p = alignment <= 64 ? Early(size) : nullptr;
        return *p != nullptr ? 0 : 12;  // ENOMEM
    }
    Count();
    return nextPosixMemalign(p, alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    if (!Resolved())
        return alignment <= 64 ? Early(size) : nullptr;
    Count();
    return nextAlignedAlloc(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    if (!Resolved())
        return alignment <= 64 ? Early(size) : nullptr;
    Count();
    return nextMemalign(alignment, size);
}

}  // extern "C"

void* operator new(std::size_t size)
{
    // malloc may return null for 0 bytes, which would look like a failure here; operator new has
    // to give a real pointer even then.
    void* p = malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size != 0 ? size : 1);
}

void operator delete(void* p) noexcept
{
    free(p);
}

void operator delete[](void* p) noexcept
{
    free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    free(p);
}
