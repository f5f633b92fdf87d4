/*
 * Moves each voice one frame along its envelope, by a stage change at the deadline or a level
 * worked out from the frames left; sampleClock is read here, not advanced.
 */
#include "synth/envelope.h"

#include "app/synth_state.h"

void UpdateEnvelopes(SynthState& synth)
{
    const int32_t c = synth.sampleClock;
    const EnvelopeSettings e = CurrentEnvelope(synth);
    for (Voice& voice : synth.voices) {
        const int32_t remaining = ClockDistance(voice.stageEnd, c);
        const double r = remaining;
        switch (voice.stage) {
        case Attack:
        case Decay:
        case Release:
            // With attackTime 4 and attackLevel 1.0, an Attack voice with remaining 3 gets 1.0 - 3
            // * 1.0 / 4 = 0.25.
            if (StageEnds(voice.stage, remaining, e))
                EndStage(synth, voice, c, e);
            else if (voice.stage == Attack)
                voice.level = AttackLevel(r, e);
            else if (voice.stage == Decay)
                voice.level = DecayLevel(r, e);
            else
                voice.level = ReleaseLevel(r, e);
            break;
        // No deadline is tested here, so a changed sustainLevel reaches held voices at the next
        // update.
        case Sustain:
            voice.level = e.sustainLevel;
            break;
        default:
            break;
        }
    }
}

void UpdateEnvelopes()
{
    UpdateEnvelopes(synth);
}
