// Performs the timeline laid out by the parser, one step per sound buffer: track t drives voice t.
#include "score/sequencer.h"

#include <cstdio>

#include "app/synth_state.h"
#include "score/parser.h"

// Where a performed marker's "#m" goes: set by StartPlaybackHost (the window's status bar, the
// page's status line, dorvane-render's --markers) and cleared by StopPlaybackHost; called by
// SequencerStep alone. Null sends the markers nowhere.
void (*markerSink)(const char* text);

void BeginPlayback(SynthState& synth)
{
    synth.sequencerStep = 0;
    synth.sequencerRunning = 1;
    synth.soundActive = 1;
}

void StopPlayback(SynthState& synth)
{
    synth.sequencerRunning = 0;
    synth.sequencerStep = 0;
    for (Voice& voice : synth.voices) {
        if (voice.stage != Idle)
            ReleaseVoice(synth, voice);
    }
}

void SequencerStep(SynthState& synth)
{
    const int32_t s = synth.sequencerStep;
    if (s < 0 || s >= ScoreSteps) {
        synth.sequencerRunning = 0;
        synth.sequencerStep = 0;
        return;
    }

    for (int t = 0; t < ScoreTracks; ++t) {
        const int32_t v = ScoreGrid[s][t];
        if (v > 0)
            StartVoice(synth, synth.voices[t], v);
        else if (v < 0)
            ReleaseVoice(synth, synth.voices[t]);
    }

    const int32_t m = MarkerTable[s];
    if (m != 0 && markerSink != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "#%d", static_cast<int>(m));
        markerSink(text);
    }

    synth.sequencerStep = s + 1;
    // A length of 0 (nothing parsed yet) runs the whole timeline.
    if ((scoreLength > 0 && synth.sequencerStep >= scoreLength) || synth.sequencerStep >= ScoreSteps) {
        synth.sequencerRunning = 0;
        synth.sequencerStep = 0;
    }
}

void BeginPlayback()
{
    BeginPlayback(synth);
}

void StopPlayback()
{
    StopPlayback(synth);
}

void SequencerStep()
{
    SequencerStep(synth);
}
