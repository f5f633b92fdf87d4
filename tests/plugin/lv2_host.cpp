/*
 * Hosts an LV2 plugin inside the test process: lilv finds and instantiates it, and the code here
 * supplies its features, port buffers, events and state storage. A caller constructs a
 * HostedPlugin, looks at its error, activates it, sets controls and calls Run, which cuts the time
 * into blocks, writes each block's events into the sequence buffer and gathers the two outputs
 * interleaved. Save and Restore pass the state through a map keyed by URI text. The URID table and
 * the lilv world are shared by all instances in the process; buffers, controls and log lines
 * belong to each one.
 */
#include "tests/plugin/lv2_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace {

// The URIDs of the process, 1 for the first URI mapped; the map is called from instantiate only.
std::mutex uriLock;
// A URI's URID is its index plus 1, so entries must not be removed or reordered: plugins keep the
// numbers they were given.
std::vector<std::string> uris;

LV2_URID MapFeature(LV2_URID_Map_Handle, const char* uri)
{
    return MapUri(uri);
}

const char* UnmapFeature(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return UnmapUri(urid);
}

LV2_URID_Map uridMap = {nullptr, MapFeature};
LV2_URID_Unmap uridUnmap = {nullptr, UnmapFeature};

// The handle is the HostedPlugin that the constructor put in the log feature, so each instance
// collects its own lines. A message longer than 2047 characters is stored cut short, while the
// returned count is that of the full text.
int LogVprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list ap)
{
    char line[2048];
    const int n = std::vsnprintf(line, sizeof line, format, ap);
    static_cast<HostedPlugin*>(handle)->logLines.push_back(line);
    return n;
}

int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = LogVprintf(handle, type, format, ap);
    va_end(ap);
    return n;
}

// The world, loaded once from LV2_PATH.
LilvWorld* World()
{
    // Loading reads the data of every installed bundle, so it is done on the first call and the
    // result kept for all later ones.
    static LilvWorld* world = [] {
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return world;
}

// The state's store and retrieve, on a StoredState.
LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                       uint32_t)
{
    auto& state = *static_cast<StoredState*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Key and type are kept as URIs instead of numbers, so a stored state doesn't depend on the
    // order in which URIs were mapped. The bytes are copied, since the plugin's pointer need not
    // outlive the call.
    state[UnmapUri(key)] = StoredValue{UnmapUri(type), std::vector<uint8_t>(bytes, bytes + size)};
    return LV2_STATE_SUCCESS;
}

// The reverse of Store. The pointer returned leads into the StoredState itself, which must
// therefore stay unchanged while the plugin reads it. A key that isn't there gives null, which is
// how LV2 says that a property is missing.
const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& state = *static_cast<const StoredState*>(handle);
    const auto found = state.find(UnmapUri(key));
    if (found == state.end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = MapUri(found->second.type.c_str());
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.bytes.data();
}

}  // namespace

// Gives the number of a URI, adding it to the table the first time. The search is linear, and the
// lock covers search and addition together, so two threads can't enter the same URI twice.
LV2_URID MapUri(const char* uri)
{
    std::lock_guard<std::mutex> hold(uriLock);
    for (size_t i = 0; i < uris.size(); ++i) {
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    }
    uris.push_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

const char* UnmapUri(LV2_URID urid)
{
    std::lock_guard<std::mutex> hold(uriLock);
    // 0 is no URID in LV2, and it and numbers not yet given out yield an empty string.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : "";
}

HostedPlugin::HostedPlugin(double rate, const char* uri)
{
    static std::mutex worldLock;
    // Constructors run one at a time, as they share the lilv world, which has no locking of its
    // own.
    std::lock_guard<std::mutex> hold(worldLock);
    LilvWorld* world = World();
    LilvNode* uriNode = lilv_new_uri(world, uri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    if (plugin == nullptr) {
        error = std::string("no plugin ") + uri + " in LV2_PATH";
        return;
    }
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // Sized once, before any port is connected: the plugin is given the addresses of these
    // elements, so the vector must not grow or move afterwards.
    controls.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        // Input controls alone get a symbol in controlIndex and start at their default. An output
        // such as the latency is a control port too, but SetControl must not reach it.
        if (lilv_port_is_a(plugin, port, controlClass) && lilv_port_is_a(plugin, port, inputClass)) {
            controlIndex[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
            controls[i] = defaults[i];
        }
    }
    lilv_node_free(controlClass);
    lilv_node_free(inputClass);

    static LV2_Log_Log logTemplate = {nullptr, LogPrintf, LogVprintf};
    logFeatureData = logTemplate;
    // The template is shared, but the handle is this instance's own. The plugin may keep the
    // pointer to the feature data, so the data is a member and not a local.
    logFeatureData.handle = this;
    mapFeature = {LV2_URID__map, &uridMap};
    unmapFeature = {LV2_URID__unmap, &uridUnmap};
    logFeature = {LV2_LOG__log, &logFeatureData};
    features[0] = &mapFeature;
    features[1] = &unmapFeature;
    features[2] = &logFeature;
    // LV2 ends the feature list with a null pointer, not with a count.
    features[3] = nullptr;
    instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) {
        error = "the plugin refused to be instantiated";
        return;
    }
    // 64 KiB held as 64-bit words, because atoms must start on an 8-byte boundary.
    sequence.assign(65536 / sizeof(uint64_t), 0);
    // Ports are told apart by symbol. Those not connected here are noted in audioPorts and get
    // their buffers in Run, where the block length is known.
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        if (symbol == "midi_in")
            lilv_instance_connect_port(instance, i, sequence.data());
        else if (symbol == "latency")
            lilv_instance_connect_port(instance, i, &latency);
        else if (controlIndex.count(symbol) != 0)
            lilv_instance_connect_port(instance, i, &controls[i]);
        else
            audioPorts[symbol] = i;
    }
}

HostedPlugin::~HostedPlugin()
{
    if (instance == nullptr)
        return;
    // LV2 wants an active instance deactivated before it is cleaned up. The plugin description
    // belongs to the world and isn't freed here.
    if (active)
        lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

bool HostedPlugin::SetControl(const std::string& symbol, float value)
{
    const auto found = controlIndex.find(symbol);
    if (found == controlIndex.end())
        return false;
    // The port is connected to this element, so the plugin sees the value at its next run without
    // any further call.
    controls[found->second] = value;
    return true;
}

void HostedPlugin::Activate()
{
    lilv_instance_activate(instance);
    active = true;
}

void HostedPlugin::Deactivate()
{
    lilv_instance_deactivate(instance);
    active = false;
}

// Writes the events that fall in the block starting at start into the plugin's input buffer, and
// moves next past them. Events must be sorted by frame, as the loop stops at the first one at or
// after the block's end.
void HostedPlugin::FillSequence(const std::vector<HostEvent>& events, size_t& next, uint64_t start, uint32_t frames)
{
    static const LV2_URID sequenceType = MapUri(LV2_ATOM__Sequence);
    static const LV2_URID midiType = MapUri(LV2_MIDI__MidiEvent);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
    seq->atom.type = sequenceType;
    seq->body.unit = 0;
    seq->body.pad = 0;
    uint8_t* base = reinterpret_cast<uint8_t*>(&seq->body);
    // Sizes count from the sequence's body: the atom's own 8-byte header is left out of used, of
    // capacity and of atom.size, as LV2 defines an atom's size.
    size_t used = sizeof(LV2_Atom_Sequence_Body);
    const size_t capacity = sequence.size() * sizeof(uint64_t) - sizeof(LV2_Atom);
    for (; next < events.size() && events[next].frame < start + frames; ++next) {
        const HostEvent& e = events[next];
        // The header takes 16 bytes and the data is padded to a multiple of 8. A 3-byte MIDI
        // message thus takes 16 + 8 = 24, and a sequence holding just that one has the size 8 + 24
        // = 32.
        const size_t size = sizeof(LV2_Atom_Event) + ((e.bytes.size() + 7) & ~size_t{7});
        if (used + size > capacity)
            break;
        auto* event = reinterpret_cast<LV2_Atom_Event*>(base + used);
        // Time counts from the start of the block: an event at frame 300 in the block starting at
        // 256 is written at 44.
        event->time.frames = static_cast<int64_t>(e.frame - start);
        event->body.type = e.type != nullptr ? MapUri(e.type) : midiType;
        // The size given is that of the data without its padding; a reader rounds it up itself to
        // find the next event.
        event->body.size = static_cast<uint32_t>(e.bytes.size());
        if (!e.bytes.empty())
            std::memcpy(event + 1, e.bytes.data(), e.bytes.size());
        used += size;
    }
    seq->atom.size = static_cast<uint32_t>(used);
}

void HostedPlugin::RunBlock(uint32_t frames)
{
    // The callback brackets the plugin's run and nothing else, so what a test observes between the
    // two calls leaves out the host's own work, such as filling the sequence.
    if (onRun)
        onRun(true);
    lilv_instance_run(instance, frames);
    if (onRun)
        onRun(false);
}

// Returns left and right samples in turn, 2 * frames in all. blockFrames must be above 0, or the
// loop would not advance. Frames count from 0 at each call, and so do those of the events.
std::vector<float> HostedPlugin::Run(uint64_t frames, uint32_t blockFrames, const std::vector<HostEvent>& events)
{
    left.assign(blockFrames, 0.0f);
    right.assign(blockFrames, 0.0f);
    // Connected anew at each call, since assign may have moved the buffers when the block length
    // changed.
    lilv_instance_connect_port(instance, audioPorts["out_l"], left.data());
    lilv_instance_connect_port(instance, audioPorts["out_r"], right.data());
    std::vector<float> out;
    out.reserve(2 * frames);
    size_t next = 0;
    for (uint64_t start = 0; start < frames; start += blockFrames) {
        // The last block is cut to what is left: 1000 frames in blocks of 256 run as 256, 256, 256
        // and 232.
        const uint32_t n = static_cast<uint32_t>(frames - start < blockFrames ? frames - start : blockFrames);
        FillSequence(events, next, start, n);
        RunBlock(n);
        for (uint32_t i = 0; i < n; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
    }
    return out;
}

namespace {

// "http://lv2plug.in/ns/lv2core#InputPort" as "InputPort".
std::string LastPart(const LilvNode* node)
{
    const std::string uri = lilv_node_as_uri(node);
    const size_t at = uri.find_last_of("#/");
    return at == std::string::npos ? uri : uri.substr(at + 1);
}

}  // namespace

// Describes the ports as the plugin's data files declare them, through lilv. It needs the plugin
// found but no instance.
std::vector<PortDescription> HostedPlugin::Ports() const
{
    std::vector<PortDescription> ports;
    LilvWorld* world = World();
    LilvNode* propertyNode = lilv_new_uri(world, LV2_CORE__portProperty);
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(count), maximum(count), initial(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), initial.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        PortDescription d;
        d.index = i;
        d.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        LilvNode* name = lilv_port_get_name(plugin, port);
        d.name = lilv_node_as_string(name);
        // The name is a new node that the caller must free, as are the property and scale point
        // collections below. The symbol and the classes belong to the port and are left alone.
        lilv_node_free(name);
        LILV_FOREACH(nodes, it, lilv_port_get_classes(plugin, port))
            d.classes.push_back(LastPart(lilv_nodes_get(lilv_port_get_classes(plugin, port), it)));
        LilvNodes* properties = lilv_port_get_value(plugin, port, propertyNode);
        LILV_FOREACH(nodes, it, properties)
            d.properties.push_back(LastPart(lilv_nodes_get(properties, it)));
        lilv_nodes_free(properties);
        d.minimum = minimum[i];
        d.maximum = maximum[i];
        d.initial = initial[i];
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            d.scalePoints.push_back({lilv_node_as_float(lilv_scale_point_get_value(point)),
                                     lilv_node_as_string(lilv_scale_point_get_label(point))});
        }
        lilv_scale_points_free(points);
        // Sorted so that the result doesn't depend on the order in which lilv hands the points
        // over.
        std::sort(d.scalePoints.begin(), d.scalePoints.end());
        ports.push_back(d);
    }
    lilv_node_free(propertyNode);
    return ports;
}

// The plugin calls Store once for each property during save. A plugin without the state interface
// gives an empty state.
StoredState HostedPlugin::Save()
{
    StoredState state;
    const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (iface != nullptr)
        iface->save(lilv_instance_get_handle(instance), Store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    return state;
}

namespace {

// A preset's port value, as lilv hands it over: a float.
void SetPresetPort(const char* symbol, void* host, const void* value, uint32_t size, uint32_t type)
{
    // A value of another type or size is passed over, and a symbol that is no input control
    // changes nothing, as SetControl just returns false.
    if (size == sizeof(float) && type == MapUri(LV2_ATOM__Float)) {
        float f = 0.0f;
        std::memcpy(&f, value, sizeof f);
        static_cast<HostedPlugin*>(host)->SetControl(symbol, f);
    }
}

}  // namespace

bool HostedPlugin::LoadPreset(const std::string& uri)
{
    LilvWorld* world = World();
    LilvNode* node = lilv_new_uri(world, uri.c_str());
    // The preset's own file has to be read into the world first; its bundle's manifest merely
    // points to it.
    lilv_world_load_resource(world, node);
    LilvState* state = lilv_state_new_from_world(world, static_cast<LV2_URID_Map*>(mapFeature.data), node);
    lilv_node_free(node);
    if (state == nullptr) {
        error = "lilv finds no preset " + uri;
        return false;
    }
    // Port values go through SetPresetPort into the controls, and any properties go to the
    // plugin's state interface. Nothing of the state is needed after that, so it is freed at once.
    lilv_state_restore(state, instance, SetPresetPort, this, 0, features);
    lilv_state_free(state);
    return true;
}

void HostedPlugin::Restore(const StoredState& state)
{
    // The cast to a non-const pointer is there because the LV2 handle is a plain void*. Retrieve
    // turns it back to const and just reads.
    const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (iface != nullptr)
        iface->restore(lilv_instance_get_handle(instance), Retrieve, const_cast<StoredState*>(&state), 0, features);
}
