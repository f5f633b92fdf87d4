// The LV2 plugin in a small lilv host, against dorvane-render on a MIDI log of the same messages
// at the same frames with the same sound as options: sample for sample at 192000 Hz, at every host
// block size, in several instances at once, through a saved and restored state, with ports at and
// beyond their limits and with garbage among the MIDI bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/lv2_host.h"
#include "tests/plugin/plugin_oracle.h"

namespace {

constexpr double EngineRate = 192000;
constexpr uint64_t StepFrames = 4000;
const char atomLong[] = "http://lv2plug.in/ns/ext/atom#Long";
const char atomString[] = "http://lv2plug.in/ns/ext/atom#String";
const char seedKey[] = "urn:dorvane:synth#seed";
const char soundKey[] = "urn:dorvane:synth#sound";

// One setting of the sound: the renderer's option and its value, and the port's value.
struct Setting {
    const char* option;  // "fm-depth": the port is "fm_depth"
    const char* text;    // as the option takes it
    float port;
};

std::string PortSymbol(const char* option)
{
    std::string symbol = option;
    for (char& ch : symbol)
        ch = ch == '-' ? '_' : ch;
    return symbol;
}

std::vector<std::string> RenderOptions(uint32_t seed, const std::vector<Setting>& settings)
{
    std::vector<std::string> options = {"--seed", std::to_string(seed)};
    for (const Setting& s : settings) {
        options.push_back(std::string("--") + s.option);
        options.push_back(s.text);
    }
    return options;
}

StoredState SeedState(uint32_t seed)
{
    const int64_t value = seed;
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {{seedKey, {atomLong, bytes}}};
}

// A fresh instance on the seed and the settings, activated, the ports taking effect in its first block.
void Start(HostedPlugin& plugin, uint32_t seed, const std::vector<Setting>& settings)
{
    ASSERT_TRUE(plugin.ok()) << plugin.error;
    plugin.Restore(SeedState(seed));
    plugin.Activate();
    plugin.RunBlock(0);
    for (const Setting& s : settings)
        ASSERT_TRUE(plugin.SetControl(PortSymbol(s.option), s.port)) << s.option;
}

std::vector<HostEvent> Events(const std::vector<TimedMessage>& messages)
{
    std::vector<HostEvent> events;
    for (const TimedMessage& m : messages)
        events.push_back({m.frame, {m.bytes[0], m.bytes[1], m.bytes[2]}});
    return events;
}

std::vector<int32_t> Oracle(const std::vector<TimedMessage>& messages, uint32_t steps, uint32_t seed,
                            const std::vector<Setting>& settings)
{
    std::string error;
    std::vector<int32_t> samples = RenderLog(messages, steps, RenderOptions(seed, settings), &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(samples.size(), 2 * steps * StepFrames);
    return samples;
}

std::vector<int32_t> PluginRender(const std::vector<TimedMessage>& messages, uint32_t steps, uint32_t seed,
                                  const std::vector<Setting>& settings, uint32_t block)
{
    HostedPlugin plugin(EngineRate);
    Start(plugin, seed, settings);
    if (!plugin.ok())
        return {};
    return Samples16(plugin.Run(steps * StepFrames, block, Events(messages)));
}

// The first frame where two renders differ, or -1.
long FirstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return long(i / 2);
    }
    return a.size() == b.size() ? -1 : long(n / 2);
}

struct Performance {
    const char* name;
    uint32_t seed;
    std::vector<Setting> settings;
    std::vector<TimedMessage> messages;
    uint32_t steps;
};

// Notes, chords, the pedal, controllers, programs, bends and the modulator keyboards, at step
// boundaries and within steps.
const std::vector<Performance> performances = {
    {"one note at a step", 1, {}, {{0, {0x90, 69, 127}}, {8 * StepFrames, {0x80, 69, 0}}}, 14},
    {"a note within a step", 2, {}, {{1234, {0x90, 60, 100}}, {5 * StepFrames + 17, {0x80, 60, 0}}}, 10},
    {"square chord, shaped",
     3,
     {{"wave", "square", 1}, {"duty", "25", 25}, {"attack", "3", 3}, {"release", "40", 40}, {"octave", "-1", -1}},
     {{100, {0x90, 48, 90}}, {2100, {0x90, 55, 80}}, {4000, {0x90, 64, 70}}, {30001, {0x80, 48, 0}},
      {30002, {0x80, 55, 0}}, {33333, {0x80, 64, 0}}},
     12},
    {"noise and sample-and-hold, seeded",
     7,
     {{"wave", "noise", 5}, {"fm-wave", "sample-and-hold", 4}, {"fm-depth", "300", 300}},
     {{0, {0x91, 57, 127}}, {777, {0x90, 57, 127}}, {9999, {0x90, 81, 64}}, {40000, {0xB0, 123, 0}}},
     12},
    {"modulator keys, bend and controllers",
     11,
     {{"am-depth", "60", 60}, {"am-octave", "-3", -3}, {"fm-octave", "2", 2}},
     {{0, {0x92, 50, 127}}, {10, {0x91, 64, 127}}, {500, {0x90, 62, 127}}, {6001, {0xE0, 0x00, 0x60}},
      {8003, {0xB0, 74, 20}}, {12345, {0xC0, 3, 0}}, {16000, {0xB0, 7, 90}}, {21111, {0x80, 62, 0}}},
     9},
    {"the pedal holds a release",
     5,
     {{"wave", "sawtooth", 2}, {"sustain", "70", 70}},
     {{0, {0xB0, 64, 127}}, {300, {0x90, 67, 100}}, {4444, {0x80, 67, 0}}, {20000, {0xB0, 64, 0}}},
     10},
};

TEST(Plugin, RendersAsTheRendererAt192000)
{
    for (const Performance& p : performances) {
        SCOPED_TRACE(p.name);
        const std::vector<int32_t> expected = Oracle(p.messages, p.steps, p.seed, p.settings);
        const std::vector<int32_t> got = PluginRender(p.messages, p.steps, p.seed, p.settings, 512);
        EXPECT_EQ(FirstDifference(got, expected), -1);
    }
}

// The ports as a host sees them: the symbols, the window's ranges and defaults as whole numbers,
// the octaves as shifts, the waveform lists as enumerations of the renderer's names.
TEST(Plugin, PortsAsTheHostSeesThem)
{
    HostedPlugin plugin(EngineRate);
    ASSERT_TRUE(plugin.ok()) << plugin.error;
    const struct {
        const char* symbol;
        float minimum, maximum, initial;
        const char* unit;  // found in the label
    } controls[] = {
        {"overdrive", 0, 1000, 500, "dB"},  {"duty", 1, 99, 50, "%"},       {"apex", 1, 99, 50, "%"},
        {"level", 0, 100, 100, "dB"},       {"octave", -7, 7, 0, "octaves"}, {"fm_depth", 0, 2400, 0, "semitones"},
        {"fm_octave", -7, 7, 0, "octaves"}, {"am_depth", 0, 100, 0, "%"},    {"am_octave", -14, 14, 0, "octaves"},
        {"attack_level", 0, 100, 100, "%"}, {"attack", 0, 100, 10, " s"},   {"decay", 0, 100, 10, " s"},
        {"sustain", 0, 100, 40, "%"},       {"release", 0, 100, 20, " s"},  {"wave", 0, 5, 0, "Wave"},
        {"fm_wave", 0, 5, 0, "FM wave"},    {"am_wave", 0, 5, 0, "AM wave"},
    };
    const std::vector<std::pair<float, std::string>> waveforms = {
        {0, "sine"}, {1, "square"}, {2, "sawtooth"}, {3, "triangle"}, {4, "sample-and-hold"}, {5, "noise"}};
    auto has = [](const std::vector<std::string>& list, const char* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    const std::vector<PortDescription> ports = plugin.Ports();
    ASSERT_EQ(ports.size(), 3 + std::size(controls) + 1);
    EXPECT_EQ(ports[0].symbol, "midi_in");
    EXPECT_TRUE(has(ports[0].classes, "AtomPort") && has(ports[0].classes, "InputPort"));
    for (size_t i : {1, 2}) {
        EXPECT_EQ(ports[i].symbol, i == 1 ? "out_l" : "out_r");
        EXPECT_TRUE(has(ports[i].classes, "AudioPort") && has(ports[i].classes, "OutputPort"));
    }
    for (size_t c = 0; c < std::size(controls); ++c) {
        const PortDescription& port = ports[3 + c];
        SCOPED_TRACE(controls[c].symbol);
        EXPECT_EQ(port.symbol, controls[c].symbol);
        EXPECT_TRUE(has(port.classes, "ControlPort") && has(port.classes, "InputPort"));
        EXPECT_TRUE(has(port.properties, "integer"));
        EXPECT_EQ(port.minimum, controls[c].minimum);
        EXPECT_EQ(port.maximum, controls[c].maximum);
        EXPECT_EQ(port.initial, controls[c].initial);
        EXPECT_NE(port.name.find(controls[c].unit), std::string::npos) << port.name;
        const bool list = c + 3 >= std::size(controls);
        EXPECT_EQ(has(port.properties, "enumeration"), list);
        using Points = std::vector<std::pair<float, std::string>>;
        EXPECT_EQ(port.scalePoints, list ? waveforms : Points());
    }
    const PortDescription& latency = ports.back();
    EXPECT_EQ(latency.symbol, "latency");
    EXPECT_TRUE(has(latency.classes, "ControlPort") && has(latency.classes, "OutputPort"));
    EXPECT_TRUE(has(latency.properties, "reportsLatency"));
}

// At a host rate below the engine's, a MIDI event at host frame h of the stream is at engine
// frame h x 192000 / rate, rounded half up.
uint64_t EngineFrameOfHostFrame(uint64_t h, uint64_t rate)
{
    return (2 * h * 192000 + rate) / (2 * rate);
}

// At 48000 and 44100 Hz the plugin is the renderer's --rate output of the same performance,
// delayed by the latency it reports, within one 16-bit step; before that, silence. The events
// are sent at host frames, the log has them at the engine frames those give. The latency is at
// most 10 ms at 48000 Hz and 20 ms at 44100 Hz; 88200 and 96000 Hz are played the same way.
TEST(Plugin, ResampledAsTheRendererDelayedByTheLatency)
{
    const Performance& p = performances[2];
    for (uint32_t rate : {48000u, 44100u, 88200u, 96000u}) {
        for (uint32_t block : {37u, 512u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            std::vector<HostEvent> events;
            std::vector<TimedMessage> log;
            for (const TimedMessage& m : p.messages) {
                // The performance's times as host frames of this rate.
                const uint64_t h = m.frame * rate / 192000;
                events.push_back({h, {m.bytes[0], m.bytes[1], m.bytes[2]}});
                log.push_back({EngineFrameOfHostFrame(h, rate), {m.bytes[0], m.bytes[1], m.bytes[2]}});
            }
            std::vector<std::string> options = RenderOptions(p.seed, p.settings);
            options.push_back("--rate");
            options.push_back(std::to_string(rate));
            std::string error;
            const std::vector<int32_t> expected = RenderLog(log, p.steps, options, &error);
            ASSERT_EQ(error, "");
            ASSERT_GT(expected.size(), 0u);

            HostedPlugin plugin(rate);
            Start(plugin, p.seed, p.settings);
            const uint64_t latency = uint64_t(plugin.Latency());
            EXPECT_GT(latency, 0u);
            EXPECT_LE(latency * 1000, (rate == 44100 ? 20u : 10u) * rate);
            const std::vector<int32_t> got =
                Samples16Rounded(plugin.Run(latency + expected.size() / 2, block, events));
            EXPECT_EQ(uint64_t(plugin.Latency()), latency);
            std::printf("latency at %u Hz: %u frames, %.2f ms\n", unsigned(rate), unsigned(latency),
                        1000.0 * double(latency) / rate);
            ASSERT_EQ(got.size(), 2 * latency + expected.size());
            long silentUntil = -1;
            for (size_t i = 0; i < 2 * latency && silentUntil < 0; ++i) {
                if (got[i] != 0)
                    silentUntil = long(i / 2);
            }
            EXPECT_EQ(silentUntil, -1) << "sound before the latency's end, at frame " << silentUntil;
            // The renderer's file ends with the filter's tail on silence, the plugin's stream goes on
            // with the sound: the frames within the latency of the file's end are left out.
            long far = -1;
            for (size_t i = 0; i + 2 * latency < expected.size() && far < 0; ++i) {
                if (std::abs(got[2 * latency + i] - expected[i]) > 1)
                    far = long(i / 2);
            }
            EXPECT_EQ(far, -1) << "more than one step from the renderer at frame " << far;
        }
    }
}

TEST(Plugin, ReportsNoLatencyAt192000)
{
    HostedPlugin plugin(EngineRate);
    Start(plugin, 1, {});
    plugin.SetControl("latency", 99);  // an output: not a control the host sets
    plugin.Run(64, 64, {});
    EXPECT_EQ(plugin.Latency(), 0.0f);
}

TEST(Plugin, SameOutputAtEveryBlockSize)
{
    const Performance& p = performances[2];
    const std::vector<int32_t> expected = Oracle(p.messages, p.steps, p.seed, p.settings);
    for (uint32_t block : {1u, 37u, 512u, 4096u}) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(FirstDifference(PluginRender(p.messages, p.steps, p.seed, p.settings, block), expected), -1);
    }
    // Resampled, the same floats whatever the blocks.
    for (uint32_t rate : {44100u, 48000u}) {
        std::vector<HostEvent> events;
        for (const TimedMessage& m : p.messages)
            events.push_back({m.frame * rate / 192000, {m.bytes[0], m.bytes[1], m.bytes[2]}});
        const uint64_t frames = uint64_t(p.steps) * StepFrames * rate / 192000;
        std::vector<float> first;
        for (uint32_t block : {1u, 37u, 512u, 4096u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            HostedPlugin plugin(rate);
            Start(plugin, p.seed, p.settings);
            const std::vector<float> out = plugin.Run(frames, block, events);
            if (first.empty())
                first = out;
            EXPECT_TRUE(out == first);
        }
    }
}

// Two instances of different sounds, each as it renders alone: in turns, block by block, and on
// two threads at once.
TEST(Plugin, InstancesSoundAsAlone)
{
    const Performance& a = performances[2];
    const Performance& b = performances[3];
    const uint32_t steps = a.steps < b.steps ? a.steps : b.steps;
    const std::vector<int32_t> aloneA = PluginRender(a.messages, steps, a.seed, a.settings, 256);
    const std::vector<int32_t> aloneB = PluginRender(b.messages, steps, b.seed, b.settings, 256);
    ASSERT_NE(FirstDifference(aloneA, aloneB), -1);

    {
        HostedPlugin pa(EngineRate);
        HostedPlugin pb(EngineRate);
        Start(pa, a.seed, a.settings);
        Start(pb, b.seed, b.settings);
        std::vector<float> outA, outB;
        // In turns: one block of each, the events of each block sent with it.
        const std::vector<HostEvent> eventsA = Events(a.messages);
        const std::vector<HostEvent> eventsB = Events(b.messages);
        const uint64_t total = steps * StepFrames;
        for (uint64_t start = 0; start < total; start += 256) {
            const uint32_t n = uint32_t(total - start < 256 ? total - start : 256);
            auto shifted = [&](const std::vector<HostEvent>& events) {
                std::vector<HostEvent> in;
                for (const HostEvent& e : events) {
                    if (e.frame >= start && e.frame < start + n)
                        in.push_back({e.frame - start, e.bytes});
                }
                return in;
            };
            const std::vector<float> blockA = pa.Run(n, n, shifted(eventsA));
            const std::vector<float> blockB = pb.Run(n, n, shifted(eventsB));
            outA.insert(outA.end(), blockA.begin(), blockA.end());
            outB.insert(outB.end(), blockB.begin(), blockB.end());
        }
        EXPECT_EQ(FirstDifference(Samples16(outA), aloneA), -1);
        EXPECT_EQ(FirstDifference(Samples16(outB), aloneB), -1);
    }

    std::vector<int32_t> threadA, threadB;
    std::thread ta([&] { threadA = PluginRender(a.messages, steps, a.seed, a.settings, 256); });
    std::thread tb([&] { threadB = PluginRender(b.messages, steps, b.seed, b.settings, 256); });
    ta.join();
    tb.join();
    EXPECT_EQ(FirstDifference(threadA, aloneA), -1);
    EXPECT_EQ(FirstDifference(threadB, aloneB), -1);
}

// The host may save the state on another thread while run() plays: every save is a whole sound,
// as the controllers left it, the waveform as set.
TEST(Plugin, SavesWhileItRuns)
{
    HostedPlugin plugin(EngineRate);
    Start(plugin, 8, {{"wave", "square", 1}});
    std::vector<HostEvent> sweep;
    for (uint64_t i = 0; i < 400; ++i)
        sweep.push_back({i * 64, {0xB0, 74, uint8_t(i % 128)}});  // CC74 moves the duty and the apex
    plugin.Run(64, 64, {});  // the waveform's port taken
    std::thread audio([&] { plugin.Run(400 * 64, 64, sweep); });
    std::vector<std::string> saves;
    for (int i = 0; i < 200; ++i) {
        const StoredState state = plugin.Save();
        const auto found = state.find(soundKey);
        saves.push_back(found == state.end() ? "" : std::string(found->second.bytes.begin(), found->second.bytes.end()));
    }
    audio.join();
    for (const std::string& text : saves) {
        EXPECT_NE(text.find("\"wave\": \"square\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"duty\": "), std::string::npos) << text;
    }
}

// A sound set by ports and moved by MIDI (controllers, a program, modulator keys) comes back
// from the saved state in a fresh instance, whatever its ports hold, and plays the same.
TEST(Plugin, StateRoundTrip)
{
    const std::vector<Setting> settings = {{"wave", "triangle", 3}, {"apex", "20", 20}, {"fm-depth", "150", 150}};
    const std::vector<TimedMessage> shaping = {
        {0, {0xB0, 73, 40}}, {1, {0xC1, 1, 0}}, {2, {0x91, 60, 127}}, {3, {0x91, 67, 127}}, {4, {0x92, 45, 100}}};
    const std::vector<TimedMessage> notes = {{0, {0x90, 64, 127}}, {9000, {0x80, 64, 0}}};
    HostedPlugin first(EngineRate);
    Start(first, 42, settings);
    first.Run(StepFrames, 512, Events(shaping));
    const StoredState saved = first.Save();
    ASSERT_EQ(saved.count(soundKey), 1u);
    ASSERT_EQ(saved.count(seedKey), 1u);
    const std::string text(saved.at(soundKey).bytes.begin(), saved.at(soundKey).bytes.end());
    EXPECT_NE(text.find("\"fm-keys\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"am-keys\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fm-wave\": \"square\""), std::string::npos) << text;

    first.Deactivate();
    first.Activate();
    const std::vector<int32_t> expected = Samples16(first.Run(4 * StepFrames, 512, Events(notes)));

    HostedPlugin second(EngineRate);
    ASSERT_TRUE(second.ok()) << second.error;
    second.SetControl("wave", 0);  // a port at another value than the state's sound
    second.Restore(saved);
    second.Activate();
    EXPECT_EQ(FirstDifference(Samples16(second.Run(4 * StepFrames, 512, Events(notes))), expected), -1);
    EXPECT_TRUE(second.logLines.empty());
}

// A saved sound that the sound-file reader refuses leaves the defaults, and says why in the log.
TEST(Plugin, RefusedStateLeavesDefaults)
{
    const std::vector<TimedMessage> notes = {{0, {0x90, 64, 127}}};
    const std::vector<int32_t> defaults = Oracle(notes, 3, 9, {});
    const struct {
        const char* text;
        const char* logged;
    } refusals[] = {
        {"{\"dorvane-sound\": 1, \"controls\": {\"duty\": 150}}", "controls.duty"},
        {"not json", "saved sound"},
        {"{\"dorvane-sound\": 99}", "saved sound"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        HostedPlugin plugin(EngineRate);
        ASSERT_TRUE(plugin.ok()) << plugin.error;
        plugin.SetControl("duty", 10);
        StoredState state = SeedState(9);
        std::vector<uint8_t> bytes(r.text, r.text + std::strlen(r.text) + 1);
        state[soundKey] = {atomString, bytes};
        plugin.Restore(state);
        plugin.Activate();
        EXPECT_EQ(FirstDifference(Samples16(plugin.Run(3 * StepFrames, 512, Events(notes))), defaults), -1);
        ASSERT_EQ(plugin.logLines.size(), 1u);
        EXPECT_NE(plugin.logLines[0].find(r.logged), std::string::npos) << plugin.logLines[0];
    }
}

// The host may write anything into a control port: a value is rounded to a whole number and held
// within the range, what is not a number is the default.
TEST(Plugin, PortsAtLimitsAndOutOfRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<Setting>> cases = {
        {{"wave", "square", 1}, {"duty", "1", 1}},
        {{"wave", "square", 1}, {"duty", "99", 99}},
        {{"wave", "square", 1}, {"duty", "1", -40}},
        {{"wave", "square", 1}, {"duty", "99", 1e9f}},
        {{"wave", "square", 1}, {"duty", "25", 24.6f}},
        {{"wave", "noise", 77}, {"octave", "-7", -100}},
        {{"wave", "sine", -3}, {"octave", "7", inf}},
        {{"wave", "triangle", 3}, {"apex", "50", nan}, {"level", "0", -inf}},
        {{"overdrive", "1000", 5000}, {"attack", "0", -1}, {"release", "100", 101}},
        {{"fm-depth", "2400", 2400.4f}, {"fm-octave", "-7", -7.4f}, {"am-depth", "100", 100}, {"am-octave", "14", 99}},
        {{"attack-level", "0", -0.4f}, {"decay", "100", 100.49f}, {"sustain", "0", -12}},
    };
    const std::vector<TimedMessage> notes = {{0, {0x90, 69, 127}}, {0, {0x91, 45, 127}}, {0, {0x92, 33, 127}},
                                             {7000, {0x80, 69, 0}}};
    for (const std::vector<Setting>& settings : cases) {
        std::string name;
        for (const Setting& s : settings)
            name += std::string(s.option) + "=" + std::to_string(s.port) + " ";
        SCOPED_TRACE(name);
        EXPECT_EQ(FirstDifference(PluginRender(notes, 4, 3, settings, 512), Oracle(notes, 4, 3, settings)), -1);
    }
}

// A controller moves the sound until the port changes again; a port that changes takes effect at
// the start of its block, as the controller's position would there.
TEST(Plugin, ControllerMovesTheSoundUntilThePortChanges)
{
    // CC 7 at 64 is level position 50; the port changes at frame 6000, inside the second buffer.
    const std::vector<TimedMessage> log = {{0, {0x90, 69, 127}}, {2000, {0xB0, 7, 20}}, {6000, {0xB0, 7, 64}}};
    const std::vector<int32_t> expected = Oracle(log, 10, 4, {});
    HostedPlugin plugin(EngineRate);
    Start(plugin, 4, {});
    std::vector<float> out = plugin.Run(3000, 1000, {{0, {0x90, 69, 127}}, {2000, {0xB0, 7, 20}}});
    plugin.SetControl("level", 100);  // its value as before: no change
    std::vector<float> more = plugin.Run(3000, 1000, {});
    out.insert(out.end(), more.begin(), more.end());
    plugin.SetControl("level", 50);
    more = plugin.Run(10 * StepFrames - 6000, 1000, {});
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(FirstDifference(Samples16(out), expected), -1);
}

// Garbage among the MIDI bytes is ignored as the window ignores it: events of other types, empty
// and long events, data bytes without a status, a status with a data byte of 128 or more and
// system messages.
TEST(Plugin, GarbageMidiIsIgnored)
{
    const std::vector<TimedMessage> valid = {{100, {0x90, 64, 127}}, {5000, {0x90, 67, 100}}, {11000, {0x80, 64, 0}}};
    const std::vector<int32_t> expected = Oracle(valid, 5, 6, {});
    std::vector<HostEvent> events = {
        {0, {}},
        {10, {0x45, 0x7F}},
        {20, {0x90, 0x80, 0x40}},
        {30, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {40, {0x90, 60, 127}, "http://lv2plug.in/ns/ext/atom#Chunk"},
        {50, {0xFF}},
        {60, {0xB0, 0x90, 0x10}},
        {100, {0x90, 64, 127}},
        {200, {0x91}},
        {300, {0x90, 64, 127, 0x90}},
        {5000, {0x90, 67, 100}},
        {6000, {0xC0, 0x85}},
        {7000, {0xE0, 0x80, 0x80}},
        {11000, {0x80, 64, 0}},
    };
    HostedPlugin plugin(EngineRate);
    Start(plugin, 6, {});
    EXPECT_EQ(FirstDifference(Samples16(plugin.Run(5 * StepFrames, 512, events)), expected), -1);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_tests DORVANE-RENDER\n");
        return 2;
    }
    rendererPath = argv[1];
    return RUN_ALL_TESTS();
}
