// Engine records side by side in one process: each renders exactly as it renders alone, one after
// the other and at the same time on two threads (in whole buffers or in spans), its random source
// and its MIDI input its own.
// Also built with ThreadSanitizer (the native-tsan preset), which must find nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "synth/engine.h"
#include "synth/random.h"
#include "synth/renderer.h"
#include "synth/spans.h"
#include "ui/midi_rule.h"

namespace {

constexpr int Buffers = 10;

// A performance: a sound set up through the MIDI rule, a seed, and messages between buffers.
struct Message {
    int buffer;  // applied before this buffer
    uint8_t status, data1, data2;
};

struct Performance {
    const char* name;
    uint32_t seed;
    std::vector<Message> messages;
};

// Noise voices moved by sample-and-hold FM keys: the interleaved path, draws in every frame.
const Performance noiseUnderRandomFm = {"noise voices, sample-and-hold FM", 7u, {
    {0, 0xC0, 5, 0}, {0, 0xC1, 4, 0}, {0, 0xB0, 1, 40},  // voice Noise, FM SampleAndHold, FM depth
    {0, 0x91, 60, 100}, {0, 0x91, 67, 100}, {0, 0x91, 79, 100},  // three FM keys on
    {0, 0x90, 60, 100}, {0, 0x90, 64, 90}, {1, 0x90, 67, 80},
    {4, 0x80, 60, 0}, {5, 0xE0, 0, 90}, {6, 0x90, 72, 127}, {8, 0xB0, 123, 0},
}};

// Sample-and-hold voices under noise AM keys: the scheduled path.
const Performance holdUnderNoiseAm = {"sample-and-hold voices, noise AM", 99u, {
    {0, 0xC0, 4, 0}, {0, 0xC2, 5, 0}, {0, 0xB0, 2, 90},  // voice SampleAndHold, AM Noise, AM depth
    {0, 0x92, 48, 100}, {0, 0x92, 84, 100},  // two AM keys on
    {0, 0x90, 50, 127}, {2, 0x90, 57, 60}, {3, 0xB0, 64, 127}, {3, 0x80, 50, 0},
    {7, 0xB0, 64, 0}, {7, 0x90, 45, 110},
}};

// Sine voices under square FM keys: the steady path, no draws at all.
const Performance sinesUnderSquareFm = {"sine voices, square FM", 5u, {
    {0, 0xC1, 1, 0}, {0, 0xB0, 1, 20}, {0, 0x91, 55, 100},
    {0, 0x90, 69, 100}, {0, 0x90, 76, 100}, {3, 0x80, 69, 0}, {5, 0x90, 81, 70},
}};

struct Player {
    const Performance* performance;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::vector<int16_t> samples = std::vector<int16_t>(2 * BufferFrames * Buffers);
    int spanFrames = 0;  // when not 0, each buffer in spans of this many frames (the same samples)

    explicit Player(const Performance& p, int spans = 0) : performance(&p), spanFrames(spans)
    {
        RandomSeed(engine->random, p.seed);
        ResetMidiInput(engine->midiInput);
    }

    // The messages of buffer b, then its samples.
    void RenderBuffer(int b)
    {
        for (const Message& m : performance->messages) {
            if (m.buffer == b)
                ApplyMidiMessage(*engine, m.status, m.data1, m.data2);
        }
        int16_t* out = samples.data() + 2 * BufferFrames * b;
        if (spanFrames == 0) {
            RenderFrames(*engine, out, BufferFrames);
            return;
        }
        for (int from = 0; from < BufferFrames; from += spanFrames) {
            const int to = from + spanFrames < BufferFrames ? from + spanFrames : BufferFrames;
            std::memcpy(out + 2 * from, RenderSpan(*engine, from, to), 2 * (to - from) * sizeof(int16_t));
        }
    }

    void RenderAll()
    {
        for (int b = 0; b < Buffers; ++b)
            RenderBuffer(b);
    }
};

std::vector<int16_t> RenderedAlone(const Performance& p)
{
    Player player(p);
    player.RenderAll();
    return player.samples;
}

bool SameBytes(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

const Performance* const performances[] = {&noiseUnderRandomFm, &holdUnderNoiseAm, &sinesUnderSquareFm};

TEST(EngineInstances, EachPerformanceSoundsAndTheyDiffer)
{
    std::vector<std::vector<int16_t>> alone;
    for (const Performance* p : performances) {
        alone.push_back(RenderedAlone(*p));
        bool sounds = false;
        for (int16_t s : alone.back())
            sounds = sounds || s != 0;
        EXPECT_TRUE(sounds) << p->name;
    }
    EXPECT_FALSE(SameBytes(alone[0], alone[1]));
    EXPECT_FALSE(SameBytes(alone[1], alone[2]));
    // The same noise from another seed is another noise: the seed is the record's.
    Performance reseeded = noiseUnderRandomFm;
    reseeded.seed = 8u;
    EXPECT_FALSE(SameBytes(alone[0], RenderedAlone(reseeded)));
}

TEST(EngineInstances, TheAppsRecordRendersAsAnyOther)
{
    const std::vector<int16_t> alone = RenderedAlone(noiseUnderRandomFm);
    synth = SynthState{};
    ResetMidiInput();
    RandomSeed(noiseUnderRandomFm.seed);
    std::vector<int16_t> app(alone.size());
    for (int b = 0; b < Buffers; ++b) {
        for (const Message& m : noiseUnderRandomFm.messages) {
            if (m.buffer == b)
                ApplyMidiMessage(m.status, m.data1, m.data2);
        }
        RenderFrames(app.data() + 2 * BufferFrames * b, BufferFrames);
    }
    EXPECT_TRUE(SameBytes(app, alone));
}

TEST(EngineInstances, TwoRecordsRenderingInTurnEachSoundAsAlone)
{
    for (const Performance* p : performances) {
        for (const Performance* q : performances) {
            const std::vector<int16_t> aloneP = RenderedAlone(*p);
            const std::vector<int16_t> aloneQ = RenderedAlone(*q);
            Player a(*p);
            Player b(*q);
            for (int k = 0; k < Buffers; ++k) {
                a.RenderBuffer(k);
                b.RenderBuffer(k);
            }
            EXPECT_TRUE(SameBytes(a.samples, aloneP)) << p->name << " beside " << q->name;
            EXPECT_TRUE(SameBytes(b.samples, aloneQ)) << q->name << " beside " << p->name;
        }
    }
}

TEST(EngineInstances, TwoRecordsRenderingAtOnceOnTwoThreadsEachSoundAsAlone)
{
    // Whole buffers, or spans (of a page's quantum, of an odd host block) on either side.
    struct Pair {
        const Performance* first;
        int firstSpans;
        const Performance* second;
        int secondSpans;
    };
    const Pair pairs[] = {{&noiseUnderRandomFm, 0, &holdUnderNoiseAm, 0},
                          {&noiseUnderRandomFm, 0, &noiseUnderRandomFm, 0},
                          {&holdUnderNoiseAm, 0, &sinesUnderSquareFm, 0},
                          {&noiseUnderRandomFm, 37, &holdUnderNoiseAm, 128},
                          {&sinesUnderSquareFm, 1, &noiseUnderRandomFm, 37}};
    for (const Pair& p : pairs) {
        const Performance* pair[2] = {p.first, p.second};
        const std::vector<int16_t> alone0 = RenderedAlone(*pair[0]);
        const std::vector<int16_t> alone1 = RenderedAlone(*pair[1]);
        Player a(*pair[0], p.firstSpans);
        Player b(*pair[1], p.secondSpans);
        std::thread first([&a] { a.RenderAll(); });
        std::thread second([&b] { b.RenderAll(); });
        first.join();
        second.join();
        EXPECT_TRUE(SameBytes(a.samples, alone0)) << pair[0]->name << " beside " << pair[1]->name;
        EXPECT_TRUE(SameBytes(b.samples, alone1)) << pair[1]->name << " beside " << pair[0]->name;
    }
}

}  // namespace
