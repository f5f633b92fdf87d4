// Windows side: the wave-out device and its three blocks; each refill is the playback host's.
#include "audio/audio_out_win.h"

#include <cstring>

#include "app/synth_state.h"
#include "audio/playback_host.h"

// The wave-out device and its three blocks: written by OpenAudio and CloseAudio; read by
// OnBufferDone, which refills and queues a block again, and by the window's tests.
HWAVEOUT audioDevice = nullptr;
WAVEHDR audioBuffers[AudioBufferCount];

void* AllocateSoundBlock(std::size_t bytes)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

// Where OpenAudio takes its blocks: AllocateSoundBlock, set otherwise only by the window's tests.
void* (*soundBlockAllocator)(std::size_t bytes) = AllocateSoundBlock;

// Set by the window as it is created (app/main_window_win.cpp); called by OnBufferDone.
void (*afterRecordingFailed)() = nullptr;

namespace {

void ShowDeviceError(HWND window, MMRESULT result, const char* caption)
{
    char text[256] = {};
    waveOutGetErrorTextA(result, text, sizeof text);
    MessageBoxA(window, text, caption, MB_OK);
}

bool IsOurBuffer(const WAVEHDR* header)
{
    for (const WAVEHDR& buffer : audioBuffers) {
        if (header == &buffer)
            return true;
    }
    return false;
}

}  // namespace

void OpenAudio(HWND window)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = SampleRate;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = SampleRate * format.nBlockAlign;
    format.wBitsPerSample = 16;
    format.cbSize = 18;

    MMRESULT result = waveOutOpen(&audioDevice, WAVE_MAPPER, &format,
                                  reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) {
        audioDevice = nullptr;
        ShowDeviceError(window, result, "OpenError");
    }

    for (WAVEHDR& header : audioBuffers) {
        std::memset(&header, 0, sizeof header);
        header.lpData = static_cast<LPSTR>(soundBlockAllocator(AudioBlockBytes));
        if (header.lpData == nullptr)
            continue;  // no block, nothing to play from: this header stays out of the cycle
        header.dwBufferLength = AudioBlockBytes;
        result = waveOutPrepareHeader(audioDevice, &header, sizeof header);
        if (result != MMSYSERR_NOERROR)
            ShowDeviceError(window, result, "PrepareError");
    }

    for (WAVEHDR& header : audioBuffers) {
        if (header.lpData == nullptr)
            continue;
        header.dwUser = 0;
        header.dwBufferLength = AudioBlockBytes;
        waveOutWrite(audioDevice, &header, sizeof header);
    }
}

void CloseAudio()
{
    waveOutReset(audioDevice);
    for (WAVEHDR& header : audioBuffers) {
        waveOutUnprepareHeader(audioDevice, &header, sizeof header);
        if (header.lpData != nullptr) {
            HeapFree(GetProcessHeap(), 0, header.lpData);
            header.lpData = nullptr;
        }
    }
    waveOutClose(audioDevice);
    audioDevice = nullptr;
}

void OnBufferDone(WAVEHDR* header)
{
    if (audioDevice == nullptr)
        return;
    // Only the three blocks of the stream are refilled; a notice naming anything else is dropped.
    if (!IsOurBuffer(header) || header->lpData == nullptr)
        return;

    if (RefillPlayback(reinterpret_cast<int16_t*>(header->lpData)).recordingFailed && afterRecordingFailed != nullptr)
        afterRecordingFailed();

    header->dwBufferLength = AudioBlockBytes;
    waveOutWrite(audioDevice, header, sizeof *header);
}
