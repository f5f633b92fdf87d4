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
    std::memcpy(scoreText, data, n);
    scoreText[n] = '\0';
    const size_t textLength = std::strlen(scoreText);

    ScoreError error = {-1, nullptr};
    ScoreWarnings warnings;
    const bool valid = ParseScoreText(&error, &warnings);
    // Every warning names a "#" of the text, in order.
    if (warnings.count < 0)
        std::abort();
    for (int32_t i = 0; i < warnings.count && i < MaxScoreWarnings; ++i) {
        const int32_t at = warnings.list[i].index;
        if (at < 0 || static_cast<size_t>(at) >= textLength || scoreText[at] != '#' ||
            warnings.list[i].message == nullptr || (i > 0 && at <= warnings.list[i - 1].index))
            std::abort();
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
