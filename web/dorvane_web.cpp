// The synthesizer's core as the browser page sees it: plain C functions over the one state record,
// called from the page (for the fixed tables) and from the audio worklet (for everything that
// sounds). The worklet renders each buffer a piece at a time, as its output takes the frames, and
// applies the page's events between two buffers, as the window's messages are handled between two
// refills.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emscripten/emscripten.h>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "audio/block_adapter.h"
#include "audio/buffer_cycle.h"
#include "audio/playback_host.h"
#include "record/recording.h"
#include "record/wave_io.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"
#include "synth/renderer.h"
#include "ui/key_geometry.h"
#include "ui/note_input.h"
#include "ui/panel_layout.h"
#include "ui/trackbars.h"
#include "web/table_field.h"

namespace {

// The worklet's sound: the buffer cycle's block and the block adapter over it, which writes it a
// piece at a time (the refill's parts, pageParts) as DorvaneTakeFrames hands its frames out in the
// browser's pieces, into the two channels the worklet copies to its output. Written by
// DorvaneStart and DorvaneTakeFrames; read by the worklet (DorvaneOutLeft, DorvaneOutRight, and
// DorvaneBlock for the page's tests' captures of whole buffers).
int16_t block[BufferSamples];
BlockAdapter adapter = {};
float outLeft[BufferFrames];
float outRight[BufferFrames];

// What the last DorvaneTakeFrames did to the buffers, for the worklet to pass on after it: whether
// a buffer began (with the score's step) and whether one ended (with the recorder's write), and the
// steps of the score performed since "Play" with the step of the last buffer begun (0 when it
// played none). Written by the parts below; read by DorvaneTakeFrames, DorvaneBufferBegan,
// DorvaneBufferEnded and DorvaneRefillSteps.
bool began = false;
bool ended = false;
int32_t refillSteps = 0;

void BeginPage()
{
    refillSteps = synth.sequencerRunning != 0 ? synth.sequencerStep + 1 : 0;
    BeginRefill();
    began = true;
}

void PageFrames(int16_t* buffer, int32_t first, int32_t count)
{
    RefillFrames(buffer, first, count);
}

void EndPage(const int16_t* buffer)
{
    EndRefill(buffer);
    ended = true;
}

const RefillParts pageParts = {BeginPage, PageFrames, EndPage};

// The status line's text: StartStatusText at start, then the last marker performed. Written by
// DorvaneStart and the sequencer's markers (ShowMarker); read by the worklet, which passes a
// change on to the page (DorvaneStatusText, DorvaneStatusChanges).
char statusText[16] = {};
int32_t statusChanges = 0;

void ShowMarker(const char* text)
{
    std::snprintf(statusText, sizeof statusText, "%s", text);
    statusChanges += 1;
}

// The most sample data a recording takes; only the page's tests lower it, to make writes fail
// (DorvaneSetRecordingLimit). Read by DorvaneRecordStart.
uint32_t recordingLimit = WaveIo::MaxDataBytes;

struct PageControl {
    const char* name;
    int32_t id;
};

const PageControl pageControls[] = {
    {"recordBox", RecordBoxId}, {"scoreBox", ScoreBoxId},       {"play", PlayButtonId},
    {"stop", StopButtonId},     {"keyLabel", KeyCodeLabelId},
};

}  // namespace

extern "C" {

// The key map and the drawn keys' rectangles, as the window builds them at its creation.
EMSCRIPTEN_KEEPALIVE void DorvaneBuildTables()
{
    BuildKeyMap();
    BuildKeyboardGeometry();
}

// A freshly started synthesizer: its tables built, the random source seeded, markers going to the
// status line.
EMSCRIPTEN_KEEPALIVE void DorvaneStart(uint32_t seed)
{
    DorvaneBuildTables();
    std::snprintf(statusText, sizeof statusText, "%s", StartStatusText);
    StartPlaybackHost(ShowMarker);
    RandomSeed(seed);
    adapter = StartPieceAdapter(block, &pageParts);
}

// The next frames of the sound, at most `frames` of them and never past the end of the current
// buffer, into DorvaneOutLeft() and DorvaneOutRight() as floats from their frame `first` on
// (within BufferFrames): how many. A take begins a buffer when the last is used up, and writes the
// frames it hands out. After it the worklet asks DorvaneBufferBegan (then DorvaneRefillSteps,
// DorvaneStatusChanges and DorvaneSequencerRunning) and DorvaneBufferEnded (then
// DorvaneRecordingFailed; the whole buffer lies in DorvaneBlock()).
EMSCRIPTEN_KEEPALIVE int32_t DorvaneTakeFrames(int32_t first, int32_t frames)
{
    began = false;
    ended = false;
    if (first < 0 || first >= BufferFrames)
        return 0;
    const int32_t room = BufferFrames - first;
    return TakeFloatSpan(adapter, outLeft + first, outRight + first, frames < room ? frames : room);
}

// The worklet's sound set aside while it warms the module (DorvaneSetAside), to be put back exactly
// as it was (DorvanePutBack): the state, the random source, the buffer, its adapter and what the
// last take did.
namespace {
struct SetAside {
    SynthState synth;
    RandomState random;
    int16_t block[BufferSamples];
    BlockAdapter adapter;
    bool began;
    bool ended;
    int32_t refillSteps;
};
SetAside setAside;
}  // namespace

EMSCRIPTEN_KEEPALIVE void DorvaneSetAside()
{
    setAside.synth = synth;
    setAside.random = RandomGetState();
    std::memcpy(setAside.block, block, sizeof block);
    setAside.adapter = adapter;
    setAside.began = began;
    setAside.ended = ended;
    setAside.refillSteps = refillSteps;
}

EMSCRIPTEN_KEEPALIVE void DorvanePutBack()
{
    synth = setAside.synth;
    RandomSetState(setAside.random);
    std::memcpy(block, setAside.block, sizeof block);
    adapter = setAside.adapter;
    began = setAside.began;
    ended = setAside.ended;
    refillSteps = setAside.refillSteps;
}

// The module run hot before the first sound, between DorvaneSetAside and DorvanePutBack, so that
// the browser has compiled its optimised code by then: `buffers` buffers of each waveform
// everywhere, with all 176 modulator keys and 16 voices at FM and AM depth 1 (every path of the
// renderer), then of 16 voices alone, each taken as the worklet takes its pieces of 128
// (DorvaneTakeFrames' own path). It leaves a silent engine and a fresh adapter behind, over which
// the worklet then runs its own process() hot; the recorder and the page's output are not touched.
EMSCRIPTEN_KEEPALIVE void DorvaneWarmUp(int32_t buffers)
{
    static float left[128];
    static float right[128];
    for (uint32_t w = 0; w <= WaveformCount; ++w) {
        const bool modulators = w < WaveformCount;  // the last round: 16 sine voices alone
        synth = SynthState{};
        synth.soundActive = 1;
        for (int r = 0; r < RowCount; ++r)
            synth.waveform[r] = modulators ? w : Sine;
        for (int n = LowestKey; n <= HighestKey && modulators; ++n) {
            synth.noteFlags[FrequencyModulation][n] = 1;
            synth.noteFlags[AmplitudeModulation][n] = 1;
        }
        synth.fmDepth = modulators ? 1.0 : 0.0;
        synth.amDepth = modulators ? 1.0 : 0.0;
        for (int v = 0; v < VoiceCount; ++v)
            StartVoice(synth.voices[v], 36 + 3 * v);
        adapter = StartPieceAdapter(block, &pageParts);
        const int32_t frames = buffers * BufferFrames;
        for (int32_t done = 0; done < frames;)
            done += TakeFloatSpan(adapter, left, right, frames - done < 128 ? frames - done : 128);
    }
    synth = SynthState{};
    adapter = StartPieceAdapter(block, &pageParts);
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBufferBegan()
{
    return began ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBufferEnded()
{
    return ended ? 1 : 0;
}

// 1 from the end of a buffer to the start of the next: the page's events apply only then, so that
// each buffer is rendered from one state, as a whole refill is.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneBetweenBuffers()
{
    return BetweenBuffers(adapter) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE float* DorvaneOutLeft()
{
    return outLeft;
}

EMSCRIPTEN_KEEPALIVE float* DorvaneOutRight()
{
    return outRight;
}

// The steps of the score performed since "Play", as of the last refill's step; 0 when that
// refill played no score.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneRefillSteps()
{
    return refillSteps;
}

// The buffer of the last refill, left and right alternating.
EMSCRIPTEN_KEEPALIVE int16_t* DorvaneBlock()
{
    return block;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBlockFrames()
{
    return BufferFrames;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSampleRate()
{
    return SampleRate;
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneStatusText()
{
    return statusText;
}

// Grows by one with every marker shown, so the worklet posts the text only when it changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneStatusChanges()
{
    return statusChanges;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSequencerRunning()
{
    return synth.sequencerRunning;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneStepsPerSecond()
{
    return StepsPerSecond;
}

// noteFlags, RowCount rows of NoteCount 32-bit flags: the lit keys of the drawn keyboards.
EMSCRIPTEN_KEEPALIVE const int32_t* DorvaneNoteFlags()
{
    return &synth.noteFlags[0][0];
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneNoteCount()
{
    return NoteCount;
}

// The keyboard rows: 0 the voices' (top), 1 FM, 2 AM.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneRowCount()
{
    return RowCount;
}

// The trackbar table: field 0 id, 1 minimum, 2 maximum, 3 tic frequency, 4 initial position,
// 5 page size.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneTrackbarCount()
{
    return TrackbarCount;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneTrackbarField(int32_t index, int32_t field)
{
    return TableField(TrackbarCount, index, field, [](int32_t i) {
        const TrackbarSetup& setup = trackbarSetups[i];
        return Fields(setup.id, setup.minimum, setup.maximum, setup.ticFrequency, setup.initialPosition,
                      setup.pageSize);
    });
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSetTrackbar(int32_t id, int32_t position)
{
    return SetTrackbarParameter(id, position) ? 1 : 0;
}

// The panel's table, in creation order: field 0 kind (PanelKind), 1 x, 2 y, 3 width, 4 height, 5 id.
EMSCRIPTEN_KEEPALIVE int32_t DorvanePanelControlCount()
{
    return PanelControlCount;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvanePanelControlField(int32_t index, int32_t field)
{
    return TableField(PanelControlCount, index, field, [](int32_t i) {
        const PanelControl& control = panelControls[i];
        return Fields(static_cast<int32_t>(control.kind), control.x, control.y, control.width, control.height,
                      control.id);
    });
}

// A control's text, zero-terminated Shift-JIS; null for none.
EMSCRIPTEN_KEEPALIVE const char* DorvanePanelControlText(int32_t index)
{
    return TableEntry(PanelControlCount, index, [](int32_t i) { return panelControls[i].text; });
}

// Item 0 to 5 of the waveform lists, zero-terminated Shift-JIS.
EMSCRIPTEN_KEEPALIVE const char* DorvaneWaveformName(int32_t item)
{
    return TableEntry(WaveformCount, item, [](int32_t i) { return waveformListItems[i]; });
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneWaveformNameCount()
{
    return WaveformCount;
}

// The status line's text before the first marker.
EMSCRIPTEN_KEEPALIVE const char* DorvaneStartStatusText()
{
    return StartStatusText;
}

// The name by which the page's script knows a kind of the panel's table (PanelKind); null for a
// value that is no kind.
EMSCRIPTEN_KEEPALIVE const char* DorvanePanelKindName(int32_t kind)
{
    if (kind < 0 || kind >= PanelKindCount)
        return nullptr;
    switch (static_cast<PanelKind>(kind)) {
    case PanelKind::CheckBox: return "CheckBox";
    case PanelKind::Label: return "Label";
    case PanelKind::Trackbar: return "Trackbar";
    case PanelKind::WaveformList: return "WaveformList";
    case PanelKind::ScoreBox: return "ScoreBox";
    case PanelKind::Button: return "Button";
    case PanelKind::StatusBar: return "StatusBar";
    }
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvanePanelKindCount()
{
    return PanelKindCount;
}

// The controls the page's script handles by name: its name for each and the control's id.
EMSCRIPTEN_KEEPALIVE int32_t DorvanePageControlCount()
{
    return static_cast<int32_t>(sizeof pageControls / sizeof pageControls[0]);
}

EMSCRIPTEN_KEEPALIVE const char* DorvanePageControlName(int32_t index)
{
    return TableEntry(DorvanePageControlCount(), index, [](int32_t i) { return pageControls[i].name; });
}

EMSCRIPTEN_KEEPALIVE int32_t DorvanePageControlId(int32_t index)
{
    return TableEntry(DorvanePageControlCount(), index, [](int32_t i) { return pageControls[i].id; });
}

// The control id of the waveform list of a row: 0 voice, 1 FM, 2 AM.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneWaveformList(int32_t row)
{
    return TableEntry(RowCount, row, [](int32_t i) { return waveformListIds[i]; });
}

// A new selection in a waveform list: row 0 voice, 1 FM, 2 AM; item 0 to 5.
EMSCRIPTEN_KEEPALIVE void DorvaneSetWaveform(int32_t row, int32_t item)
{
    if (row >= 0 && row < RowCount && item >= 0 && item < WaveformCount)
        synth.waveform[row] = static_cast<uint32_t>(item);
}

// The score box's text goes here (zero-terminated, at most ScoreTextSize - 1 bytes) before "Play".
EMSCRIPTEN_KEEPALIVE char* DorvaneScoreText()
{
    return scoreParser.scoreText;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreTextSize()
{
    return ScoreTextSize;
}

// "Play": the score text parsed; playback from step 0 when it is valid, nothing else when not.
EMSCRIPTEN_KEEPALIVE int32_t DorvanePlay()
{
    scoreParser.scoreText[ScoreTextSize - 1] = '\0';
    if (!ParseScoreText(nullptr))
        return 0;
    BeginPlayback();
    return 1;
}

EMSCRIPTEN_KEEPALIVE void DorvaneStop()
{
    StopPlayback();
}

// The record box ticked: a new file named after the current time. 0 if it cannot be created.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneRecordStart()
{
    if (!ArmRecording(nullptr, RecordedBuffers::WhileScorePlays))
        return 0;
    if (synth.recorder != nullptr)
        synth.recorder->dataLimit = recordingLimit;
    return 1;
}

// The record box cleared: the file finalised under DorvaneRecordingName(), where the worklet reads
// it from the in-memory file system (outside the module's fixed memory, so a recording of any
// length fits) and removes it. 0 if there was no recording; 1 for a whole file; 2 for a recording
// that could not be written to the end, finished with what was written.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneRecordStop()
{
    switch (FinishRecording()) {
    case Finished::Nothing: return 0;
    case Finished::Whole: return 1;
    case Finished::Cut: return 2;
    }
    return 0;
}

// 1 once a write of the recording has failed: the record box is then cleared, as the window
// clears it after the refill.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneRecordingFailed()
{
    return RecordingFailed() ? 1 : 0;
}

// Test only: the recordings started from now on stop after this many bytes of sample data.
EMSCRIPTEN_KEEPALIVE void DorvaneSetRecordingLimit(uint32_t bytes)
{
    recordingLimit = bytes < WaveIo::MaxDataBytes ? bytes : WaveIo::MaxDataBytes;
}

// Why the last recording cut short failed, as its recorder said; empty when it said nothing.
EMSCRIPTEN_KEEPALIVE const char* DorvaneRecordingError()
{
    return lastRecording.failure;
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneRecordingName()
{
    return lastRecording.path;
}

}  // extern "C"
