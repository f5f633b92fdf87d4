// Windows side: the wave-out stream, three blocks of one buffer each kept queued, refilled through
// the playback host as the device hands each one back.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

#include "audio/buffer_cycle.h"

constexpr int AudioBufferCount = 3;
constexpr DWORD AudioBlockBytes = BufferBytes;  // one buffer of the cycle

extern HWAVEOUT audioDevice;
extern WAVEHDR audioBuffers[AudioBufferCount];

// Where the sound blocks come from: the process heap, zero-filled. A block it cannot supply
// (null) keeps its header out of the cycle. Blocks go back with HeapFree on the process heap.
extern void* (*soundBlockAllocator)(std::size_t bytes);
void* AllocateSoundBlock(std::size_t bytes);

// Installed by the window: what it does after a refill whose recording write failed, before the
// block is queued again. Null does nothing.
extern void (*afterRecordingFailed)();

void OpenAudio(HWND window);
void CloseAudio();
void OnBufferDone(WAVEHDR* header);
