// The LV2 plugin's run(), loaded from the built bundle as a host loads it, as a share of one core
// (core_percent: the time run() takes per second of sound, in percent of a second): at 48000 Hz in
// blocks of 64 and 512 frames, with 16 voices held, without modulators and in the panel's worst
// case (all 176 modulator keys on, at full depth); beside the same at 192000 Hz, where the plugin
// does not resample, the renderer's figure for the same work (the engine alone at 192000 Hz), and
// the resampler alone on the engine's sound. instance_kib: the memory an instance takes, measured
// around instantiate and activate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <malloc.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "bench/render_cases.h"
#include "plugin/plugin_ports.h"
#include "resample/resampler.h"
#include "sound/sound.h"
#include "sound/sound_file.h"

namespace {

constexpr uint32_t MostFrames = 4096;

std::map<std::string, LV2_URID> uris;

LV2_URID Map(LV2_URID_Map_Handle, const char* uri)
{
    return uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1)).first->second;
}

const LV2_Descriptor* Descriptor()
{
    static const LV2_Descriptor* descriptor = [] {
        void* library = dlopen(DORVANE_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return static_cast<const LV2_Descriptor*>(nullptr);
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
        return entry != nullptr ? entry(0) : nullptr;
    }();
    return descriptor;
}

// The state the plugin saved, to be handed back with its sound replaced.
struct Stored {
    uint32_t type;
    std::string bytes;
};
std::map<uint32_t, Stored> stored;
std::string soundText;

LV2_State_Status Store(LV2_State_Handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    stored[key] = {type, std::string(static_cast<const char*>(value), size)};
    return LV2_STATE_SUCCESS;
}

const void* Retrieve(LV2_State_Handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto found = stored.find(key);
    if (found == stored.end())
        return nullptr;
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The sound, as the sound file of the case; the rest as saved.
    if (found->second.type == Map(nullptr, LV2_ATOM__String)) {
        *size = soundText.size() + 1;
        return soundText.c_str();
    }
    *size = found->second.bytes.size();
    return found->second.bytes.data();
}

class Instance {
public:
    Instance(double rate, bool worst)
    {
        const LV2_Descriptor* d = Descriptor();
        if (d == nullptr) {
            error = std::string("cannot load ") + DORVANE_PLUGIN_LIBRARY + ": " + dlerror();
            return;
        }
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
        const struct mallinfo2 before = mallinfo2();
        handle = d->instantiate(d, rate, "", features);
        if (handle == nullptr) {
            error = "the plugin does not run at " + std::to_string(static_cast<int>(rate)) + " Hz";
            return;
        }
        for (uint32_t c = 0; c < ControlCount; ++c) {
            controls[c] = static_cast<float>(ControlValueRange(c).initial);
            d->connect_port(handle, FirstControlPort + c, &controls[c]);
        }
        d->connect_port(handle, MidiInPort, sequence.data());
        d->connect_port(handle, OutLeftPort, left.data());
        d->connect_port(handle, OutRightPort, right.data());
        d->connect_port(handle, LatencyPort, &latency);
        if (worst)
            WorstSound(d);
        if (d->activate != nullptr)
            d->activate(handle);
        const struct mallinfo2 after = mallinfo2();
        bytes = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
        // 16 voices, the notes the renderer's cases hold, through their attack and decay.
        std::vector<uint8_t> notes;
        for (int v = 0; v < VoiceCount; ++v)
            notes.insert(notes.end(), {0x90, static_cast<uint8_t>(36 + 3 * v), 127});
        Run(512, notes);
        for (int b = 0; b < static_cast<int>(rate) / 4 / 512; ++b)
            Run(512, {});
    }

    ~Instance()
    {
        if (handle != nullptr)
            Descriptor()->cleanup(handle);
    }

    // One run() of frames frames, with these MIDI messages (three bytes each) at its first frame.
    void Run(uint32_t frames, const std::vector<uint8_t>& messages)
    {
        auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
        atom->atom.type = Map(nullptr, LV2_ATOM__Sequence);
        atom->body.unit = 0;
        atom->body.pad = 0;
        uint32_t size = sizeof(LV2_Atom_Sequence_Body);
        for (size_t m = 0; m + 3 <= messages.size(); m += 3) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&atom->body) + size);
            event->time.frames = 0;
            event->body.size = 3;
            event->body.type = Map(nullptr, LV2_MIDI__MidiEvent);
            std::memcpy(event + 1, &messages[m], 3);
            size += sizeof(LV2_Atom_Event) + 8;
        }
        atom->atom.size = size;
        Descriptor()->run(handle, frames);
    }

    LV2_Handle handle = nullptr;
    std::string error;
    std::size_t bytes = 0;
    float latency = 0.0f;

private:
    // All 88 keys of both modulator keyboards on, through the state; the depths at full, sine
    // everywhere, through the ports.
    void WorstSound(const LV2_Descriptor* d)
    {
        const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
        if (state == nullptr) {
            error = "the plugin has no state interface";
            return;
        }
        Sound sound = DefaultSound();
        for (int r = 0; r < RowCount; ++r)
            sound.waveform[r] = Sine;
        for (int n = LowestKey; n <= HighestKey; ++n)
            sound.keys[FrequencyModulation][n] = sound.keys[AmplitudeModulation][n] = true;
        sound.position[FindNamedTrackbar("fm-depth")] = 100;  // one semitone, as the renderer's case
        sound.position[FindNamedTrackbar("am-depth")] = 100;
        soundText = WriteSoundText(sound);
        stored.clear();
        state->save(handle, Store, nullptr, 0, nullptr);
        state->restore(handle, Retrieve, nullptr, 0, nullptr);
        for (uint32_t c = 0; c < ControlCount; ++c)
            controls[c] = static_cast<float>(SoundControlValue(sound, c));
    }

    LV2_URID_Map map = {nullptr, Map};
    int32_t most = MostFrames;
    LV2_Options_Option options[3] = {
        {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof most, Map(nullptr, LV2_ATOM__Int), &most},
        {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof most, Map(nullptr, LV2_ATOM__Int), &most},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature = {LV2_URID__map, &map};
    LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    float controls[ControlCount] = {};
    std::vector<uint64_t> sequence = std::vector<uint64_t>(1024);
    std::vector<float> left = std::vector<float>(MostFrames), right = std::vector<float>(MostFrames);
};

// The time the loop took per second of sound, in percent: the share of one core it needs to keep up.
class CoreShare {
public:
    CoreShare() : start(std::chrono::steady_clock::now()) {}
    void Set(benchmark::State& state, double frames, double rate) const
    {
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double sound = static_cast<double>(state.iterations()) * frames / rate;
        state.counters["core_percent"] = sound > 0 ? 100.0 * taken / sound : 0.0;
    }

private:
    std::chrono::steady_clock::time_point start;
};

void PluginRun(benchmark::State& state, bool worst)
{
    const double rate = static_cast<double>(state.range(0));
    const uint32_t block = static_cast<uint32_t>(state.range(1));
    Instance instance(rate, worst);
    if (!instance.error.empty()) {
        state.SkipWithError(instance.error.c_str());
        return;
    }
    const CoreShare share;
    for (auto _ : state)
        instance.Run(block, {});
    share.Set(state, block, rate);
    state.counters["instance_kib"] = static_cast<double>(instance.bytes) / 1024;
    state.counters["latency_frames"] = instance.latency;
}

// The renderer's case of the same work.
const RenderCase& Case(bool worst)
{
    static const std::vector<RenderCase> cases = RenderCases();
    const char* name = worst ? "Worst_16Voices_176Keys/Sine" : "Voices16_NoModulators/Sine";
    for (const RenderCase& c : cases) {
        if (c.name == name)
            return c;
    }
    return cases.front();
}

void EngineRender(benchmark::State& state, bool worst)
{
    static int16_t buffer[2 * BufferFrames];
    PrepareCase(Case(worst));
    const CoreShare share;
    for (auto _ : state) {
        RenderCaseBuffer(Case(worst), buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    share.Set(state, BufferFrames, SampleRate);
}

// The resampler alone, on a buffer of the engine's 16 voices.
void ResampleAlone(benchmark::State& state)
{
    static int16_t buffer[2 * BufferFrames];
    static float left[3 * BufferFrames], right[3 * BufferFrames];
    PrepareCase(Case(false));
    RenderCaseBuffer(Case(false), buffer);
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    Resampler resampler;
    char why[240];
    if (!resampler.Open(rate, BufferFrames, why, sizeof why)) {
        state.SkipWithError(why);
        return;
    }
    const CoreShare share;
    for (auto _ : state) {
        resampler.Push(buffer, BufferFrames);
        resampler.Pull(left, right, resampler.Ready());
        benchmark::DoNotOptimize(left);
    }
    share.Set(state, BufferFrames, SampleRate);
}

const bool registered = [] {
    auto settle = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
    };
    for (bool worst : {false, true}) {
        const std::string name = worst ? "Worst_16Voices_176Keys" : "Voices16_NoModulators";
        settle(benchmark::RegisterBenchmark(("plugin/" + name).c_str(), PluginRun, worst)
                   ->Args({48000, 64})
                   ->Args({48000, 512})
                   ->Args({44100, 512})
                   ->Args({192000, 512}));
        settle(benchmark::RegisterBenchmark(("engine/" + name + "/192000").c_str(), EngineRender, worst));
    }
    settle(benchmark::RegisterBenchmark("resampler/Voices16_NoModulators", ResampleAlone)->Arg(48000)->Arg(44100));
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
