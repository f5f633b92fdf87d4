// Linear attack-decay-sustain-release envelopes of the 16 voices: the stage rows, written once
// for UpdateEnvelopes (one frame) and for the block renderer (runs of frames that share a stage).
#pragma once

#include <cstdint>

#include "app/synth_state.h"

// The envelope parameters, read afresh for every frame (nothing is latched but stageEnd).
struct EnvelopeSettings {
    double attackLevel;
    int32_t attackTime;
    int32_t decayTime;
    double sustainLevel;
    int32_t releaseTime;
};

inline EnvelopeSettings CurrentEnvelope(const SynthState& synth)
{
    return {synth.attackLevel, synth.attackTime, synth.decayTime, synth.sustainLevel, synth.releaseTime};
}

// Whether a voice in Attack, Decay or Release leaves its stage in the frame at which `remaining`
// frames are left before stageEnd: a stage of length 0 (tested first, so that no line divides by
// zero), or the deadline reached.
inline bool StageEnds(EnvelopeStage stage, int32_t remaining, const EnvelopeSettings& e)
{
    const int32_t length = stage == Attack ? e.attackTime : stage == Decay ? e.decayTime : e.releaseTime;
    return length == 0 || remaining <= 0;
}

// The stage change of a voice whose Attack, Decay or Release ends at clock c.
inline void EndStage(SynthState& synth, Voice& voice, int32_t c, const EnvelopeSettings& e)
{
    switch (voice.stage) {
    case Attack:
        voice.stage = Decay;
        voice.stageEnd = WrapAdd(c, e.decayTime);
        voice.level = e.attackLevel;
        break;
    case Decay:
        voice.stage = Sustain;
        voice.level = e.sustainLevel;
        break;
    default:  // Release
        voice.stage = Idle;
        voice.level = 0.0;
        synth.activeVoices = WrapAdd(synth.activeVoices, -1);
        break;
    }
}

// The level lines, r frames before the stage's end.
inline double AttackLevel(double r, const EnvelopeSettings& e)
{
    return e.attackLevel - (r * e.attackLevel) / e.attackTime;
}

inline double DecayLevel(double r, const EnvelopeSettings& e)
{
    return (e.attackLevel - e.sustainLevel) * r / e.decayTime + e.sustainLevel;
}

inline double ReleaseLevel(double r, const EnvelopeSettings& e)
{
    return r * e.sustainLevel / e.releaseTime;
}

// Advances every voice's envelope by one frame at the current sampleClock.
void UpdateEnvelopes(SynthState& synth);
void UpdateEnvelopes();  // on the app's record
