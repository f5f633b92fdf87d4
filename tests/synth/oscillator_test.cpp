/*
 * Checks oscillator output directly, by stepping a local set of oscillator values, and through
 * VoiceSample and ModulatorSample, which keep their phases in the arrays of synth. Phase counts
 * cycles and grows by frequency / 192000 a frame before the waveform is evaluated. Most results
 * are compared exactly, so an expected expression has to round the same way as the engine's. The
 * random waveform tests seed the shared generator and a std::mt19937 alike and draw from the
 * reference once for each draw expected of the engine; one draw too many or too few puts the two
 * out of step.
 */
#include <cmath>
#include <random>

#include "synth/oscillator.h"
#include "tests/synth/engine_fixture.h"

namespace {

// Holds what must survive from one call to the next. The step updates these members in place,
// which is why tests can read phase, nextStep and previousValue afterwards. With nextStep at 0,
// half-cycle 0 already counts as reached, so a random waveform draws on its first call.
struct Oscillator {
    double phase = 0.0;
    int32_t nextStep = 0;
    double previousValue = 0.0;
    double currentValue = 0.0;

    // One call at frequency f.
    double Step(uint32_t waveform, double f, WaveShape shape = {0.5, 0.5})
    {
        return OscillatorStep({phase, nextStep, previousValue, currentValue}, waveform, f, shape);
    }
};

// The value a draw from the generator gives a random waveform.
double DrawnValue(uint32_t draw)
{
    // Maps 0 to -1 and the largest draw to about +1. Multiplying by the reciprocal can differ from
    // a division in the last bit, and the callers compare exactly.
    return 2.0 * (draw * (1.0 / 4294967295.0)) - 1.0;
}

using OscillatorTest = EngineTest;

}  // namespace

TEST_F(OscillatorTest, SineOfTheFirstFrameAtConcertPitch)
{
    const double value = VoiceSample(0, 57.0, 0.0);
    // The first frame is already one step into the cycle, at phase 440 / 192000, so it is not
    // sin(0).
    EXPECT_EQ(value, std::sin(6.283185307179586 * (440.0 / 192000.0)));
    EXPECT_EQ(synth.voicePhase[0], 440.0 / 192000.0);
}

TEST_F(OscillatorTest, WaveformValuesAtChosenPhases)
{
    struct Case {
        uint32_t waveform;
        double duty, peak, phase, expected;
    };
    // Only the fraction of the phase matters to square, sawtooth and triangle: 2.75 on the
    // sawtooth gives 2 * 0.75 - 1 = 0.5. The sine row at 1000000.25 expects the unreduced
    // argument, because taking the fraction first would round differently.
    const Case cases[] = {
        // square: +1 up to the duty, -1 from it on, whole cycles ignored
        {Square, 0.5, 0.5, 0.0, 1.0},
        {Square, 0.5, 0.5, 0.4999, 1.0},
        {Square, 0.5, 0.5, 0.5, -1.0},
        {Square, 0.5, 0.5, 3.25, 1.0},
        {Square, 0.5, 0.5, 7.75, -1.0},
        {Square, 0.01, 0.5, 0.0099, 1.0},
        {Square, 0.01, 0.5, 0.01, -1.0},
        {Square, 0.99, 0.5, 0.98, 1.0},
        {Square, 0.99, 0.5, 0.99, -1.0},
        // sawtooth: -1 to +1 over the cycle
        {Sawtooth, 0.5, 0.5, 0.0, -1.0},
        {Sawtooth, 0.5, 0.5, 0.25, -0.5},
        {Sawtooth, 0.5, 0.5, 2.75, 0.5},
        // triangle: -1 at 0, +1 at the apex, back down toward -1
        {Triangle, 0.5, 0.5, 0.0, -1.0},
        {Triangle, 0.5, 0.5, 0.25, 0.0},
        {Triangle, 0.5, 0.5, 0.5, 1.0},
        {Triangle, 0.5, 0.5, 1.75, 0.0},
        {Triangle, 0.5, 0.01, 0.0, -1.0},
        {Triangle, 0.5, 0.01, 0.01, 1.0},
        {Triangle, 0.5, 0.01, 0.505, 1.0 - 2.0 * (0.505 - 0.01) / (1.0 - 0.01)},
        {Triangle, 0.5, 0.99, 0.99, 1.0},
        {Triangle, 0.5, 0.99, 0.495, 2.0 * 0.495 / 0.99 - 1.0},
        // sine on the whole accumulated phase
        {Sine, 0.5, 0.5, 0.25, 1.0},
        {Sine, 0.5, 0.5, 1000000.25, std::sin(6.283185307179586 * 1000000.25)},
        // a selector beyond the six waveforms is silence
        {6, 0.5, 0.5, 0.3, 0.0},
        {0xffffffffu, 0.5, 0.5, 0.3, 0.0},
    };
    for (const Case& c : cases) {
        Oscillator osc;
        osc.phase = c.phase;
        // Frequency 0 adds nothing to the phase, so the waveform is read at exactly the phase in
        // the table.
        EXPECT_EQ(osc.Step(c.waveform, 0.0, {c.duty, c.peak}), c.expected)
            << "waveform " << c.waveform << " duty " << c.duty << " peak " << c.peak << " phase " << c.phase;
        EXPECT_EQ(osc.phase, c.phase);
    }
}

TEST_F(OscillatorTest, UnknownWaveformLeavesTheOscillatorAlone)
{
    synth.waveform[Play] = 6;
    synth.voicePhase[3] = 0.125;
    synth.voiceNextStep[3] = 7;
    // Note 69 would normally move the phase by 880 / 192000; the nonzero starting values show that
    // neither an advance nor a reset takes place.
    EXPECT_EQ(VoiceSample(3, 69.0, 0.0), 0.0);
    EXPECT_EQ(synth.voicePhase[3], 0.125);
    EXPECT_EQ(synth.voiceNextStep[3], 7);
}

TEST_F(OscillatorTest, RandomWaveformsDrawOncePerHalfCycle)
{
    // 12000 Hz advances the phase by exactly 1/16 a frame: a half-cycle is 8 frames.
    for (uint32_t waveform : {SampleAndHold, Noise}) {
        RandomSeed(99u);
        std::mt19937 reference(99u);
        Oscillator osc;
        double previous = 0.0;
        double current = 0.0;
        for (int call = 1; call <= 40; ++call) {
            const double value = osc.Step(waveform, 12000.0);
            // Multiples of 1/16 are exact in binary, so this phase equals the accumulated one and
            // the boundaries fall exactly on calls 8, 16, 24, 32 and 40.
            const double phase = call / 16.0;
            if (call == 1 || call % 8 == 0) {  // a fresh oscillator draws at once, then at every half-cycle
                previous = current;
                current = DrawnValue(reference());
            }
            const double t = std::fmod(2.0 * phase, 1.0);
            // Noise glides from the previous draw to the current one. On call 8, t is 0 and the
            // value is the older draw, so the line stays continuous where a new target is drawn.
            const double expected = waveform == SampleAndHold ? current : (1.0 - t) * previous + t * current;
            ASSERT_EQ(value, expected) << "waveform " << waveform << " call " << call;
            ASSERT_EQ(osc.previousValue, previous);
            ASSERT_EQ(osc.nextStep, static_cast<int32_t>(std::floor(2.0 * phase)) + 1);
        }
        EXPECT_EQ(RandomNext(), reference()) << "no draw beyond one per half-cycle";
    }
}

TEST_F(OscillatorTest, RandomWaveformDrawsAtMostOncePerCall)
{
    // More than a whole cycle per frame: every call crosses several half-cycles and draws once.
    RandomSeed(7u);
    std::mt19937 reference(7u);
    Oscillator osc;
    for (int call = 0; call < 100; ++call) {
        // Each call adds 300000 / 192000 = 1.5625 cycles, or 3.125 half-cycles. The first call
        // lands in half-cycle 3 and sets nextStep to 4: it is taken from the phase, not counted up
        // by one per draw.
        const double value = osc.Step(SampleAndHold, 300000.0);
        ASSERT_EQ(value, DrawnValue(reference()));
        ASSERT_EQ(osc.nextStep, static_cast<int32_t>(std::floor(2.0 * osc.phase)) + 1);
    }
    EXPECT_EQ(RandomNext(), reference());
}

TEST_F(OscillatorTest, HalfCycleCountSaturatesAtVeryLargePhases)
{
    // Doubled, this is 2147483647.5, whose floor is the largest int32_t and still fits. The larger
    // inputs and NaN below have no int32_t value to convert to and must give the same maximum.
    EXPECT_EQ(HalfCycleIndex(1073741823.75), 2147483647);
    EXPECT_EQ(HalfCycleIndex(1e12), INT32_MAX);
    EXPECT_EQ(HalfCycleIndex(INFINITY), INT32_MAX);
    EXPECT_EQ(HalfCycleIndex(NAN), INT32_MAX);

    // Far beyond the count's range the waveform still draws once per call and stays in [-1, 1].
    RandomSeed(3u);
    std::mt19937 reference(3u);
    Oscillator osc;
    osc.phase = 1e12;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(osc.Step(SampleAndHold, 440.0), DrawnValue(reference()));
        // Adding 1 to the saturated index would overflow, so nextStep stays at the maximum. The
        // index then equals it on every call, which is why each call draws.
        EXPECT_EQ(osc.nextStep, INT32_MAX);
    }
    const double noise = osc.Step(Noise, 440.0);
    EXPECT_TRUE(noise >= -1.0 && noise <= 1.0);
}

TEST_F(OscillatorTest, AmplitudeFactorScalesTheVoice)
{
    synth.waveform[Play] = Sawtooth;
    const double amounts[] = {0.0, 1.0, -1.0, -2.0, 0.5};
    for (int slot = 0; slot < 5; ++slot)
        synth.voicePhase[slot] = 0.3;
    const double plain = VoiceSample(0, 60.0, 0.0);
    // The factor is 1 + amount: 0 leaves the sample as it is, -1 silences it, -2 inverts it and
    // 0.5 gives one and a half times the level.
    for (int slot = 1; slot < 5; ++slot)
        EXPECT_EQ(VoiceSample(slot, 60.0, amounts[slot]), (1.0 + amounts[slot]) * plain) << amounts[slot];
    EXPECT_EQ(VoiceSample(5, 60.0, -1.0), 0.0);
}

TEST_F(OscillatorTest, ModulatorsUseTheirRowsWaveformAndMemory)
{
    synth.waveform[FrequencyModulation] = Square;
    synth.waveform[AmplitudeModulation] = Sawtooth;
    EXPECT_EQ(ModulatorSample(FrequencyModulation, 40, 40.0), 1.0);
    EXPECT_EQ(synth.modulatorPhase[FrequencyModulation][40], NoteFrequency(40.0) / 192000.0);
    // Phase is kept per row and per slot, so running slot 40 of one row must not move slot 40 of
    // the other.
    EXPECT_EQ(synth.modulatorPhase[AmplitudeModulation][40], 0.0);

    const double value = ModulatorSample(AmplitudeModulation, 40, 52.0);
    EXPECT_EQ(synth.modulatorPhase[AmplitudeModulation][40], NoteFrequency(52.0) / 192000.0);
    EXPECT_EQ(value, 2.0 * (NoteFrequency(52.0) / 192000.0) - 1.0);
    EXPECT_EQ(synth.voicePhase[0], 0.0);
}

// Twelve notes double the frequency, counted from 440 Hz at note 57. Note 9 lies four octaves
// lower, giving 440 / 16 = 27.5. Whole octaves are compared exactly, other notes within a
// tolerance because their ratios are irrational.
TEST_F(OscillatorTest, NoteFrequencyFollowsEqualTemperament)
{
    EXPECT_EQ(NoteFrequency(57.0), 440.0);
    EXPECT_EQ(NoteFrequency(69.0), 880.0);
    EXPECT_EQ(NoteFrequency(9.0), 27.5);
    EXPECT_NEAR(NoteFrequency(36.0), 130.8128, 1e-4);
    EXPECT_NEAR(NoteFrequency(96.0), 4186.009, 1e-3);
}
