// A buffer rendered in spans: without inputs, any sequence of spans gives the whole buffer's
// samples byte for byte, through every path a block can take; an input between two spans takes
// effect from the frame where the first ended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/engine.h"
#include "synth/random.h"
#include "synth/renderer.h"
#include "synth/spans.h"
#include "ui/midi_rule.h"

namespace {

constexpr int Buffers = 3;

struct SpanSound {
    const char* name;
    uint32_t voices, fm, am;  // waveforms
    int keyStep;  // every keyStep-th key of both modulator rows on, from the lowest; 0 for none
    double fmDepth, amDepth;
};

const SpanSound sounds[] = {
    {"steady: sine voices, square FM, triangle AM", Sine, Square, Triangle, 9, 0.5, 0.5},
    {"steady: sine voices on their tables, sine AM", Sine, Sine, Sine, 11, 0.0, 0.7},
    {"steady: sawtooth voices, sine FM", Sawtooth, Sine, Square, 13, 2.0, 0.3},
    {"scheduled: sample-and-hold voices, triangle FM", SampleAndHold, Triangle, Sine, 10, 1.0, 0.4},
    {"scheduled: random rows under sine voices", Sine, Noise, SampleAndHold, 7, 0.3, 0.6},
    {"interleaved: noise voices, sample-and-hold FM", Noise, SampleAndHold, Sine, 8, 1.0, 0.2},
    {"worst: all 176 keys, sine", Sine, Sine, Sine, 1, 1.0, 1.0},
    {"worst: all 176 keys, noise voices, S&H FM, noise AM", Noise, SampleAndHold, Noise, 1, 1.0, 1.0},
};

// A record playing the sound: 16 voices struck, two buffers into their attack.
std::unique_ptr<Engine> Playing(const SpanSound& s)
{
    auto engine = std::make_unique<Engine>();
    SynthState& synth = engine->synth;
    RandomSeed(engine->random, 2027u);
    synth.waveform[Play] = s.voices;
    synth.waveform[FrequencyModulation] = s.fm;
    synth.waveform[AmplitudeModulation] = s.am;
    for (int n = LowestKey; s.keyStep > 0 && n <= HighestKey; n += s.keyStep) {
        synth.noteFlags[FrequencyModulation][n] = 1;
        synth.noteFlags[AmplitudeModulation][HighestKey + LowestKey - n] = 1;
    }
    synth.fmDepth = s.fmDepth;
    synth.amDepth = s.amDepth;
    synth.soundActive = 1;
    for (int v = 0; v < VoiceCount; ++v)
        StartVoice(synth, synth.voices[v], 30 + 4 * v);
    std::vector<int16_t> warmUp(2 * BufferFrames);
    for (int b = 0; b < 2; ++b)
        RenderFrames(*engine, warmUp.data(), BufferFrames);
    return engine;
}

std::vector<int16_t> Whole(Engine& engine)
{
    std::vector<int16_t> out(2 * BufferFrames * Buffers);
    for (int b = 0; b < Buffers; ++b)
        RenderFrames(engine, out.data() + 2 * BufferFrames * b, BufferFrames);
    return out;
}

// The buffers in spans of the pattern's lengths, cycled and cut at each buffer's end.
std::vector<int16_t> InSpans(Engine& engine, const std::vector<int>& pattern)
{
    std::vector<int16_t> out(2 * BufferFrames * Buffers);
    std::size_t k = 0;
    for (int b = 0; b < Buffers; ++b) {
        for (int from = 0; from < BufferFrames;) {
            const int length = pattern[k++ % pattern.size()];
            const int to = from + length < BufferFrames ? from + length : BufferFrames;
            const int16_t* frames = RenderSpan(engine, from, to);
            std::memcpy(out.data() + 2 * (BufferFrames * b + from), frames, 2 * (to - from) * sizeof(int16_t));
            from = to;
        }
    }
    return out;
}

bool SameBytes(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

const std::vector<int> patterns[] = {
    {4000}, {1}, {37}, {128}, {32}, {1, 37, 128, 4000}, {3999, 1}, {5, 27, 100}, {2000, 1999, 1},
};

TEST(EngineSpans, AnySpansWithoutInputsGiveTheWholeBuffer)
{
    for (const SpanSound& s : sounds) {
        const std::unique_ptr<Engine> start = Playing(s);
        auto whole = std::make_unique<Engine>(*start);
        const std::vector<int16_t> expected = Whole(*whole);
        bool sounds = false;
        for (int16_t v : expected)
            sounds = sounds || v != 0;
        EXPECT_TRUE(sounds) << s.name;
        for (const std::vector<int>& pattern : patterns) {
            auto spans = std::make_unique<Engine>(*start);
            EXPECT_TRUE(SameBytes(InSpans(*spans, pattern), expected)) << s.name << ", spans from " << pattern[0];
            // And the record is left as the whole buffers leave it, to the bit (the voices' phases
            // follow the FM sums, whose sines the blocks compute), and goes on as they do.
            EXPECT_EQ(std::memcmp(spans->synth.voicePhase, whole->synth.voicePhase, sizeof whole->synth.voicePhase), 0)
                << s.name << ", spans from " << pattern[0];
            EXPECT_EQ(std::memcmp(spans->synth.voiceCurrent, whole->synth.voiceCurrent,
                                  sizeof whole->synth.voiceCurrent),
                      0)
                << s.name << ", spans from " << pattern[0];
            std::vector<int16_t> after(2 * BufferFrames);
            std::vector<int16_t> afterWhole(2 * BufferFrames);
            RenderFrames(*spans, after.data(), BufferFrames);
            auto again = std::make_unique<Engine>(*start);
            Whole(*again);
            RenderFrames(*again, afterWhole.data(), BufferFrames);
            EXPECT_TRUE(SameBytes(after, afterWhole)) << s.name << ", after spans from " << pattern[0];
        }
    }
}

// The spans up to frame f in the pattern's lengths (the last cut at f), the inputs at f, then the
// rest of the buffer in the pattern's lengths again.
std::vector<int16_t> InputAt(Engine& engine, int f, const std::vector<int>& pattern,
                             const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<int16_t> out(2 * BufferFrames);
    std::size_t k = 0;
    for (int from = 0; from < BufferFrames;) {
        const int length = pattern[k++ % pattern.size()];
        const int end = from < f ? f : BufferFrames;
        const int to = from + length < end ? from + length : end;
        const int16_t* frames = RenderSpan(engine, from, to);
        std::memcpy(out.data() + 2 * from, frames, 2 * (to - from) * sizeof(int16_t));
        if (to == f) {
            PrepareInput(engine);
            for (const std::vector<uint8_t>& m : messages)
                ApplyMidiMessage(engine, m[0], m[1], m[2]);
        }
        from = to;
    }
    return out;
}

TEST(EngineSpans, ANoteStruckBetweenSpansStartsAtThatFrame)
{
    // Attack 0: the note's first frame is at its full level, and the frames before it are silent.
    for (int f : {1, 31, 32, 37, 1000, 2017, 3999}) {
        for (const std::vector<int>& pattern : patterns) {
            auto engine = std::make_unique<Engine>();
            RandomSeed(engine->random, 1u);
            engine->synth.attackTime = 0;
            engine->synth.soundActive = 1;
            const std::vector<int16_t> out = InputAt(*engine, f, pattern, {{0x90, 69, 127}});
            int first = -1;
            for (int i = 0; i < BufferFrames && first < 0; ++i)
                first = out[2 * i] != 0 ? i : -1;
            EXPECT_EQ(first, f) << "spans from " << pattern[0];
            // sin(2 pi 440 / 192000) at the attack level, truncated toward zero.
            EXPECT_EQ(out[2 * f], static_cast<int16_t>(std::sin(6.283185307179586 * 440.0 / 192000.0) * 32767.0));
        }
    }
}

TEST(EngineSpans, AnInputBetweenSpansIsTheInputBetweenTwoRendersSplitThere)
{
    // The same buffer rendered in two calls split at f, with the input between them: the frames
    // before f untouched, and from f the sound the input made, whatever spans led up to f.
    const std::vector<std::vector<uint8_t>> inputs = {{0x90, 81, 100}, {0x91, 40, 127}, {0xB0, 1, 90},
                                                      {0xC0, 4, 0}, {0x80, 46, 0}, {0xE0, 0, 100}};
    for (const SpanSound& s : sounds) {
        const std::unique_ptr<Engine> start = Playing(s);
        for (int f : {1, 37, 1000, 3999}) {
            auto split = std::make_unique<Engine>(*start);
            std::vector<int16_t> expected(2 * BufferFrames);
            RenderFrames(*split, expected.data(), f);
            for (const std::vector<uint8_t>& m : inputs)
                ApplyMidiMessage(*split, m[0], m[1], m[2]);
            RenderFrames(*split, expected.data() + 2 * f, BufferFrames - f);
            for (const std::vector<int>& pattern : patterns) {
                auto spans = std::make_unique<Engine>(*start);
                EXPECT_TRUE(SameBytes(InputAt(*spans, f, pattern, inputs), expected))
                    << s.name << ", input at " << f << ", spans from " << pattern[0];
            }
        }
    }
}

}  // namespace
