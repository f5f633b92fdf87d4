// dorvane-lv2-turtle OUTDIR BINARY: writes the bundle's manifest.ttl, dorvane.ttl and presets.ttl
// into OUTDIR, BINARY being the shared library's file name. Run by the build, so that every port's
// range, default, label and waveform name comes from the core's own tables, and every factory
// sound of the core's bank is a preset.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/plugin_ports.h"
#include "sound/bank.h"
#include "sound/sound_file.h"
#include "ui/trackbars.h"

namespace {

// Heads both dorvane.ttl and presets.ttl, since prefixes hold only within the Turtle file that
// declares them. A new prefixed name in either needs its prefix here.
const char prefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

// Written between plain quotes without going through TurtleString, so it must hold no quote,
// backslash or line break.
const char description[] =
    "A small polyphonic synthesizer: sixteen voices of six waveforms, each with overdrive, an "
    "envelope and a ceiling, modulated in frequency and in amplitude by the keys switched on in two "
    "modulator keyboards.";

// "fm-depth" as a label: "FM depth".
std::string HumanName(const char* name)
{
    std::string text = name;
    // The hyphens go first, because the test below looks for "fm " and "am " with a space.
    for (char& ch : text) {
        if (ch == '-')
            ch = ' ';
    }
    // "fm-depth" is "fm depth" by now and becomes "FM depth", while "attack" takes the other
    // branch and becomes "Attack". The arithmetic on the first letter expects a lowercase a to z,
    // so a name must not be empty or start with anything else.
    if (text.compare(0, 3, "fm ") == 0 || text.compare(0, 3, "am ") == 0) {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
        text[1] = 'M';
    } else {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// A trackbar's label, its unit shown as the values of the two ends: "Attack (0.00 s to 1.00 s)".
std::string TrackbarLabel(uint32_t c)
{
    const NamedTrackbar& named = namedTrackbars[c];
    // The result is dereferenced at once, so every named trackbar needs an id that FindTrackbar
    // knows.
    const TrackbarSetup& setup = *FindTrackbar(named.id);
    char low[48];
    char high[48];
    // The ends come from the trackbar's own setup, in positions, and not from ControlValueRange,
    // whose values are the port's.
    TrackbarValueText(named.id, setup.minimum, low, sizeof low);
    TrackbarValueText(named.id, setup.maximum, high, sizeof high);
    return HumanName(named.name) + " (" + low + " to " + high + ")";
}

void WriteControlPort(std::FILE* out, uint32_t c)
{
    char symbol[32];
    // WritePresets gets its symbols from the same call with the same buffer size; a preset finds
    // its port by this text, so the two must stay equal.
    ControlSymbol(c, symbol, sizeof symbol);
    const ControlRange range = ControlValueRange(c);
    const bool trackbar = ControlIsTrackbar(c);
    const std::string label = trackbar ? TrackbarLabel(c) : HumanName(waveformListNames[c - TrackbarCount]);
    std::fprintf(out,
                 "    [\n"
                 "        a lv2:InputPort , lv2:ControlPort ;\n"
                 "        lv2:index %u ;\n"
                 "        lv2:symbol \"%s\" ;\n"
                 "        lv2:name \"%s\" ;\n"
                 "        lv2:default %d ;\n"
                 "        lv2:minimum %d ;\n"
                 "        lv2:maximum %d ;\n",
                 static_cast<unsigned>(FirstControlPort + c), symbol, label.c_str(), static_cast<int>(range.initial),
                 static_cast<int>(range.minimum), static_cast<int>(range.maximum));
    // A trackbar's description ends with this property and so has no semicolon after it; a list's
    // goes on with its scale points.
    if (trackbar) {
        std::fprintf(out, "        lv2:portProperty lv2:integer\n");
    } else {
        std::fprintf(out, "        lv2:portProperty lv2:integer , lv2:enumeration ;\n");
        // The index w is both the port value and the place in soundWaveformNames, so the names
        // must stand in waveform order. A semicolon follows each point but the last.
        for (int w = 0; w < WaveformCount; ++w)
            std::fprintf(out, "        lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %d ]%s\n", soundWaveformNames[w], w,
                         w + 1 < WaveformCount ? " ;" : "");
    }
    // The comma is right even after the last control, because the latency port always follows.
    std::fprintf(out, "    ] ,\n");
}

bool WritePluginFile(const std::string& path)
{
    // Mode "w" empties a file left by an earlier build, so a rerun replaces the text and does not
    // append to it.
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    std::fputs(prefixes, out);
    std::fprintf(out,
                 "<%s>\n"
                 "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
                 "    doap:name \"%s\" ;\n"
                 "    doap:license <http://opensource.org/licenses/MIT> ;\n"
                 "    rdfs:comment \"%s\" ;\n"
                 "    lv2:requiredFeature urid:map ;\n"
                 "    lv2:optionalFeature lv2:hardRTCapable , log:log ;\n"
                 "    lv2:extensionData state:interface ;\n"
                 "    lv2:port\n",
                 PluginUri, PluginName, description);
    std::fprintf(out,
                 "    [\n"
                 "        a lv2:InputPort , atom:AtomPort ;\n"
                 "        atom:bufferType atom:Sequence ;\n"
                 "        atom:supports midi:MidiEvent ;\n"
                 "        lv2:designation lv2:control ;\n"
                 "        lv2:index %u ;\n"
                 "        lv2:symbol \"midi_in\" ;\n"
                 "        lv2:name \"MIDI in\"\n"
                 "    ] ,\n",
                 static_cast<unsigned>(MidiInPort));
    const struct {
        uint32_t index;
        const char* symbol;
        const char* name;
    } outputs[] = {{OutLeftPort, "out_l", "Left"}, {OutRightPort, "out_r", "Right"}};
    for (const auto& port : outputs)
        std::fprintf(out,
                     "    [\n"
                     "        a lv2:OutputPort , lv2:AudioPort ;\n"
                     "        lv2:index %u ;\n"
                     "        lv2:symbol \"%s\" ;\n"
                     "        lv2:name \"%s\"\n"
                     "    ] ,\n",
                     static_cast<unsigned>(port.index), port.symbol, port.name);
    for (uint32_t c = 0; c < ControlCount; ++c)
        WriteControlPort(out, c);
    // The last port of the list: its full stop ends the whole statement about the plugin, so a new
    // port has to be written before it.
    std::fprintf(out,
                 "    [\n"
                 "        a lv2:OutputPort , lv2:ControlPort ;\n"
                 "        lv2:index %u ;\n"
                 "        lv2:symbol \"latency\" ;\n"
                 "        lv2:name \"Latency (frames)\" ;\n"
                 "        lv2:designation lv2:latency ;\n"
                 "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
                 "        units:unit units:frame ;\n"
                 "        lv2:minimum 0 ;\n"
                 "        lv2:maximum %d\n"
                 "    ] .\n",
                 static_cast<unsigned>(LatencyPort), SampleRate);
    // Closing writes out what is still buffered, so a failure at that point also makes the result
    // false.
    return std::fclose(out) == 0;
}

// A preset's URI: the plugin's, with the factory sound's file name.
std::string PresetUri(const BankSound& entry)
{
    // The manifest and presets.ttl both name a preset through here, which is what links the two
    // entries. The stem goes in unescaped, so it must be valid within a URI and differ for each
    // factory sound.
    return std::string(PluginUri) + "#preset-" + entry.stem;
}

// Text as a Turtle string, short (quote "\"") or long (quote "\"\"\"", line breaks as they are):
// a backslash and a quote escaped.
std::string TurtleString(const std::string& text, const char* quote)
{
    std::string quoted = quote;
    // With the short quote, a"b comes out as "a\"b". Escaping every quote also keeps the long form
    // whole: no run of three inside the text can end it early, nor can a quote at its end merge
    // with the closing ones. Line breaks pass unchanged, so text given the short quote must be a
    // single line.
    for (char ch : text) {
        if (ch == '\\' || ch == '"')
            quoted += '\\';
        quoted += ch;
    }
    return quoted + quote;
}

// Every factory sound as a preset: its name, category and description, every control port's
// value, and the state's sound (which holds the FM and AM keys too), so that a host hears the
// sound whether it restores the state or sets the ports.
bool WritePresets(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    std::fputs(prefixes, out);
    // The state's sound, the property the presets set.
    std::fprintf(out,
                 "<%s#sound>\n"
                 "    a rdf:Property ;\n"
                 "    rdfs:label \"sound\" ;\n"
                 "    rdfs:comment \"The sound as a Dorvane sound file: waveforms, controls and the FM and AM keys.\" ;\n"
                 "    rdfs:range atom:String .\n\n",
                 PluginUri);
    for (int32_t i = 0; i < BankSize(); ++i) {
        const BankSound& entry = BankEntry(i);
        const std::string comment = std::string(bankCategories[entry.category].english) + ": " + entry.sound.description;
        std::fprintf(out,
                     "<%s>\n"
                     "    a pset:Preset ;\n"
                     "    lv2:appliesTo <%s> ;\n"
                     "    rdfs:label %s ;\n"
                     "    rdfs:comment %s ;\n"
                     "    lv2:port\n",
                     PresetUri(entry).c_str(), PluginUri, TurtleString(entry.sound.name, "\"").c_str(),
                     TurtleString(comment, "\"").c_str());
        // Commas separate the ports, and the last one takes a semicolon because the state follows
        // for the same preset. A value of 5 is written as 5.0, which Turtle reads as a decimal and
        // not an integer.
        for (uint32_t c = 0; c < ControlCount; ++c) {
            char symbol[32];
            ControlSymbol(c, symbol, sizeof symbol);
            std::fprintf(out, "        [ lv2:symbol \"%s\" ; pset:value %d.0 ]%s\n", symbol,
                         static_cast<int>(SoundControlValue(entry.sound, c)), c + 1 < ControlCount ? " ," : " ;");
        }
        // The sound's text runs over several lines, hence the long quote. The temporary strings
        // behind c_str() live until the fprintf call has returned.
        std::fprintf(out, "    state:state [\n        <%s#sound> %s\n    ] .\n\n", PluginUri,
                     TurtleString(WriteSoundText(entry.sound), "\"\"\"").c_str());
    }
    return std::fclose(out) == 0;
}

bool WriteManifest(const std::string& path, const char* binary)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    // Only two prefixes are declared here, so the preset type below is spelled out as a full URI.
    // The binary and the .ttl names are relative, so they resolve against the manifest's own place
    // and the files must lie beside it.
    std::fprintf(out,
                 "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                 "\n"
                 "<%s>\n"
                 "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
                 "    lv2:binary <%s> ;\n"
                 "    rdfs:seeAlso <dorvane.ttl> .\n",
                 PluginUri, binary);
    // The presets, listed here so that hosts find them without reading presets.ttl first.
    for (int32_t i = 0; i < BankSize(); ++i)
        std::fprintf(out,
                     "\n<%s>\n"
                     "    a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                     "    lv2:appliesTo <%s> ;\n"
                     "    rdfs:seeAlso <presets.ttl> .\n",
                     PresetUri(BankEntry(i)).c_str(), PluginUri);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's own name counts as the first of the three.
    if (argc != 3) {
        std::fprintf(stderr, "usage: dorvane-lv2-turtle OUTDIR BINARY\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The first failure skips the writers after it, and files already written stay. The directory
    // has to exist, since fopen does not create one. Exit code 1 means a file could not be
    // written, 2 a wrong call, so the build stops on either.
    if (!WriteManifest(dir + "/manifest.ttl", argv[2]) || !WritePluginFile(dir + "/dorvane.ttl") ||
        !WritePresets(dir + "/presets.ttl")) {
        std::fprintf(stderr, "dorvane-lv2-turtle: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
