// Random atom sequences into the plugin's run(), as a host that misbehaves might send them: blocks
// of random lengths; events of random types and sizes, at frames out of order, negative or past the
// block; events cut short by the sequence's end; sequences copied from raw bytes; and control ports
// holding any float, NaN and the infinities among them. Whatever comes, run() writes every frame of
// both outputs and nothing past them, each sample finite, and the latency it reports stays put.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "plugin/plugin_ports.h"

namespace {

constexpr uint32_t MostFrames = 4096;
constexpr std::size_t SequenceBytes = 8192;
constexpr uint32_t Guard = 16;  // frames past each output that run() must leave alone
constexpr float Untouched = 12345.0f;
const double Rates[] = {192000, 48000, 44100, 96000, 88200};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::map<std::string, LV2_URID> uris;

LV2_URID Map(LV2_URID_Map_Handle, const char* uri)
{
    return uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1)).first->second;
}

// The fuzzer's bytes, taken from the front; zeros once they run out.
struct Bytes {
    const uint8_t* data;
    std::size_t left;

    uint32_t Take(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 8;
            if (left > 0) {
                value |= *data++;
                --left;
            }
        }
        return value;
    }
};

// An event of the sequence being built, wherever the bytes put it.
void AddEvent(std::vector<uint8_t>& body, int64_t frame, LV2_URID type, const uint8_t* bytes, uint32_t size)
{
    LV2_Atom_Event event = {};
    event.time.frames = frame;
    event.body.size = size;
    event.body.type = type;
    const std::size_t at = body.size();
    body.resize(at + sizeof event + lv2_atom_pad_size(size));
    std::memcpy(body.data() + at, &event, sizeof event);
    std::memcpy(body.data() + at + sizeof event, bytes, size);
}

}  // namespace

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Bytes in{data, size};
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    Check(descriptor != nullptr);

    LV2_URID_Map map = {nullptr, Map};
    const LV2_URID midiEvent = Map(nullptr, LV2_MIDI__MidiEvent);
    const LV2_URID sequenceType = Map(nullptr, LV2_ATOM__Sequence);
    const LV2_URID intType = Map(nullptr, LV2_ATOM__Int);
    const int32_t most = MostFrames;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof most, intType, &most},
        {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof most, intType, &most},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

    // A rate the plugin may not take is tried at the engine's own, which it always takes.
    const double rate = Rates[in.Take(1) % (sizeof Rates / sizeof Rates[0])];
    LV2_Handle plugin = descriptor->instantiate(descriptor, rate, "/nonexistent/", features);
    if (plugin == nullptr)
        plugin = descriptor->instantiate(descriptor, Rates[0], "/nonexistent/", features);
    Check(plugin != nullptr);

    std::vector<float> left(MostFrames + Guard), right(MostFrames + Guard);
    float controls[ControlCount];
    for (uint32_t c = 0; c < ControlCount; ++c)
        controls[c] = static_cast<float>(ControlValueRange(c).initial);
    float latency = -1.0f;
    descriptor->connect_port(plugin, OutLeftPort, left.data());
    descriptor->connect_port(plugin, OutRightPort, right.data());
    for (uint32_t c = 0; c < ControlCount; ++c)
        descriptor->connect_port(plugin, FirstControlPort + c, &controls[c]);
    descriptor->connect_port(plugin, LatencyPort, &latency);
    if (descriptor->activate != nullptr)
        descriptor->activate(plugin);

    float reported = -1.0f;
    for (int block = 0; block < 64 && in.left > 0; ++block) {
        const uint32_t frames = in.Take(2) % (MostFrames + 1);
        const uint32_t how = in.Take(1);
        // Any float in the control ports, NaN and the infinities among them.
        if (how & 1) {
            for (uint32_t c = 0; c < ControlCount; ++c) {
                const uint32_t bits = in.Take(4);
                std::memcpy(&controls[c], &bits, sizeof bits);
            }
        }
        std::vector<uint8_t> body(sizeof(LV2_Atom_Sequence_Body), 0);
        if (how & 2) {
            // The sequence's body as the bytes have it: headers, sizes and types at random.
            const uint32_t count = in.Take(2) % (SequenceBytes - sizeof(LV2_Atom));
            for (uint32_t i = 0; i < count && in.left > 0; ++i)
                body.push_back(static_cast<uint8_t>(in.Take(1)));
        } else {
            // Events one by one: frames moving back and forth, MIDI and other types, any size.
            int64_t frame = 0;
            const uint32_t events = in.Take(1) % 40;
            for (uint32_t e = 0; e < events && in.left > 0; ++e) {
                frame += static_cast<int16_t>(in.Take(2));
                const uint32_t kind = in.Take(1);
                const LV2_URID type = kind < 200 ? midiEvent : kind < 220 ? intType : in.Take(4);
                const uint32_t length = kind % 8 == 7 ? in.Take(1) : kind % 4;
                uint8_t bytes[256] = {};
                for (uint32_t i = 0; i < length; ++i)
                    bytes[i] = static_cast<uint8_t>(in.Take(1));
                if (body.size() + sizeof(LV2_Atom_Event) + lv2_atom_pad_size(length) + sizeof(LV2_Atom) > SequenceBytes)
                    break;
                AddEvent(body, frame, type, bytes, length);
            }
        }
        // The size the sequence claims: what it holds, or less (its last event cut short), within
        // the port's buffer as a host guarantees.
        uint32_t claimed = static_cast<uint32_t>(body.size());
        if (how & 4)
            claimed -= in.Take(1) % (claimed + 1);
        if (claimed > SequenceBytes - sizeof(LV2_Atom))
            claimed = SequenceBytes - sizeof(LV2_Atom);
        // The port's buffer ends where the sequence does: a read past it is caught.
        std::vector<uint8_t> sequence(sizeof(LV2_Atom) + claimed);
        const LV2_Atom header = {claimed, sequenceType};
        std::memcpy(sequence.data(), &header, sizeof header);
        std::memcpy(sequence.data() + sizeof header, body.data(), body.size() < claimed ? body.size() : claimed);
        descriptor->connect_port(plugin, MidiInPort, sequence.data());

        for (uint32_t i = 0; i < MostFrames + Guard; ++i)
            left[i] = right[i] = i < frames ? NAN : Untouched;
        descriptor->run(plugin, frames);
        for (uint32_t i = 0; i < MostFrames + Guard; ++i) {
            if (i < frames) {
                Check(std::isfinite(left[i]) && std::isfinite(right[i]));
                Check(std::fabs(left[i]) <= 2.0f && std::fabs(right[i]) <= 2.0f);
            } else {
                Check(left[i] == Untouched && right[i] == Untouched);
            }
        }
        Check(std::isfinite(latency) && latency >= 0.0f);
        Check(reported < 0.0f || latency == reported);
        reported = latency;
        descriptor->connect_port(plugin, MidiInPort, nullptr);
    }

    if (descriptor->deactivate != nullptr)
        descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
    return 0;
}
