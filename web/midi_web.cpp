// A MIDI file chosen or dropped on the page, made into score text by the page's own instance of
// the core, by the same conversion as dorvane-render --to-score.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "score/midi_score.h"

namespace {

// The page's module has a fixed memory; a file of 1 MB and all its events fit in it with room.
constexpr int32_t LargestMidiFile = 1 << 20;

std::vector<uint8_t> midiBytes;
char midiName[256];
MidiConversion conversion;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int32_t DorvaneLargestMidiFile()
{
    return LargestMidiFile;
}

// Room for the file's bytes, written there by the page; null for a file larger than the largest.
EMSCRIPTEN_KEEPALIVE uint8_t* DorvaneMidiBuffer(int32_t size)
{
    if (size < 0 || size > LargestMidiFile)
        return nullptr;
    midiBytes.assign(static_cast<std::size_t>(size) + 1, 0);  // never empty, so never null
    return midiBytes.data();
}

// The file's name as the summary line names it, UTF-8 and zero-terminated, written by the page.
EMSCRIPTEN_KEEPALIVE char* DorvaneMidiName()
{
    return midiName;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidiNameSize()
{
    return static_cast<int32_t>(sizeof midiName);
}

// Converts the first size bytes of the buffer, the percussion channel too when drums is 1: 1 with
// the score text, the summary and perhaps a warning; 0 for a malformed file, with the refusal as
// the summary.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidiConvert(int32_t size, int32_t drums)
{
    midiName[sizeof midiName - 1] = '\0';
    if (size < 0 || static_cast<std::size_t>(size) >= midiBytes.size())
        size = 0;
    const bool converted = ConvertMidiFile(midiName, midiBytes.data(), static_cast<std::size_t>(size), drums == 1, &conversion);
    std::vector<uint8_t>().swap(midiBytes);
    return converted ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneMidiText()
{
    return conversion.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneMidiSummary()
{
    return conversion.refusal.empty() ? conversion.summary.c_str() : conversion.refusal.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneMidiWarning()
{
    return conversion.warning.c_str();
}

}  // extern "C"
