#include "synth/envelope.h"

#include "app/synth_state.h"

void UpdateEnvelopes()
{
    const int32_t c = synth.sampleClock;
    const double AL = synth.attackLevel;
    const int32_t AT = synth.attackTime;
    const int32_t DT = synth.decayTime;
    const double SL = synth.sustainLevel;
    const int32_t RT = synth.releaseTime;

    for (Voice& voice : synth.voices) {
        const int32_t remaining = ClockDistance(voice.stageEnd, c);
        const double r = remaining;
        const bool deadline = remaining <= 0;
        switch (voice.stage) {
        case Attack:
            if (AT == 0 || deadline) {
                voice.stage = Decay;
                voice.stageEnd = WrapAdd(c, DT);
                voice.level = AL;
            } else {
                voice.level = AL - (r * AL) / AT;
            }
            break;
        case Decay:
            if (DT == 0 || deadline) {
                voice.stage = Sustain;
                voice.level = SL;
            } else {
                voice.level = (AL - SL) * r / DT + SL;
            }
            break;
        case Sustain:
            voice.level = SL;
            break;
        case Release:
            if (RT == 0 || deadline) {
                voice.stage = Idle;
                voice.level = 0.0;
                synth.activeVoices = WrapAdd(synth.activeVoices, -1);
            } else {
                voice.level = r * SL / RT;
            }
            break;
        default:
            break;
        }
    }
}
