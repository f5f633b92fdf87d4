// Windows side: the panel's child windows; the trackbar mappings are portable (app/trackbars.h).
#include "ui/control_panel.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "app/trackbars.h"
#include "record/record_win.h"
#include "score/score_win.h"
#include "score/sequencer.h"

namespace {

// Shift-JIS labels.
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

// TBS_AUTOTICKS is what gives the tick frequency sent in SetUpTrackbar its effect; without it the
// control ignores TBM_SETTICFREQ.
constexpr DWORD TrackbarStyle = WS_TABSTOP | TBS_BOTH | TBS_AUTOTICKS;
// CBS_DROPDOWNLIST leaves no edit field, so the user can only pick an entry. CBS_SORT must stay
// out: the index of an entry is stored as the waveform number, and sorting would break that match.
constexpr DWORD ListStyle = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD LabelStyle = SS_LEFT;

// Which waveform a list sets, by its id; -1 for a control that is not a list.
int WaveformRowOfList(int id)
{
    // The result is an index into synth.waveform, so OnCommand can store a selection without a
    // case for each list.
    switch (id) {
    case VoiceWaveformListId: return Play;
    case FmWaveformListId: return FrequencyModulation;
    case AmWaveformListId: return AmplitudeModulation;
    default: return -1;
    }
}

// Applies the trackbar's entry from the setup table. The range goes first because the control
// clamps a position to the range it has at that moment. TBM_SETPOS sends no WM_HSCROLL, so nothing
// here writes the synth parameter: initialPosition has to agree with the value the parameter
// starts with.
void SetUpTrackbar(HWND trackbar, int id)
{
    const TrackbarSetup* setup = FindTrackbar(id);
    if (setup == nullptr)
        return;
    // MAKELPARAM packs the minimum into the low word and the maximum into the high word, so both
    // must fit in 16 bits.
    SendMessageA(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(setup->minimum, setup->maximum));
    SendMessageA(trackbar, TBM_SETTICFREQ, static_cast<WPARAM>(setup->ticFrequency), 0);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, setup->initialPosition);
    SendMessageA(trackbar, TBM_SETPAGESIZE, 0, setup->pageSize);
}

// Fills a list so that entry i is waveform i. Both messages give that order: CB_ADDSTRING appends
// to an unsorted list, and CB_INSERTSTRING at i also lands at the end, since i entries are already
// there.
void SetUpWaveformList(HWND list, int id)
{
    for (int i = 0; i < 6; ++i) {
        LPARAM item = reinterpret_cast<LPARAM>(waveformNames[i]);
        if (id == FmWaveformListId)
            SendMessageA(list, CB_ADDSTRING, 0, item);
        else
            SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(i), item);
    }
    // Selecting by message raises no CBN_SELCHANGE, so OnCommand does not run and synth.waveform
    // keeps its value; entry 0 is right only while that value is 0.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

}  // namespace

// The order is part of the program's data: a name's index is the number OnCommand stores in
// synth.waveform. Reordering the names changes what each selection plays.
const char* const waveformNames[6] = {
    "\x90\xb3\x8c\xb7\x94\x67",              // sine wave
    LABEL_SQUARE,                            // square wave
    "\x83\x6d\x83\x52\x83\x4d\x83\x8a\x94\x67",  // sawtooth wave
    LABEL_TRIANGLE,                          // triangle wave
    "Sample & Hold",
    "\x83\x6d\x83\x43\x83\x59",              // noise
};

// Each row gives class, text, style, x, y, width, height and id. Text labels that are never
// addressed later have id 0. A combo box's height includes its dropped list, hence 120 in rows
// that are 20 apart. The status bar has no size because it places itself along the bottom of its
// parent. Fewer rows than ChildWindowCount would leave zeroed entries with a null class name.
const ChildWindowSetup childWindows[ChildWindowCount] = {
    {"BUTTON", LABEL_RECORD, BS_AUTOCHECKBOX, 50, 50, 100, 20, RecordBoxId},
    {"STATIC", "OverDrive", LabelStyle, 50, 70, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 150, 70, 200, 20, OverdriveId},
    {"STATIC", LABEL_SQUARE, LabelStyle, 50, 90, 100, 20, 0},
    {"STATIC", LABEL_CENTRE, LabelStyle, 150, 90, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 250, 90, 100, 20, SquareDutyId},
    {"STATIC", LABEL_TRIANGLE, LabelStyle, 50, 110, 100, 20, 0},
    {"STATIC", LABEL_CENTRE, LabelStyle, 150, 110, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 250, 110, 100, 20, TriangleApexId},
    {"STATIC", LABEL_OSCILLATOR, LabelStyle, 50, 130, 100, 20, 0},
    {"STATIC", LABEL_WAVEFORM, LabelStyle, 150, 130, 100, 20, 0},
    {"COMBOBOX", LABEL_WAVEFORM, ListStyle, 250, 130, 100, 120, VoiceWaveformListId},
    {"STATIC", LABEL_LEVEL, LabelStyle, 350, 130, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 400, 130, 150, 20, VoiceLevelId},
    {"STATIC", LABEL_OCTAVE, LabelStyle, 550, 130, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 650, 130, 200, 20, VoiceOctaveId},
    {"STATIC", LABEL_FREQUENCY_MODULATION, LabelStyle, 50, 150, 100, 20, 0},
    {"STATIC", LABEL_WAVEFORM, LabelStyle, 150, 150, 100, 20, 0},
    {"COMBOBOX", LABEL_WAVEFORM, ListStyle, 250, 150, 100, 120, FmWaveformListId},
    {"STATIC", LABEL_LEVEL, LabelStyle, 350, 150, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 400, 150, 150, 20, FmDepthId},
    {"STATIC", LABEL_OCTAVE, LabelStyle, 550, 150, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 650, 150, 200, 20, FmOctaveId},
    {"STATIC", LABEL_AMPLITUDE_MODULATION, LabelStyle, 50, 170, 100, 20, 0},
    {"STATIC", LABEL_WAVEFORM, LabelStyle, 150, 170, 100, 20, 0},
    {"COMBOBOX", LABEL_WAVEFORM, ListStyle, 250, 170, 100, 120, AmWaveformListId},
    {"STATIC", LABEL_LEVEL, LabelStyle, 350, 170, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 400, 170, 150, 20, AmDepthId},
    {"STATIC", LABEL_OCTAVE, LabelStyle, 550, 170, 100, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 650, 170, 200, 20, AmOctaveId},
    {"STATIC", "AL", LabelStyle, 50, 200, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 100, 200, 250, 20, AttackLevelId},
    {"STATIC", "AT", LabelStyle, 50, 220, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 100, 220, 250, 20, AttackTimeId},
    {"STATIC", "DT", LabelStyle, 50, 240, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 100, 240, 250, 20, DecayTimeId},
    {"STATIC", "SL", LabelStyle, 50, 260, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 100, 260, 250, 20, SustainLevelId},
    {"STATIC", "RT", LabelStyle, 50, 280, 50, 20, 0},
    {TRACKBAR_CLASSA, "", TrackbarStyle, 100, 280, 250, 20, ReleaseTimeId},
    {"STATIC", "", LabelStyle, 50, 310, 50, 20, KeyCodeLabelId},
    {"STATIC", "", LabelStyle, 150, 310, 150, 20, SpareLabelId},
    {"EDIT", "", WS_BORDER | ES_AUTOVSCROLL | ES_MULTILINE, 400, 200, 400, 100, ScoreBoxId},
    {"BUTTON", "Play", BS_PUSHBUTTON, 400, 300, 50, 20, PlayButtonId},
    {"BUTTON", "Stop", BS_PUSHBUTTON, 450, 300, 50, 20, StopButtonId},
    {STATUSCLASSNAMEA, nullptr, SBARS_SIZEGRIP | CCS_BOTTOM, 0, 0, 0, 0, StatusBarId},
};

// Creates the children in table order, which is also their tab order, and gives each its starting
// state at once. The trackbar and status bar classes belong to the common controls library, so
// they must be registered before this is called.
void CreateControlPanel(HWND window, HINSTANCE instance)
{
    for (const ChildWindowSetup& child : childWindows) {
        // For a child window the menu argument carries the control id; the cast through INT_PTR
        // widens the int to pointer size first. The same id comes back in WM_COMMAND and is read
        // again in OnHScroll.
        HWND control = CreateWindowExA(0, child.className, child.text, WS_CHILD | WS_VISIBLE | child.style,
                                       child.x, child.y, child.width, child.height, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)), instance, nullptr);
        // What follows creation is chosen by id, not by window class, so a new trackbar needs an
        // entry in the trackbar table as well as a row above.
        if (child.id == RecordBoxId) {
            SendMessageA(control, BM_SETCHECK, BST_UNCHECKED, 0);
        } else if (FindTrackbar(child.id) != nullptr) {
            SetUpTrackbar(control, child.id);
        } else if (WaveformRowOfList(child.id) >= 0) {
            SetUpWaveformList(control, child.id);
        } else if (child.id == StatusBarId) {
            // Simple mode shows one text across the whole bar, and that text is addressed by
            // SB_SIMPLEID instead of a part number.
            SendMessageA(control, SB_SIMPLE, TRUE, 0);
            SendMessageA(control, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("OK"));
        }
    }
}

// Handles a notice from a child control. Lists are dealt with first, because they alone need the
// notice code; the switch below goes by id only.
void OnCommand(HWND window, int id, HWND control, UINT code)
{
    int row = WaveformRowOfList(id);
    if (row >= 0) {
        // Other notices of a list, such as its opening or closing, end at the return below without
        // effect.
        if (code == CBN_SELCHANGE) {
            // The control has already taken the new selection when this notice arrives. Picking
            // the second entry, for example, stores 1.
            synth.waveform[row] = static_cast<uint32_t>(SendMessageA(control, CB_GETCURSEL, 0, 0));
            // Gives the keyboard back to the main window; otherwise the list would keep the focus
            // and take the next typed letters as a search among its entries.
            SetFocus(window);
        }
        return;
    }
    // These buttons lack BS_NOTIFY, so they report clicks but not focus changes, and the code need
    // not be tested.
    switch (id) {
    case RecordBoxId: ToggleRecording(window, control); break;
    case PlayButtonId: StartPlayback(window); break;
    case StopButtonId: StopPlayback(); break;
    default: break;
    }
}

// Carries a trackbar's movement into the synth parameter with the same id. It acts on every scroll
// code, so the sound follows the thumb while it is still being dragged.
void OnHScroll(HWND window, HWND trackbar, UINT code)
{
    // A child window's menu handle is its control id.
    int id = static_cast<int>(reinterpret_cast<INT_PTR>(GetMenu(trackbar)));
    if (FindTrackbar(id) != nullptr) {
        // The position is asked of the control because WM_HSCROLL carries one only for the thumb
        // codes, not for page or line steps.
        int position = static_cast<int>(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
        SetTrackbarParameter(id, position);
    }
    // The focus moves only when the movement has ended, so that a drag or a held arrow key is not
    // interrupted.
    if (code == TB_ENDTRACK)
        SetFocus(window);
}
