// A sound by name: the default sound is exactly a freshly started synthesizer, and a sound applied
// sets the state as the panel's trackbars and lists do.
#include <gtest/gtest.h>

#include <cstring>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "sound/sound.h"

namespace {

// Static, so that its padding is zero as the global record's is; copied byte for byte.
const SynthState fresh;

// The whole record is compared as bytes, so a stray bit in a field or in padding fails the test,
// even a -0.0 where fresh holds 0.0.
TEST(Sound, DefaultIsAFreshSynthesizerBitForBit)
{
    // Copied with memcpy because plain assignment need not carry the padding over, and memcmp
    // below reads it.
    std::memcpy(&synth, &fresh, sizeof synth);
    synth.noteFlags[FrequencyModulation][57] = 1;  // cleared: the default sound has no keys on
    ApplySound(DefaultSound());
    EXPECT_EQ(std::memcmp(&synth, &fresh, sizeof synth), 0);
}

TEST(Sound, NamesRangesAndDefaultsFollowTheTrackbars)
{
    struct Case {
        const char* name;
        int32_t minimum, maximum, value;
    };
    // Limits and defaults are in signed units, not thumb positions: octave runs from -7 to 7
    // around 0.
    const Case cases[] = {
        {"overdrive", 0, 1000, 500}, {"octave", -7, 7, 0},    {"fm-octave", -7, 7, 0},
        {"am-octave", -14, 14, 0},   {"fm-depth", 0, 2400, 0}, {"sustain", 0, 100, 40},
    };
    for (const Case& c : cases) {
        const int32_t k = FindNamedTrackbar(c.name);
        // The index also selects the entry in Sound::position. The assertion stops the test before
        // a -1 could index namedTrackbars.
        ASSERT_GE(k, 0) << c.name;
        EXPECT_EQ(NamedTrackbarMinimum(namedTrackbars[k]), c.minimum) << c.name;
        EXPECT_EQ(NamedTrackbarMaximum(namedTrackbars[k]), c.maximum) << c.name;
        EXPECT_EQ(NamedTrackbarDefault(namedTrackbars[k]), c.value) << c.name;
    }
    // Names must match in full: "sustain" is known, but a longer name starting with it gives -1.
    EXPECT_EQ(FindNamedTrackbar("sustain-level"), -1);
    EXPECT_EQ(FindWaveform("sample-and-hold"), SampleAndHold);
    EXPECT_EQ(FindWaveform("Sine"), -1);
}

TEST(Sound, AppliedAsThePanelSetsIt)
{
    synth = SynthState{};
    Sound sound = DefaultSound();
    sound.waveform[AmplitudeModulation] = Noise;
    // Positions count from the trackbar's own origin, so two steps below OctaveCentre become a
    // voiceOctave of -2.
    sound.position[FindNamedTrackbar("octave")] = OctaveCentre - 2;
    sound.position[FindNamedTrackbar("duty")] = 25;
    sound.keys[FrequencyModulation][64] = true;
    ApplySound(sound);
    EXPECT_EQ(synth.waveform[AmplitudeModulation], static_cast<uint32_t>(Noise));
    EXPECT_EQ(synth.voiceOctave, -2);
    // Position 25 is 25 hundredths; 0.25 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(synth.squareDuty, 0.25);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][64], 1);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][57], 0);
}

TEST(Sound, GivenFieldsOverrideABaseSound)
{
    Sound base = DefaultSound();
    base.waveform[Play] = Square;
    base.waveform[FrequencyModulation] = Noise;
    base.position[FindNamedTrackbar("duty")] = 25;
    base.position[FindNamedTrackbar("release")] = 70;
    base.keys[FrequencyModulation][57] = true;
    base.keys[AmplitudeModulation][40] = true;

    // Fields not flagged below keep their defaults here, and these must not leak into base.
    Sound given = DefaultSound();
    given.waveform[Play] = Triangle;
    given.position[FindNamedTrackbar("duty")] = 60;
    given.keys[FrequencyModulation][64] = true;
    SoundFieldsGiven which = {};
    which.waveform[Play] = true;
    which.position[FindNamedTrackbar("duty")] = true;
    // One flag covers the row's whole key list, so key 57 goes off although given only names 64.
    which.keys[FrequencyModulation] = true;

    OverrideSound(&base, given, which);
    EXPECT_EQ(base.waveform[Play], static_cast<uint32_t>(Triangle));
    // Unflagged, so Noise survives given's default waveform.
    EXPECT_EQ(base.waveform[FrequencyModulation], static_cast<uint32_t>(Noise));
    EXPECT_EQ(base.position[FindNamedTrackbar("duty")], 60);
    EXPECT_EQ(base.position[FindNamedTrackbar("release")], 70);
    EXPECT_FALSE(base.keys[FrequencyModulation][57]);  // the given list replaces the list
    EXPECT_TRUE(base.keys[FrequencyModulation][64]);
    EXPECT_TRUE(base.keys[AmplitudeModulation][40]);
}

}  // namespace
