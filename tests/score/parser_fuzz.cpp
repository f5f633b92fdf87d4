// Arbitrary bytes as a score: the parser accepts or refuses them without touching anything outside
// the timeline, and what it accepts plays to its end, one step at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/synth_state.h"
#include "score/parser.h"
#include "score/sequencer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t n = size < ScoreTextSize - 1 ? size : ScoreTextSize - 1;
    std::memcpy(scoreParser.scoreText, data, n);
    scoreParser.scoreText[n] = '\0';
    const size_t textLength = std::strlen(scoreParser.scoreText);

    ScoreError error = {-1, nullptr};
    ScoreWarnings warnings;
    const bool valid = ParseScoreText(&error, &warnings);
    // Every warning names what it is about: a "#" after a note (those in order), a note outside the
    // keyboards, a bracket left open, or the start of a score without a note.
    if (warnings.count < 0)
        std::abort();
    int32_t lastSharp = -1;
    for (int32_t i = 0; i < warnings.count && i < MaxScoreWarnings; ++i) {
        const int32_t at = warnings.list[i].index;
        if (warnings.list[i].message == nullptr || at < 0 || (at > 0 && static_cast<size_t>(at) >= textLength))
            std::abort();
        const char c = scoreParser.scoreText[at];
        if (c == '#') {
            if (at <= lastSharp)
                std::abort();
            lastSharp = at;
        } else if (std::strchr("cdefgab[{", c) == nullptr && at != 0) {
            std::abort();
        }
    }
    if (!valid) {
        if (error.index < 0 || static_cast<size_t>(error.index) >= textLength || error.message == nullptr ||
            std::strlen(error.message) == 0)
            std::abort();
        return 0;
    }
    if (scoreLength < 1 || scoreLength > ScoreSteps)
        std::abort();

    synth = SynthState{};
    BeginPlayback();
    int32_t steps = 0;
    while (synth.sequencerRunning != 0) {
        SequencerStep();
        synth.sampleClock = WrapAdd(synth.sampleClock, BufferFrames);
        ++steps;
    }
    if (steps != scoreLength)
        std::abort();
    return 0;
}
