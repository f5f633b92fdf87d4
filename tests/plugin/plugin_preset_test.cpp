// Every factory sound as an LV2 preset, as a host finds and loads it through lilv: one preset for
// each sound that dorvane-render --list-sounds lists, labelled by its name, and each one, loaded
// into a fresh instance, playing a chord as dorvane-render plays it with --sound NAME.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include "tests/plugin/lv2_host.h"
#include "tests/plugin/plugin_oracle.h"

namespace {

constexpr uint64_t StepFrames = 4000;

// A state that holds the seed alone, so that the noise sounds draw as dorvane-render --seed draws.
StoredState SeedState(uint32_t seed)
{
    const int64_t value = seed;
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {{"urn:dorvane:synth#seed", {"http://lv2plug.in/ns/ext/atom#Long", bytes}}};
}

// The factory sounds' names as the renderer lists them: the lines under each category.
std::vector<std::string> ListedSounds()
{
    std::vector<std::string> names;
    std::FILE* pipe = popen(("'" + rendererPath + "' --list-sounds").c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        if (text.rfind("  ", 0) == 0)
            names.push_back(text.substr(2, text.find("  ", 2) - 2));
    }
    pclose(pipe);
    return names;
}

// The presets lilv finds for the plugin: label to URI.
std::map<std::string, std::string> PresetsByLabel()
{
    std::map<std::string, std::string> found;
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, "urn:dorvane:synth");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
    if (plugin != nullptr) {
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            lilv_world_load_resource(world, preset);
            LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
            if (labels != nullptr && lilv_nodes_size(labels) == 1)
                found[lilv_node_as_string(lilv_nodes_get_first(labels))] = lilv_node_as_uri(preset);
            lilv_nodes_free(labels);
        }
        lilv_nodes_free(presets);
    }
    lilv_node_free(label);
    lilv_node_free(presetClass);
    lilv_node_free(uri);
    lilv_world_free(world);
    return found;
}

TEST(PluginPresets, EveryFactorySoundIsAPresetThatPlaysAsTheRenderer)
{
    const std::vector<std::string> names = ListedSounds();
    ASSERT_GE(names.size(), 32u);
    const std::map<std::string, std::string> presets = PresetsByLabel();
    EXPECT_EQ(presets.size(), names.size());
    // A chord at step boundaries, held and released: the attack, the decay and the release heard.
    const std::vector<TimedMessage> chord = {
        {0, {0x90, 60, 127}}, {0, {0x90, 64, 127}}, {0, {0x90, 67, 127}}, {0, {0x90, 71, 127}},
        {40 * StepFrames, {0x80, 60, 0}}, {40 * StepFrames, {0x80, 64, 0}}, {40 * StepFrames, {0x80, 67, 0}},
        {40 * StepFrames, {0x80, 71, 0}}};
    constexpr uint32_t steps = 60;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto preset = presets.find(name);
        ASSERT_NE(preset, presets.end()) << "no preset labelled " << name;
        std::string error;
        const std::vector<int32_t> expected = RenderLog(chord, steps, {"--seed", "1", "--sound", name}, &error);
        ASSERT_EQ(error, "");
        HostedPlugin plugin(192000);
        ASSERT_TRUE(plugin.ok()) << plugin.error;
        plugin.Restore(SeedState(1));
        ASSERT_TRUE(plugin.LoadPreset(preset->second)) << plugin.error;
        plugin.Activate();
        std::vector<HostEvent> events;
        for (const TimedMessage& m : chord)
            events.push_back({m.frame, {m.bytes[0], m.bytes[1], m.bytes[2]}});
        const std::vector<int32_t> got = Samples16(plugin.Run(steps * StepFrames, 512, events));
        ASSERT_EQ(got.size(), expected.size());
        size_t first = got.size();
        for (size_t i = 0; i < got.size() && first == got.size(); ++i) {
            if (got[i] != expected[i])
                first = i;
        }
        EXPECT_EQ(first, got.size()) << "first difference at frame " << first / 2;
        EXPECT_TRUE(plugin.logLines.empty());
    }
}

}  // namespace
