#include "bench/render_cases.h"

#include <cstdio>
#include <cstring>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "synth/engine.h"
#include "synth/random.h"
#include "synth/reference_renderer.h"
#include "synth/renderer.h"
#include "synth/spans.h"

namespace {

const char* const waveNames[6] = {"Sine", "Square", "Sawtooth", "Triangle", "SampleAndHold", "Noise"};

}  // namespace

const char buildOptionsHelp[] =
    "  --isa NAME    diagnostic: time the synthesizer's build for this instruction set, baseline\n"
    "                or avx2, instead of the one chosen for this processor (a usage error when\n"
    "                the processor lacks it)\n"
    "  --baseline    the same as --isa baseline\n";

std::vector<RenderCase> RenderCases()
{
    std::vector<RenderCase> cases;
    // The two goal cases, first with every waveform sine, then each waveform alone.
    for (uint32_t w = 0; w < 6; ++w) {
        cases.push_back({std::string("Worst_16Voices_176Keys/") + waveNames[w], w, true, 1.0, false});
        cases.push_back({std::string("Voices16_NoModulators/") + waveNames[w], w, false, 0.0, false});
    }
    // FM at full depth: 88 keys at 24 semitones each drive the voice phases far beyond 2^53.
    cases.push_back({"Worst_16Voices_176Keys_FullFmDepth/Sine", 0, true, 24.0, false});
    // And the slowest mixture there, of all 216 tried: noise voices drawing in nearly every frame,
    // moved by noise keys.
    cases.push_back({"Worst_16Voices_176Keys_FullFmDepth/Noise_SineAm", 5, true, 24.0, false, 5, 0});
    // The worst case in spans: of a page's audio quantum (on the blocks' grid), and of 37 frames
    // (a block rendered ahead and its state kept at almost every span).
    for (int span : {128, 37}) {
        for (uint32_t w : {uint32_t{Sine}, uint32_t{Noise}}) {
            RenderCase c = {std::string("Worst_16Voices_176Keys_Spans") + std::to_string(span) + "/" + waveNames[w], w,
                            true, 1.0, false};
            c.spanFrames = span;
            cases.push_back(c);
        }
    }
    // The formula-by-formula renderer, for scale.
    cases.push_back({"Reference_Worst_16Voices_176Keys/Sine", 0, true, 1.0, true});
    cases.push_back({"Reference_Voices16_NoModulators/Sine", 0, false, 0.0, true});
    return cases;
}

void PrepareCase(const RenderCase& c)
{
    synth = SynthState{};
    RandomSeed(5489u);
    synth.soundActive = 1;
    for (int r = 0; r < RowCount; ++r)
        synth.waveform[r] = c.waveform;
    if (c.fmWaveform >= 0)
        synth.waveform[FrequencyModulation] = static_cast<uint32_t>(c.fmWaveform);
    if (c.amWaveform >= 0)
        synth.waveform[AmplitudeModulation] = static_cast<uint32_t>(c.amWaveform);
    if (c.modulators) {
        for (int n = LowestKey; n <= HighestKey; ++n) {
            synth.noteFlags[FrequencyModulation][n] = 1;
            synth.noteFlags[AmplitudeModulation][n] = 1;
        }
    }
    synth.fmDepth = c.fmDepth;
    synth.amDepth = c.modulators ? 1.0 : 0.0;
    for (int v = 0; v < VoiceCount; ++v)
        StartVoice(synth.voices[v], 36 + 3 * v);  // notes 36 to 81, as the computer keyboard plays them
    // Through attack and decay (0.2 s) into Sustain, where held notes spend their time.
    static int16_t buffer[2 * BufferFrames];
    for (int b = 0; b < 10; ++b)
        RenderFrames(buffer, BufferFrames);
}

void RenderCaseBuffer(const RenderCase& c, int16_t* buffer)
{
    if (c.reference) {
        RenderFramesReference(buffer, BufferFrames);
    } else if (c.spanFrames > 0) {
        for (int from = 0; from < BufferFrames; from += c.spanFrames) {
            const int to = from + c.spanFrames < BufferFrames ? from + c.spanFrames : BufferFrames;
            std::memcpy(buffer + 2 * from, RenderSpan(appEngine, from, to), 2 * (to - from) * sizeof(int16_t));
        }
    } else {
        RenderFrames(buffer, BufferFrames);
    }
}

bool TakeBuildOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* name = nullptr;
        if (std::strcmp(argv[i], "--baseline") == 0)
            name = "baseline";
        else if (std::strncmp(argv[i], "--isa=", 6) == 0)
            name = argv[i] + 6;
        else if (std::strcmp(argv[i], "--isa") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp(argv[i], "--isa") == 0) {
            std::fprintf(stderr, "%s: --isa needs a value (baseline or avx2)\n", argv[0]);
            return false;
        } else {
            argv[kept++] = argv[i];
            continue;
        }
        const BuildForcing forcing = ForceBuild(name);
        if (forcing != BuildForced) {
            std::fprintf(stderr, "%s: %s '%s' (baseline or avx2)\n", argv[0],
                         forcing == BuildUnknown ? "unknown instruction set"
                                                 : "this processor or this build lacks the instruction set",
                         name);
            return false;
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

bool TakeHelpOption(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s%s", usage, buildOptionsHelp);
            return true;
        }
    }
    return false;
}
