// The six waveforms of the modulator and voice oscillators.
#pragma once

#include <cstdint>

struct WaveShape {
    double squareDuty;
    double trianglePeak;
};

// One oscillator's memory, as four references into the parallel arrays of the state record.
struct OscillatorRef {
    double& phase;
    int32_t& nextStep;
    double& previousValue;
    double& currentValue;
};

// 440 * 2^((pitch - 57) / 12), evaluated as written.
double NoteFrequency(double pitch);

// Advances the oscillator by one frame at frequency f and returns its waveform value.
double OscillatorStep(OscillatorRef osc, uint32_t waveform, double frequency, const WaveShape& shape);

// The half-cycle count floor(2 * phase) as a 32-bit integer, saturated at its ends.
int32_t HalfCycleIndex(double phase);

double ModulatorSample(int row, int note, double pitch);
double VoiceSample(int slot, double pitch, double amSum);
