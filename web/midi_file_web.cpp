// A MIDI file chosen or dropped on the page, made into score text by the page's own instance of
// the core, by the same conversion as dorvane-render --to-score.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/message_text.h"
#include "score/midi_file.h"
#include "score/midi_score.h"

namespace {

// The most bytes of a file's name that the summary line shows.
constexpr std::size_t LongestMidiName = 255;

// A MIDI file opened on the page, its name, and what it became: the bytes and the name written by
// the page (DorvaneMidiBuffer, DorvaneMidiName), the conversion by DorvaneMidiConvert; read by the
// page through DorvaneMidiText, DorvaneMidiSummary and DorvaneMidiWarning.
std::vector<uint8_t> midiBytes;
std::vector<char> midiName(1, '\0');
MidiConversion conversion;

}  // namespace

extern "C" {

// The largest MIDI file read; the page hands over one byte more of a larger one, which the
// conversion refuses.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneLargestMidiFile()
{
    return static_cast<int32_t>(MidiFileLimit);
}

// Room for the file's bytes, written there by the page; null for more than one byte past the
// largest file.
EMSCRIPTEN_KEEPALIVE uint8_t* DorvaneMidiBuffer(int32_t size)
{
    if (size < 0 || static_cast<std::size_t>(size) > MidiFileLimit + 1)
        return nullptr;
    midiBytes.assign(static_cast<std::size_t>(size) + 1, 0);  // never empty, so never null
    return midiBytes.data();
}

// Room for the file's name, size bytes of UTF-8 and a terminating zero, written by the page; the
// summary line shows it shortened.
EMSCRIPTEN_KEEPALIVE char* DorvaneMidiName(int32_t size)
{
    midiName.assign(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
    return midiName.data();
}

// Converts the first size bytes of the buffer, the percussion channel too when drums is 1: 1 with
// the score text, the summary and perhaps a warning; 0 for a malformed file, with the refusal as
// the summary.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidiConvert(int32_t size, int32_t drums)
{
    midiName.back() = '\0';
    const std::string name = ShortenedText(midiName.data(), LongestMidiName);
    if (size < 0 || static_cast<std::size_t>(size) >= midiBytes.size())
        size = 0;
    const bool converted =
        ConvertMidiFile(name.c_str(), midiBytes.data(), static_cast<std::size_t>(size), drums == 1, &conversion);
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
