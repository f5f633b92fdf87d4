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
    if (!ParseScoreText(&error)) {
        if (error.index < 0 || static_cast<size_t>(error.index) >= textLength || error.message == nullptr)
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
