/*
 * Computes each frame straight from the shared synth state: modulator sums, envelopes, voices,
 * gain, clipping, then one sample for both channels. The FM row runs before the AM row and both
 * before the voices, keys and slots ascending, because random waveforms draw from one generator
 * and another order would hand its values to other oscillators.
 */
#include "synth/reference_renderer.h"

#include "app/synth_state.h"
#include "synth/envelope.h"
#include "synth/oscillator.h"
#include "synth/renderer.h"

namespace {

double ModulatorRowSum(KeyboardRow row, int32_t octaveShift)
{
    double sum = 0.0;
    for (int n = LowestKey; n <= HighestKey; ++n) {
        if (synth.noteFlags[row][n] != 0)
            sum += ModulatorSample(row, n, static_cast<double>(int64_t{octaveShift} * 12 + n));
    }
    return sum;
}

}  // namespace

void RenderFramesReference(int16_t* buffer, int frames)
{
    for (int i = 0; i < frames; ++i) {
        // A depth of 0 still runs the row, since its phases and draws must advance.
        const double fmSum = synth.fmDepth * ModulatorRowSum(FrequencyModulation, synth.fmOctave);
        const double amSum = synth.amDepth * ModulatorRowSum(AmplitudeModulation, synth.amOctave);

        UpdateEnvelopes();

        double mix = 0.0;
        for (int v = 0; v < VoiceCount; ++v) {
            const Voice& voice = synth.voices[v];
            // An idle voice neither advances its phase nor draws.
            if (voice.stage == Idle)
                continue;
            // Octave and note are combined as integers, wide enough for any note a score can hold.
            const double pitch = static_cast<double>(int64_t{synth.voiceOctave} * 12 + voice.note) + fmSum;
            mix += VoiceSample(v, pitch, amSum) * voice.level;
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
