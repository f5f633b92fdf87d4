/*
 * Computes one sample at a time for the modulator and voice oscillators. The sample functions turn
 * a pitch into a frequency and pass references into the engine's arrays, so the step writes phase
 * and random-wave memory straight back. Oscillators of one engine share its random generator, so
 * the order of calls decides which draw each one gets.
 */
#include "synth/oscillator.h"

#include <cmath>

#include "synth/engine.h"
#include "synth/random.h"

double NoteFrequency(double pitch)
{
    // Pitch 57 gives 440 Hz, and 12 more doubles it: 69 gives 880.
    return 440.0 * std::pow(2.0, (pitch - 57.0) / 12.0);
}

double OscillatorStep(RandomGenerator& random, OscillatorRef osc, uint32_t waveform, double frequency,
                      const WaveShape& shape)
{
    if (IsSilentWaveform(waveform))
        return 0.0;
    // The phase moves before it is read and is not wrapped, since the random waveforms count
    // half-cycles from it.
    osc.phase += PhaseStep(frequency);
    const double phase = osc.phase;
    switch (waveform) {
    case Sine:
        return std::sin(TwoPi * phase);
    case Square:
        return std::fmod(phase, 1.0) < shape.squareDuty ? 1.0 : -1.0;
    case Sawtooth:
        return 2.0 * std::fmod(phase, 1.0) - 1.0;
    case Triangle: {
        const double u = std::fmod(phase, 1.0);
        const double p = shape.trianglePeak;
        // Testing u >= p first keeps both divisions off zero: a peak of 0 always lands here, a
        // peak of 1 never does.
        if (u >= p)
            return 1.0 - 2.0 * (u - p) / (1.0 - p);
        return 2.0 * u / p - 1.0;
    }
    default: {  // SampleAndHold, Noise
        // At phase 0.6 the count is 1: a nextStep of 1 draws and becomes 2, so later frames in
        // that half-cycle keep the value.
        if (DrawsAt(HalfCycleIndex(phase), osc.nextStep))
            TakeDraw(RandomWaveValue(RandomUnit(random)), osc.previousValue, osc.currentValue);
        if (waveform == SampleAndHold)
            return osc.currentValue;
        const double t = std::fmod(2.0 * phase, 1.0);
        return NoiseLine(t, osc.previousValue, osc.currentValue);
    }
    }
}

double ModulatorSample(Engine& engine, int row, int note, double pitch)
{
    SynthState& synth = engine.synth;
    OscillatorRef osc{synth.modulatorPhase[row][note], synth.modulatorNextStep[row][note],
                      synth.modulatorPrevious[row][note], synth.modulatorCurrent[row][note]};
    const WaveShape shape{synth.squareDuty, synth.trianglePeak};
    return OscillatorStep(engine.random, osc, synth.waveform[row], NoteFrequency(pitch), shape);
}

double VoiceSample(Engine& engine, int slot, double pitch, double amSum)
{
    SynthState& synth = engine.synth;
    OscillatorRef osc{synth.voicePhase[slot], synth.voiceNextStep[slot], synth.voicePrevious[slot],
                      synth.voiceCurrent[slot]};
    const WaveShape shape{synth.squareDuty, synth.trianglePeak};
    // An amSum of -1 mutes the voice, yet its oscillator still advances.
    return (1.0 + amSum) * OscillatorStep(engine.random, osc, synth.waveform[Play], NoteFrequency(pitch), shape);
}

double OscillatorStep(OscillatorRef osc, uint32_t waveform, double frequency, const WaveShape& shape)
{
    return OscillatorStep(appEngine.random, osc, waveform, frequency, shape);
}

double ModulatorSample(int row, int note, double pitch)
{
    return ModulatorSample(appEngine, row, note, pitch);
}

double VoiceSample(int slot, double pitch, double amSum)
{
    return VoiceSample(appEngine, slot, pitch, amSum);
}
