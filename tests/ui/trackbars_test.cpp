// The fourteen trackbars: every position of every range against the mapping written out here
// formula by formula, with the constants in the order the panel multiplies them.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <cstdio>
#include <string>

#include "app/synth_state.h"
#include "ui/trackbars.h"

namespace {

struct Mapping {
    int32_t id;
    int32_t minimum, maximum, initialPosition;
    double (*field)();           // the parameter the trackbar sets, read back as a double
    double (*expected)(int32_t);  // its value at position p
};

// A time in frames: 0 to 1 second in steps of exactly 1920 frames.
double Frames(int32_t p)
{
    const int32_t frames = static_cast<int32_t>(p * 192000.0 * 0.01);
    EXPECT_EQ(frames, p * 1920) << "position " << p;
    return p * 1920;
}

const Mapping mappings[] = {
    {1102, 0, 1000, 500, [] { return synth.overdriveGain; }, [](int32_t p) { return std::pow(2.0, (p - 500) * 0.01); }},
    {1201, 1, 99, 50, [] { return synth.squareDuty; }, [](int32_t p) { return p * 0.01; }},
    {1202, 1, 99, 50, [] { return synth.trianglePeak; }, [](int32_t p) { return p * 0.01; }},
    {1302, 0, 100, 100, [] { return synth.clipLevel; }, [](int32_t p) { return std::pow(2.0, (p - 100) * 0.1) * 32767.0; }},
    {1303, 0, 14, 7, [] { return synth.voiceOctave + 0.0; }, [](int32_t p) { return p - 7.0; }},
    {1308, 0, 2400, 0, [] { return synth.fmDepth; }, [](int32_t p) { return p * 0.01; }},
    {1309, 0, 14, 7, [] { return synth.fmOctave + 0.0; }, [](int32_t p) { return p - 7.0; }},
    {1305, 0, 100, 0, [] { return synth.amDepth; }, [](int32_t p) { return p * 0.01; }},
    {1306, 0, 28, 14, [] { return synth.amOctave + 0.0; }, [](int32_t p) { return p - 14.0; }},
    {1401, 0, 100, 100, [] { return synth.attackLevel; }, [](int32_t p) { return p * 32767.0 * 0.01; }},
    {1402, 0, 100, 10, [] { return synth.attackTime + 0.0; }, Frames},
    {1403, 0, 100, 10, [] { return synth.decayTime + 0.0; }, Frames},
    {1404, 0, 100, 40, [] { return synth.sustainLevel; }, [](int32_t p) { return p * 32767.0 * 0.01; }},
    {1405, 0, 100, 20, [] { return synth.releaseTime + 0.0; }, Frames},
};

// Each trackbar's value in its unit, at its ends and its start-up position; out of range is held.
TEST(Trackbars, ValueTextInTheParametersUnit)
{
    const struct {
        int32_t id;
        int32_t position;
        const char* text;
    } cases[] = {
        {1102, 0, "-30.1 dB"},     {1102, 500, "+0.0 dB"},       {1102, 1000, "+30.1 dB"},
        {1201, 1, "1 %"},          {1202, 99, "99 %"},           {1302, 100, "+0.0 dB"},
        {1302, 0, "-60.2 dB"},     {1303, 0, "-7 octaves"},      {1303, 7, "+0 octaves"},
        {1309, 14, "+7 octaves"},  {1306, 0, "-14 octaves"},     {1306, 28, "+14 octaves"},
        {1308, 0, "0.00 semitones"}, {1308, 2400, "24.00 semitones"}, {1305, 40, "40 %"},
        {1401, 100, "100 %"},      {1402, 10, "0.10 s"},         {1403, 100, "1.00 s"},
        {1404, 40, "40 %"},        {1405, 0, "0.00 s"},          {1405, 101, "1.00 s"},
        {1102, -5, "-30.1 dB"},    {1502, 3, ""},
    };
    for (const auto& c : cases) {
        char text[32] = "unchanged";
        TrackbarValueText(c.id, c.position, text, sizeof text);
        EXPECT_STREQ(text, c.text) << "trackbar " << c.id << " at " << c.position;
    }
}

}  // namespace

TEST(Trackbars, EveryPositionSetsItsParameterByItsFormula)
{
    for (const Mapping& m : mappings) {
        SCOPED_TRACE("trackbar " + std::to_string(m.id));
        const TrackbarSetup* setup = FindTrackbar(m.id);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->minimum, m.minimum);
        EXPECT_EQ(setup->maximum, m.maximum);
        EXPECT_EQ(setup->initialPosition, m.initialPosition);

        // The initial position gives the value the state starts with.
        synth = SynthState{};
        const double initial = m.field();
        ASSERT_TRUE(SetTrackbarParameter(m.id, m.initialPosition));
        EXPECT_EQ(m.field(), initial);

        for (int32_t p = m.minimum; p <= m.maximum; ++p) {
            ASSERT_TRUE(SetTrackbarParameter(m.id, p));
            const double expected = m.expected(p);
            if (m.field() != expected) {
                ADD_FAILURE() << std::setprecision(17) << "position " << p << ": " << m.field() << " instead of "
                              << expected;
                break;  // one line per trackbar is enough to see the fault
            }
        }
    }
}
