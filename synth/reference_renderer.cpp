/*
 * Renders each frame in a fixed order: FM row, AM row, envelopes, then the voices, whose mix is
 * amplified, clipped and written to both channels. Modulators and voices draw from one random
 * generator, so reordering these steps changes the samples of the random waveforms. The buffer
 * must hold 2 * frames values.
 */
#include "synth/reference_renderer.h"

#include "synth/engine.h"
#include "synth/envelope.h"
#include "synth/oscillator.h"
#include "synth/renderer.h"

namespace {

double ModulatorRowSum(Engine& engine, KeyboardRow row, int32_t octaveShift)
{
    const SynthState& synth = engine.synth;
    double sum = 0.0;
    for (int n = LowestKey; n <= HighestKey; ++n) {
        // A key whose flag is 0 keeps its phase where it stopped and takes no draw.
        if (synth.noteFlags[row][n] != 0)
            sum += ModulatorSample(engine, row, n, NotePitch(octaveShift, n));
    }
    return sum;
}

}  // namespace

void RenderFramesReference(Engine& engine, int16_t* buffer, int frames)
{
    SynthState& synth = engine.synth;
    for (int i = 0; i < frames; ++i) {
        // The row is summed even at depth 0, so its phases and draws go on. The sum is added to
        // pitch, in semitones: 12 raises a voice an octave.
        const double fmSum = synth.fmDepth * ModulatorRowSum(engine, FrequencyModulation, synth.fmOctave);
        const double amSum = synth.amDepth * ModulatorRowSum(engine, AmplitudeModulation, synth.amOctave);

        // Runs before the voice loop, which therefore reads the stages and levels already updated
        // for this frame.
        UpdateEnvelopes(synth);

        double mix = 0.0;
        for (int v = 0; v < VoiceCount; ++v) {
            const Voice& voice = synth.voices[v];
            if (voice.stage == Idle)
                continue;
            // The bend is 0.0 unless a MIDI pitch bend moved it, and the gain 1.0 but for a MIDI note.
            const double pitch = (NotePitch(synth.voiceOctave, voice.note) + synth.pitchBend) + fmSum;
            mix += VoiceSample(engine, v, pitch, amSum) * (synth.voiceGain[v] * voice.level);
        }

        mix = synth.overdriveGain * mix;
        if (mix < -synth.clipLevel)
            mix = -synth.clipLevel;
        if (mix > synth.clipLevel)
            mix = synth.clipLevel;

        const int16_t s = SampleFromMix(mix);
        buffer[2 * i] = s;
        buffer[2 * i + 1] = s;
        synth.sampleClock = WrapAdd(synth.sampleClock, 1);
    }
}

void RenderFramesReference(int16_t* buffer, int frames)
{
    RenderFramesReference(appEngine, buffer, frames);
}
