// Portable: the panel's table, with the labels in Shift-JIS.
#include "ui/panel_layout.h"

#include "app/control_ids.h"

// Each label is written as hexadecimal bytes, so the encoding of the source file cannot change it.
// Every escape is followed by another escape or the closing quote; a letter a to f or a digit
// placed right after one would be read as part of it. As macros they can fill both a table row and
// a list item, as LABEL_SQUARE does.
#define LABEL_RECORD "\x98\x5e\x89\xb9"                                   // rokuon
#define LABEL_SQUARE "\x95\xfb\x8c\x60\x94\x67"                           // square wave
#define LABEL_CENTRE "\x94\x67\x8c\x60\x82\xcc\x92\x86\x90\x53"           // waveform centre
#define LABEL_TRIANGLE "\x8e\x4f\x8a\x70\x94\x67"                         // triangle wave
#define LABEL_OSCILLATOR "\x83\x49\x83\x56\x83\x8c\x81\x5b\x83\x5e"       // oscillator
#define LABEL_WAVEFORM "\x94\x67\x8c\x60"                                 // waveform
#define LABEL_LEVEL "\x83\x8c\x83\x78\x83\x8b"                            // level
#define LABEL_OCTAVE "\x83\x49\x83\x4e\x83\x5e\x81\x5b\x83\x75"           // octave
#define LABEL_FREQUENCY_MODULATION "\x8e\xfc\x94\x67\x90\x94\x95\xcf\x92\xb2"
#define LABEL_AMPLITUDE_MODULATION "\x90\x55\x95\x9d\x95\xcf\x92\xb2"

namespace {

// Short names for the kinds that recur in panelControls; the kinds used once there are spelled in
// full.
constexpr PanelKind Box = PanelKind::CheckBox;
constexpr PanelKind Text = PanelKind::Label;
constexpr PanelKind Bar = PanelKind::Trackbar;
constexpr PanelKind List = PanelKind::WaveformList;

}  // namespace

// An item's index is the waveform value it stands for: the selected index is stored as the row's
// waveform and set back from it. Moving an item would therefore make it select another waveform.
const char* const waveformListItems[WaveformCount] = {
    "\x90\xb3\x8c\xb7\x94\x67",              // sine wave
    LABEL_SQUARE,                            // square wave
    "\x83\x6d\x83\x52\x83\x4d\x83\x8a\x94\x67",  // sawtooth wave
    LABEL_TRIANGLE,                          // triangle wave
    "Sample & Hold",
    "\x83\x6d\x83\x43\x83\x59",              // noise
};

const PanelControl panelControls[PanelControlCount] = {
    {Box, LABEL_RECORD, 50, 50, 100, 20, RecordBoxId},
    {Text, "OverDrive", 50, 70, 100, 20, 0},
    {Bar, "", 150, 70, 200, 20, OverdriveId},
    {Text, LABEL_SQUARE, 50, 90, 100, 20, 0},
    {Text, LABEL_CENTRE, 150, 90, 100, 20, 0},
    {Bar, "", 250, 90, 100, 20, SquareDutyId},
    {Text, LABEL_TRIANGLE, 50, 110, 100, 20, 0},
    {Text, LABEL_CENTRE, 150, 110, 100, 20, 0},
    {Bar, "", 250, 110, 100, 20, TriangleApexId},
    {Text, LABEL_OSCILLATOR, 50, 130, 100, 20, 0},
    {Text, LABEL_WAVEFORM, 150, 130, 100, 20, 0},
    {List, LABEL_WAVEFORM, 250, 130, 100, 120, VoiceWaveformListId},
    {Text, LABEL_LEVEL, 350, 130, 50, 20, 0},
    {Bar, "", 400, 130, 150, 20, VoiceLevelId},
    {Text, LABEL_OCTAVE, 550, 130, 100, 20, 0},
    {Bar, "", 650, 130, 200, 20, VoiceOctaveId},
    {Text, LABEL_FREQUENCY_MODULATION, 50, 150, 100, 20, 0},
    {Text, LABEL_WAVEFORM, 150, 150, 100, 20, 0},
    {List, LABEL_WAVEFORM, 250, 150, 100, 120, FmWaveformListId},
    {Text, LABEL_LEVEL, 350, 150, 50, 20, 0},
    {Bar, "", 400, 150, 150, 20, FmDepthId},
    {Text, LABEL_OCTAVE, 550, 150, 100, 20, 0},
    {Bar, "", 650, 150, 200, 20, FmOctaveId},
    {Text, LABEL_AMPLITUDE_MODULATION, 50, 170, 100, 20, 0},
    {Text, LABEL_WAVEFORM, 150, 170, 100, 20, 0},
    {List, LABEL_WAVEFORM, 250, 170, 100, 120, AmWaveformListId},
    {Text, LABEL_LEVEL, 350, 170, 50, 20, 0},
    {Bar, "", 400, 170, 150, 20, AmDepthId},
    {Text, LABEL_OCTAVE, 550, 170, 100, 20, 0},
    {Bar, "", 650, 170, 200, 20, AmOctaveId},
    {Text, "AL", 50, 200, 50, 20, 0},
    {Bar, "", 100, 200, 250, 20, AttackLevelId},
    {Text, "AT", 50, 220, 50, 20, 0},
    {Bar, "", 100, 220, 250, 20, AttackTimeId},
    {Text, "DT", 50, 240, 50, 20, 0},
    {Bar, "", 100, 240, 250, 20, DecayTimeId},
    {Text, "SL", 50, 260, 50, 20, 0},
    {Bar, "", 100, 260, 250, 20, SustainLevelId},
    {Text, "RT", 50, 280, 50, 20, 0},
    {Bar, "", 100, 280, 250, 20, ReleaseTimeId},
    {Text, "", 50, 310, 50, 20, KeyCodeLabelId},
    {Text, "", 150, 310, 150, 20, SpareLabelId},
    {PanelKind::ScoreBox, "", 400, 200, 400, 100, ScoreBoxId},
    {PanelKind::Button, "Play", 400, 300, 50, 20, PlayButtonId},
    {PanelKind::Button, "Stop", 450, 300, 50, 20, StopButtonId},
    {PanelKind::StatusBar, nullptr, 0, 0, 0, 0, StatusBarId},
};

// Indexed by keyboard row, in the same order as synth.waveform, so one row number finds both the
// list and the parameter it sets.
const int32_t waveformListIds[RowCount] = {VoiceWaveformListId, FmWaveformListId, AmWaveformListId};

// Searches waveformListIds backwards, from id to index: FmWaveformListId stands second, so it
// gives row 1.
int32_t WaveformRowOfList(int32_t id)
{
    for (int32_t row = 0; row < RowCount; ++row) {
        if (waveformListIds[row] == id)
            return row;
    }
    // A caller must test for -1 before using the result as an array index.
    return -1;
}
