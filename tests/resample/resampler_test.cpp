// The resampling rule and the host-frame rule against what a host and a listener can check on their
// own: a click where the reported latency says, a tone at its frequency and level computed at the
// host rate, the same frames whatever the host's blocks, never a block short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <random>
#include <vector>

#include "resample/engine_frame.h"
#include "resample/resampler.h"

namespace {

constexpr uint32_t EngineRate = 192000;
const uint32_t HostRates[] = {44100, 48000, 88200, 96000, 32000, 22050, 176400};

struct Stereo {
    std::vector<float> left, right;
};

void OpenOrFail(Resampler& resampler, uint32_t rate, std::size_t most)
{
    char why[200] = "";
    ASSERT_TRUE(resampler.Open(rate, most, why, sizeof why)) << why;
}

// The engine's frames fed as a host at rate plays them: blocks of the given sizes in turn, each the
// engine frames EngineFrameAt gives, each block's frames taken at once. Fails on a block short.
Stereo Play(uint32_t rate, const std::vector<int16_t>& engine, const std::vector<std::size_t>& blocks,
            std::size_t hostFrames)
{
    Resampler resampler;
    OpenOrFail(resampler, rate, 4096 * 5);
    Stereo out;
    out.left.resize(hostFrames);
    out.right.resize(hostFrames);
    uint64_t done = 0;
    for (std::size_t b = 0; done < hostFrames; ++b) {
        std::size_t n = blocks[b % blocks.size()];
        if (done + n > hostFrames)
            n = hostFrames - done;
        const uint64_t from = EngineFrameAt(done, rate);
        const uint64_t to = EngineFrameAt(done + n, rate);
        resampler.Push(engine.data() + 2 * from, static_cast<std::size_t>(to - from));
        EXPECT_GE(resampler.Ready(), n) << "block " << b << " at host frame " << done << ", " << rate << " Hz";
        if (resampler.Ready() < n)
            return out;
        resampler.Pull(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    EXPECT_EQ(resampler.ErrorText(), nullptr);
    return out;
}

// Engine frames enough for hostFrames at any of the rates, each channel from its own function.
template <typename Left, typename Right>
std::vector<int16_t> EngineSound(std::size_t hostFrames, uint32_t rate, Left left, Right right)
{
    const std::size_t frames = static_cast<std::size_t>(EngineFrameAt(hostFrames, rate)) + 1;
    std::vector<int16_t> engine(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        engine[2 * i] = left(i);
        engine[2 * i + 1] = right(i);
    }
    return engine;
}

TEST(EngineFrame, RoundsHalfUpAndIsExactAtTheEngineRate)
{
    const struct {
        uint64_t host;
        uint32_t rate;
        uint64_t engine;
    } cases[] = {
        {0, 44100, 0},       {1, 44100, 4},   {2, 44100, 9},          {147, 44100, 640},
        {1, 48000, 4},       {3, 96000, 6},   {1, 128000, 2},  // 1.5 rounds up
        {1, 384000, 1},                                        // 0.5 rounds up
        {3, 384000, 2},                                        // 1.5
        {5, 128000, 8},                                        // 7.5
        {1, 88200, 2},       {44100, 44100, 192000}, {123456789, 192000, 123456789},
        {uint64_t{48000} * 3600 * 24 * 365, 48000, uint64_t{192000} * 3600 * 24 * 365},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineFrameAt(c.host, c.rate), c.engine) << c.host << " at " << c.rate;
    // Against the nearest engine frame in floating point, where no half is near.
    for (uint32_t rate : HostRates) {
        for (uint64_t host = 0; host < 20000; ++host) {
            const double exact = static_cast<double>(host) * EngineRate / rate;
            if (std::fabs(exact - std::floor(exact) - 0.5) > 1e-6) {
                ASSERT_EQ(EngineFrameAt(host, rate), static_cast<uint64_t>(std::llround(exact))) << host << " at " << rate;
            }
        }
    }
}

TEST(Resampler, LatencyIsWithinTenMillisecondsAt48000AndTwentyAt44100)
{
    // And no more than 10 ms at the higher rates either; none at the engine's own.
    const struct {
        uint32_t rate;
        std::size_t most;
    } limits[] = {{48000, 480}, {44100, 882}, {88200, 882}, {96000, 960}, {192000, 0}};
    for (const auto& limit : limits) {
        Resampler resampler;
        OpenOrFail(resampler, limit.rate, 4000);
        EXPECT_LE(resampler.Latency(), limit.most) << limit.rate;
        std::printf("latency at %u Hz: %zu frames\n", limit.rate, resampler.Latency());
    }
}

TEST(Resampler, AClickAtAnEngineFrameComesOutAtTheReportedLatency)
{
    // A click where an engine frame and a host frame meet (engine 640 k is host 147 k at 44100 Hz).
    for (uint32_t rate : HostRates) {
        const uint32_t meet = EngineRate / std::gcd(EngineRate, rate);
        for (uint64_t at : {uint64_t{0}, uint64_t{meet} * 7}) {
            Resampler probe;
            OpenOrFail(probe, rate, 4000);
            const std::size_t hostAt = static_cast<std::size_t>(at * rate / EngineRate);
            const std::size_t frames = hostAt + probe.Latency() + 2000;
            const std::vector<int16_t> engine = EngineSound(
                frames, rate, [&](std::size_t i) { return int16_t(i == at ? 20000 : 0); },
                [&](std::size_t i) { return int16_t(i == at ? -20000 : 0); });
            const Stereo out = Play(rate, engine, {256}, frames);
            std::size_t peak = 0;
            for (std::size_t i = 0; i < frames; ++i) {
                if (std::fabs(out.left[i]) > std::fabs(out.left[peak]))
                    peak = i;
            }
            EXPECT_EQ(peak, hostAt + probe.Latency()) << rate << " Hz, click at engine frame " << at;
            EXPECT_GT(out.left[peak], 0.0f);
            EXPECT_FLOAT_EQ(out.right[peak], -out.left[peak]);
            // Nothing before the filter's reach: the leading silence is silence.
            for (std::size_t i = 0; i + 400 < hostAt + probe.Latency(); ++i)
                ASSERT_LT(std::fabs(out.left[i]), 1e-5f) << rate << " Hz, frame " << i;
        }
    }
}

TEST(Resampler, ATonesFrequencyAndLevelAreKeptAtEveryRate)
{
    // 1000 Hz on the left, 5000 Hz on the right, at half scale: compared after the latency with the
    // same tones computed at the host rate itself.
    const double pi = std::acos(-1.0);
    for (uint32_t rate : HostRates) {
        Resampler probe;
        OpenOrFail(probe, rate, 4000);
        const std::size_t latency = probe.Latency();
        const std::size_t frames = rate / 2 + latency;
        const auto tone = [&](double hz, double t) { return 0.5 * std::sin(2 * pi * hz * t); };
        const std::vector<int16_t> engine = EngineSound(
            frames, rate, [&](std::size_t i) { return int16_t(std::lround(16384 * std::sin(2 * pi * 1000 * i / EngineRate))); },
            [&](std::size_t i) { return int16_t(std::lround(16384 * std::sin(2 * pi * 5000 * i / EngineRate))); });
        const Stereo out = Play(rate, engine, {512}, frames);
        double worst = 0;
        // After the start's transient, away from the end.
        for (std::size_t i = latency + rate / 20; i < frames - 1000; ++i) {
            const double t = double(i - latency) / rate;
            worst = std::max(worst, std::fabs(out.left[i] - tone(1000, t)));
            worst = std::max(worst, std::fabs(out.right[i] - tone(5000, t)));
        }
        // 16-bit input: within a few steps of 1/32768.
        EXPECT_LT(worst, 4.0 / 32768) << rate;
    }
}

TEST(Resampler, TheSameFramesWhateverTheHostsBlocks)
{
    std::mt19937 random(34);
    std::uniform_int_distribution<int> sample(-30000, 30000);
    std::vector<int16_t> noise(2 * 1000000);
    for (int16_t& s : noise)
        s = static_cast<int16_t>(sample(random));
    std::uniform_int_distribution<std::size_t> block(1, 4096);
    std::vector<std::size_t> randomBlocks(997);
    for (std::size_t& b : randomBlocks)
        b = block(random);
    for (uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        const std::size_t frames = static_cast<std::size_t>(uint64_t{999000} * rate / EngineRate / 2);
        const Stereo whole = Play(rate, noise, {4096}, frames);
        for (const std::vector<std::size_t>& blocks :
             {std::vector<std::size_t>{1}, {37}, {512}, {4096, 1, 100}, randomBlocks}) {
            const Stereo other = Play(rate, noise, blocks, frames);
            EXPECT_EQ(other.left, whole.left) << rate << " Hz in blocks of " << blocks[0];
            EXPECT_EQ(other.right, whole.right) << rate << " Hz in blocks of " << blocks[0];
        }
    }
}

TEST(Resampler, AtTheEngineRateTheFramesGoThroughAsTheyAre)
{
    const std::vector<int16_t> engine = {-32768, 32767, 1, -1, 0, 12345, 3, 3};
    Resampler resampler;
    OpenOrFail(resampler, EngineRate, 16);
    EXPECT_EQ(resampler.Latency(), 0u);
    resampler.Push(engine.data(), 4);
    ASSERT_EQ(resampler.Ready(), 4u);
    float left[4], right[4];
    resampler.Pull(left, right, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(left[i], engine[2 * i] / 32768.0f);
        EXPECT_EQ(right[i], engine[2 * i + 1] / 32768.0f);
    }
}

TEST(Resampler, TheFlushEndsTheStreamAtItsLength)
{
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        Resampler resampler;
        OpenOrFail(resampler, rate, 4000);
        std::vector<int16_t> engine(2 * 4000, 1000);
        std::size_t out = 0;
        std::vector<float> left(20000), right(20000);
        for (int i = 0; i < 10; ++i) {
            resampler.Push(engine.data(), 4000 - (i == 9 ? 7 : 0));
            out += resampler.Ready();
            resampler.Pull(left.data(), right.data(), resampler.Ready());
        }
        while (std::size_t made = resampler.Flush()) {
            out += made;
            resampler.Pull(left.data(), right.data(), made);
        }
        const double expected = (40000.0 - 7) * rate / EngineRate;
        EXPECT_LE(std::fabs(double(out) - resampler.Latency() - expected), 1.0) << rate;
        EXPECT_EQ(resampler.ErrorText(), nullptr);
    }
}

TEST(Resampler, ARateLibsoxrCannotDoIsRefusedWithItsReason)
{
    Resampler resampler;
    char why[200] = "";
    EXPECT_FALSE(resampler.Open(0, 4000, why, sizeof why));
    EXPECT_NE(std::string(why).find("cannot resample to 0 Hz"), std::string::npos) << why;
}

}  // namespace
