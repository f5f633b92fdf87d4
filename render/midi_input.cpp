/*
 * Turns a MIDI file into a score, then either fills the timeline for the render or prints the
 * score text. LoadMidi stores the summary only when the render goes on, so ShowMidiSummary prints
 * nothing until a file has been laid on the timeline.
 */
#include "render/midi_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/program.h"
#include "score/midi_score.h"

namespace {

// Written by LoadMidi; printed by ShowMidiSummary.
std::string loadedSummary;  // of the file the timeline holds

}  // namespace

int LoadMidi(const std::vector<uint8_t>& bytes, const char* name, const Options& options)
{
    MidiConversion conversion;
    if (!ConvertMidiFile(name, bytes.data(), bytes.size(), options.drums, &conversion)) {
        std::fprintf(stderr, "%s\n", conversion.refusal.c_str());
        return ExitInvalidScore;
    }
    if (!options.toScore) {
        FillScoreTimeline(conversion.score);
        loadedSummary = conversion.summary;
        return -1;
    }
    std::fwrite(conversion.text.data(), 1, conversion.text.size(), stdout);
    std::fputc('\n', stdout);
    if (!conversion.warning.empty())
        std::fprintf(stderr, "%s\n", conversion.warning.c_str());
    std::fprintf(stderr, "%s\n", conversion.summary.c_str());
    // The results of the writes above are not looked at one by one: this call decides, and errno
    // is read straight after it for the message.
    if (!StandardOutputWritten()) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", programName, std::strerror(errno));
        return ExitFile;
    }
    return ExitWritten;
}

void ShowMidiSummary()
{
    if (!loadedSummary.empty())
        std::fprintf(stderr, "%s\n", loadedSummary.c_str());
}
