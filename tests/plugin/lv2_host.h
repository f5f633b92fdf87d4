// A small LV2 host on lilv for the plugin's tests: loads the bundle that LV2_PATH finds, offers
// the URID map and the log, sets control ports by symbol, sends MIDI events at chosen frames, runs
// in blocks of a chosen size and collects both outputs; saves and restores the state through the
// plugin's state interface.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/log/log.h>

// An event of the atom sequence at its frame from the start of the run: a MIDI event unless type
// names another atom type.
struct HostEvent {
    uint64_t frame;
    std::vector<uint8_t> bytes;
    const char* type = nullptr;  // null: midi:MidiEvent
};

// What a state's save stored under one key.
struct StoredValue {
    std::string type;
    std::vector<uint8_t> bytes;
};
using StoredState = std::map<std::string, StoredValue>;

// The URIs that the host maps, for every instance of the process.
LV2_URID MapUri(const char* uri);
const char* UnmapUri(LV2_URID urid);

// A port as the bundle's Turtle describes it, read by lilv.
struct PortDescription {
    uint32_t index;
    std::string symbol;
    std::string name;
    std::vector<std::string> classes;     // the port's types' last parts: "InputPort", "ControlPort" ...
    std::vector<std::string> properties;  // lv2:portProperty, likewise: "integer", "enumeration" ...
    float minimum, maximum, initial;      // NaN where not given
    std::vector<std::pair<float, std::string>> scalePoints;  // in value order
};

class HostedPlugin {
public:
    // The plugin of this URI at this rate; ok() says whether lilv found and instantiated it.
    explicit HostedPlugin(double rate, const char* uri = "urn:dorvane:synth");
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    bool ok() const { return instance != nullptr; }
    std::string error;  // why not

    // The value of the input control port with this symbol (its default until set); false for none.
    bool SetControl(const std::string& symbol, float value);

    void Activate();
    void Deactivate();

    // Runs frames frames in blocks of blockFrames (the last one shorter), each event in the block of
    // its frame; the output interleaved, left then right.
    std::vector<float> Run(uint64_t frames, uint32_t blockFrames, const std::vector<HostEvent>& events);

    // The latency output port's value after the last run.
    float Latency() const { return latency; }

    // Every port, in index order.
    std::vector<PortDescription> Ports() const;

    StoredState Save();
    // Hands the state to the plugin's restore; an absent key is not offered.
    void Restore(const StoredState& state);

    // Loads the preset of this URI as a host does, through lilv: its port values set as controls,
    // its state handed to the plugin's restore. False, with error, when lilv finds no such preset.
    bool LoadPreset(const std::string& uri);

    // The lines the plugin logged.
    std::vector<std::string> logLines;

    // One run() of frames frames on the sequence and outputs as they stand.
    void RunBlock(uint32_t frames);

    // Called with true just before each run() and with false just after it.
    std::function<void(bool)> onRun;

private:
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::map<std::string, uint32_t> controlIndex;
    std::vector<float> controls;  // by port index
    float latency = 0.0f;
    std::vector<uint64_t> sequence;  // the atom sequence, 8-byte aligned
    std::vector<float> left, right;

    std::map<std::string, uint32_t> audioPorts;
    LV2_Log_Log logFeatureData = {};
    LV2_Feature mapFeature = {}, unmapFeature = {}, logFeature = {};
    const LV2_Feature* features[4] = {};

    void FillSequence(const std::vector<HostEvent>& events, size_t& next, uint64_t start, uint32_t frames);
};
