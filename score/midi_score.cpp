// A MIDI file made into score text: read, placed (midi_placement.cpp) and written (score_writer.cpp),
// with the summary of what the placement kept.
#include "score/midi_score.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/message_text.h"
#include "score/parser.h"

void FormatMidiSummary(const char* name, const MidiSummary& s, char* text, std::size_t size)
{
    std::snprintf(text, size,
                  "%s: %d notes on %d tracks; %d dropped (more than 16 at once); %d drum notes skipped; "
                  "%d out of range; %d cut at 600 s",
                  name, static_cast<int>(s.notes), static_cast<int>(s.tracks), static_cast<int>(s.dropped),
                  static_cast<int>(s.drums), static_cast<int>(s.outOfRange), static_cast<int>(s.cut));
}

bool ConvertMidiFile(const char* name, const uint8_t* data, std::size_t size, bool drums, MidiConversion* out)
{
    *out = MidiConversion{};
    if (size > MidiFileLimit) {
        out->refusal = TooLargeRefusal(name, MidiFileLimit, "a MIDI file");
        return false;
    }
    MidiFile file;
    MidiFileError error = {0, ""};
    // Room for the name, however long, and the longest message after it.
    std::vector<char> line(std::strlen(name) + 256);
    if (!ReadMidiFile(data, size, &file, &error)) {
        std::snprintf(line.data(), line.size(), "%s: byte %llu: %s", name, static_cast<unsigned long long>(error.offset),
                      error.message);
        out->refusal = line.data();
        return false;
    }
    PlaceMidiFile(file, drums, &out->score);
    WriteScoreText(out->score, &out->text);
    FormatMidiSummary(name, out->score.summary, line.data(), line.size());
    out->summary = line.data();
    // Counted as printed, with the final line break: what the score box would be given.
    const std::size_t printed = out->text.size() + 1;
    if (printed > ScoreTextSize - 1) {
        std::snprintf(line.data(), line.size(),
                      "%s: warning: the score is %llu characters long, more than the 32767 that the score box "
                      "holds",
                      name, static_cast<unsigned long long>(printed));
        out->warning = line.data();
    }
    return true;
}
