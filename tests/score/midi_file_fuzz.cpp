// Arbitrary bytes as a MIDI file: the reader accepts or refuses them without reading outside them,
// and what it accepts lays out the same timeline directly and through its score text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "score/midi_file.h"
#include "score/midi_score.h"
#include "score/parser.h"

namespace {
int32_t directGrid[ScoreSteps][ScoreTracks];
int32_t directMarkers[ScoreSteps];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that AddressSanitizer sees any read past its end.
    std::vector<uint8_t> bytes(data, data + size);
    MidiFile file;
    MidiFileError error = {0, nullptr};
    if (!ReadMidiFile(bytes.data(), bytes.size(), &file, &error)) {
        if (error.offset > size || error.message == nullptr || std::strlen(error.message) == 0)
            std::abort();
        return 0;
    }
    for (const MidiEvent& e : file.events) {
        if (e.kind == MidiNote && (e.endTick < e.tick || e.endTick > file.lastTick || e.value > 127 || e.channel > 15))
            std::abort();
    }
    for (bool drums : {false, true}) {
        MidiScore score;
        PlaceMidiFile(file, drums, &score);
        FillScoreTimeline(score);
        const int32_t directLength = scoreLength;
        std::memcpy(directGrid, ScoreGrid, sizeof directGrid);
        std::memcpy(directMarkers, MarkerTable, sizeof directMarkers);
        std::string text;
        WriteScoreText(score, &text);
        if (text.size() >= ScoreTextSize)
            continue;
        ScoreError scoreError;
        if (!ParseScoreString(text.c_str(), &scoreError))
            std::abort();
        if (scoreLength != directLength || std::memcmp(directGrid, ScoreGrid, sizeof directGrid) != 0 ||
            std::memcmp(directMarkers, MarkerTable, sizeof directMarkers) != 0)
            std::abort();
    }
    return 0;
}
