// The LV2 glue of the instrument plugin: the descriptor, the ports, the MIDI events of the atom
// sequence, the state (the sound as a sound file, and the seed) and the host's log. run()
// allocates nothing, takes no lock and does no I/O.
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "plugin/plugin_instance.h"
#include "plugin/plugin_ports.h"
#include "sound/sound_file.h"

namespace {

// The state's two properties.
const std::string soundKeyUri = std::string(PluginUri) + "#sound";
// Saved states are looked up by these URIs, so a changed name would leave the properties of older
// states unfound.
const std::string seedKeyUri = std::string(PluginUri) + "#seed";

// One instance as the host's handle points to it. The URIDs are mapped once in Instantiate, so
// that Run compares plain numbers. The port pointers lead to the host's memory and are null until
// ConnectPort sets them.
struct Plugin {
    PluginInstance instance;
    LV2_URID midiEvent;
    LV2_URID atomString;
    LV2_URID atomLong;
    LV2_URID soundKey;
    LV2_URID seedKey;
    LV2_Log_Logger logger;
    bool logOffered;
    const LV2_Atom_Sequence* midiIn;
    float* out[2];
    const float* control[ControlCount];
    float* latency;
};

// Walks the host's array up to its closing null. A null result means the feature is absent or came
// without data.
const void* FindFeature(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    }
    return nullptr;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(FindFeature(features, LV2_URID__map)));
    // The range is tested before the cast, which is undefined for a value that does not fit, and
    // the negated form also turns away NaN. The last test wants a whole number: 44100.5 becomes
    // 44100, differs, and is refused.
    if (map == nullptr || !(rate >= 1.0 && rate <= 4294967295.0) || rate != static_cast<uint32_t>(rate))
        return nullptr;
    Plugin* plugin = new (std::nothrow) Plugin{};
    if (plugin == nullptr)
        return nullptr;
    plugin->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    plugin->atomString = map->map(map->handle, LV2_ATOM__String);
    plugin->atomLong = map->map(map->handle, LV2_ATOM__Long);
    plugin->soundKey = map->map(map->handle, soundKeyUri.c_str());
    plugin->seedKey = map->map(map->handle, seedKeyUri.c_str());
    auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(FindFeature(features, LV2_LOG__log)));
    // Remembered because the logger writes to standard error when it has no host log; each message
    // is sent only when this is true.
    plugin->logOffered = log != nullptr;
    lv2_log_logger_init(&plugin->logger, map, log);
    char why[160];
    if (!OpenInstance(plugin->instance, static_cast<uint32_t>(rate), why, sizeof why)) {
        if (plugin->logOffered)
            lv2_log_error(&plugin->logger, "%s: %s\n", PluginName, why);
        delete plugin;
        return nullptr;
    }
    // The seed of a new instance; the state keeps it from then on.
    plugin->instance.seed = std::random_device{}();
    SetInstanceSound(plugin->instance, DefaultSound());
    // Ports that a host sets before the first block are a sound chosen for the new instance.
    plugin->instance.portsTaken = true;
    return plugin;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    // A port index outside the known ranges is ignored. The subtractions need the right output
    // numbered directly after the left, and the control ports consecutive in the order of
    // controlValues.
    Plugin& plugin = *static_cast<Plugin*>(handle);
    if (port == MidiInPort)
        plugin.midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == OutLeftPort || port == OutRightPort)
        plugin.out[port - OutLeftPort] = static_cast<float*>(data);
    else if (port >= FirstControlPort && port < FirstControlPort + ControlCount)
        plugin.control[port - FirstControlPort] = static_cast<const float*>(data);
    else if (port == LatencyPort)
        plugin.latency = static_cast<float*>(data);
}

void Activate(LV2_Handle handle)
{
    ActivateInstance(static_cast<Plugin*>(handle)->instance);
}

// The MIDI events of an atom sequence in its order, each with its frame. An event that does not
// fit in what the sequence's size leaves ends it; events of other types are passed over.
struct MidiEvents {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    LV2_URID midiEvent = 0;

    MidiEvents(const LV2_Atom_Sequence* sequence, LV2_URID midi) : midiEvent(midi)
    {
        // The atom's size counts what follows its own header, so it includes the sequence body's 8
        // bytes: an empty sequence has size 8 and starts with next equal to end. Anything smaller
        // leaves next null, which Take reads as the end.
        if (sequence == nullptr || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body))
            return;
        const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
        next = body + sizeof(LV2_Atom_Sequence_Body);
        end = body + sequence->atom.size;
    }

    // The next MIDI event, or null at the end.
    const LV2_Atom_Event* Take()
    {
        while (next != nullptr && static_cast<size_t>(end - next) >= sizeof(LV2_Atom_Event)) {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(next);
            const size_t room = static_cast<size_t>(end - next) - sizeof(LV2_Atom_Event);
            if (event->body.size > room)
                break;
            // Events are padded to 8 bytes: a 3-byte message takes 16 for the header and 8 for the
            // data, 24 in all. When the last event's padding is cut off, next stops at end and the
            // event is still returned.
            const size_t step = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
            next = step <= static_cast<size_t>(end - next) ? next + step : end;
            if (event->body.type == midiEvent)
                return event;
        }
        next = nullptr;
        return nullptr;
    }
};

// Takes the controls, then renders the block in pieces of at most pieceHostFrames. Within a piece
// the engine is rendered up to each event, the event is played, and the rest follows; FinishPiece
// then fills the host's outputs for that piece.
void Run(LV2_Handle handle, uint32_t frames)
{
    Plugin& plugin = *static_cast<Plugin*>(handle);
    PluginInstance& instance = plugin.instance;
    if (plugin.latency != nullptr)
        *plugin.latency = static_cast<float>(instance.resampler.Latency());

    int32_t values[ControlCount];
    // A control port that is not connected keeps the value the instance already has.
    for (uint32_t c = 0; c < ControlCount; ++c)
        values[c] = plugin.control[c] != nullptr ? ControlValue(c, *plugin.control[c]) : instance.controlValues[c];
    SetControls(instance, values);

    float* left = plugin.out[0];
    float* right = plugin.out[1];
    if (left == nullptr || right == nullptr)
        return;
    // Each event at its frame, in the sequence's order: a frame before the last event's is taken as
    // the last event's, one past the block as the block's end (the event then plays from the next
    // block on).
    MidiEvents events(plugin.midiIn, plugin.midiEvent);
    const LV2_Atom_Event* event = events.Take();
    uint32_t eventFrame = 0;
    // With 256 frames in the block, events at 10, 5 and 300 are taken at 10, 10 and 256. Asking
    // again for the same event gives the same frame, which the loop below relies on when an event
    // waits for a later piece.
    auto frameOf = [&](const LV2_Atom_Event* e) {
        const int64_t f = e->time.frames;
        return f < eventFrame ? eventFrame : f > frames ? frames : static_cast<uint32_t>(f);
    };
    for (uint32_t start = 0; start < frames;) {
        const uint32_t n = frames - start < instance.pieceHostFrames ? frames - start : instance.pieceHostFrames;
        std::size_t rendered = 0;
        // The condition sets eventFrame even when the event lies beyond this piece. Such an event
        // stays in hand for the next one, so eventFrame is never below start here and the
        // subtraction cannot wrap.
        for (; event != nullptr && (eventFrame = frameOf(event)) < start + n; event = events.Take()) {
            const std::size_t at = EngineFrameInPiece(instance, eventFrame - start);
            RenderEngine(instance, rendered, at);
            rendered = at;
            // The MIDI bytes lie directly behind the event's header.
            PlayMidi(instance, reinterpret_cast<const uint8_t*>(event + 1), event->body.size);
        }
        RenderEngine(instance, rendered, PieceEngineFrames(instance, n));
        FinishPiece(instance, left + start, right + start, n);
        start += n;
    }
    // What is left was placed at the block's end. In a block of 0 frames that is every event, as
    // the loop above does not run.
    for (; event != nullptr; event = events.Take())
        PlayMidi(instance, reinterpret_cast<const uint8_t*>(event + 1), event->body.size);
}

void Cleanup(LV2_Handle handle)
{
    delete static_cast<Plugin*>(handle);
}

LV2_State_Status SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*)
{
    Plugin& plugin = *static_cast<Plugin*>(handle);
    const std::string text = WriteSoundText(ReadSound(plugin.instance.published));
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The size includes the closing zero, which an atom string must carry; RestoreState takes it
    // off again.
    LV2_State_Status status = store(state, plugin.soundKey, text.c_str(), text.size() + 1, plugin.atomString, flags);
    if (status != LV2_STATE_SUCCESS)
        return status;
    // An atom Long has 64 bits, so the seed is widened before its address is handed over.
    const int64_t seed = plugin.instance.seed;
    return store(state, plugin.seedKey, &seed, sizeof seed, plugin.atomLong, flags);
}

LV2_State_Status RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*)
{
    Plugin& plugin = *static_cast<Plugin*>(handle);
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* seed = retrieve(state, plugin.seedKey, &size, &type, &flags);
    // A seed that is missing, or of another type or size, leaves the instance's present one. The
    // bytes are copied out because the host's pointer need not be aligned for an int64_t.
    if (seed != nullptr && type == plugin.atomLong && size == sizeof(int64_t)) {
        int64_t value = 0;
        std::memcpy(&value, seed, sizeof value);
        plugin.instance.seed = static_cast<uint32_t>(value);
    }

    Sound sound = DefaultSound();
    const void* text = retrieve(state, plugin.soundKey, &size, &type, &flags);
    if (text != nullptr) {
        std::string message;
        // An atom string ends with its zero, which is not the file's.
        const char* bytes = static_cast<const char*>(text);
        // Four bytes "abc" and zero give length 3; text without a closing zero is taken whole.
        const size_t length = type == plugin.atomString && size > 0 && bytes[size - 1] == '\0' ? size - 1 : size;
        // Read into a sound of its own, so that a text that fails halfway leaves none of its
        // values in the defaults.
        Sound read = DefaultSound();
        if (type != plugin.atomString)
            message = "the saved sound is not text";
        else if (ReadSoundText(bytes, length, "the saved sound", &read, &message))
            sound = read;
        if (!message.empty() && plugin.logOffered)
            lv2_log_error(&plugin.logger, "%s: %s; the sound is left at its defaults\n", PluginName, message.c_str());
    }
    // Reached on every path: with no saved sound, or an unreadable one, the instance goes to the
    // defaults instead of keeping its earlier sound, and the host is still told of success.
    SetInstanceSound(plugin.instance, sound);
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface stateInterface = {SaveState, RestoreState};

const void* ExtensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    return nullptr;
}

// The entries go by position; the null is deactivate, which LV2 lets a plugin leave out. Hosts
// keep this pointer, so the descriptor has to last as long as the library is loaded.
const LV2_Descriptor descriptor = {PluginUri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Hosts count up from 0 until they get null, so this announces a single plugin.
    return index == 0 ? &descriptor : nullptr;
}
