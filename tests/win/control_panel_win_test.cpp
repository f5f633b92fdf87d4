// The control panel: every trackbar sets its parameter, the lists set their waveforms, and the
// focus returns to the main window where the panel says it does.
#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "app/synth_state.h"
#include "tests/win/app_harness.h"

namespace {

// Drives the panel's controls by synchronous messages to the real main window, then reads the
// global synth state and the focus to see what the window procedure did. The table cases pair a
// trackbar and a position with a getter and the value expected there. Set messages such as
// TBM_SETPOS and CB_SETCURSEL do not notify the parent, so those tests send the matching
// WM_HSCROLL or WM_COMMAND themselves. The keyboard tests instead leave the notice to the control.
struct TrackbarCase {
    int id;
    // May lie past the trackbar's range; the test sends the position that the control kept.
    int position;
    // Called after the message, so it reads the new value; returning double lets whole-number
    // parameters share the table.
    std::function<double()> field;
    double expected;
};

// Doubles every 100 positions around 500: 600 gives 2.0, 1000 gives 2^5 = 32.0 and 0 gives 2^-5 =
// 0.03125.
double Gain() { return synth.overdriveGain; }
double Duty() { return synth.squareDuty; }
double Peak() { return synth.trianglePeak; }
// Halves for every 10 positions below 100: 90 gives 32767 / 2 = 16383.5, and 0 gives 32767 / 1024
// = 31.9990234375.
double Clip() { return synth.clipLevel; }
// Position 7 is the zero point, so 8 gives 1 and 0 gives -7.
double VoiceOctave() { return synth.voiceOctave; }
double FmDepth() { return synth.fmDepth; }
double FmOctave() { return synth.fmOctave; }
double AmDepth() { return synth.amDepth; }
// The range is twice as wide as the other octave trackbars', with zero at 14: position 15 gives 1.
double AmOctave() { return synth.amOctave; }
double AttackLevel() { return synth.attackLevel; }
// Each position is worth 1920: 37 gives 71040 and 100 gives 192000.
double AttackTime() { return synth.attackTime; }
double DecayTime() { return synth.decayTime; }
double SustainLevel() { return synth.sustainLevel; }
double ReleaseTime() { return synth.releaseTime; }

// Positions past a range end are held at the end by the trackbar itself.
const TrackbarCase trackbarCases[] = {
    {1102, 0, Gain, 0.03125},        {1102, 1000, Gain, 32.0},       {1102, 600, Gain, 2.0},
    {1102, 500, Gain, 1.0},          {1102, 1500, Gain, 32.0},
    {1201, 1, Duty, 0.01},           {1201, 99, Duty, 0.99},         {1201, 25, Duty, 0.25},
    {1201, 0, Duty, 0.01},
    {1202, 1, Peak, 0.01},           {1202, 99, Peak, 0.99},         {1202, 75, Peak, 0.75},
    {1302, 0, Clip, 31.9990234375},  {1302, 100, Clip, 32767.0},     {1302, 90, Clip, 16383.5},
    {1303, 0, VoiceOctave, -7},      {1303, 14, VoiceOctave, 7},     {1303, 8, VoiceOctave, 1},
    {1308, 0, FmDepth, 0.0},         {1308, 2400, FmDepth, 24.0},    {1308, 1250, FmDepth, 12.5},
    {1309, 0, FmOctave, -7},         {1309, 14, FmOctave, 7},
    {1305, 0, AmDepth, 0.0},         {1305, 100, AmDepth, 1.0},      {1305, 37, AmDepth, 0.37},
    {1306, 0, AmOctave, -14},        {1306, 28, AmOctave, 14},       {1306, 15, AmOctave, 1},
    {1401, 0, AttackLevel, 0.0},     {1401, 100, AttackLevel, 32767.0}, {1401, 50, AttackLevel, 16383.5},
    {1402, 0, AttackTime, 0},        {1402, 100, AttackTime, 192000}, {1402, 37, AttackTime, 71040},
    {1403, 0, DecayTime, 0},         {1403, 100, DecayTime, 192000}, {1403, 1, DecayTime, 1920},
    {1404, 0, SustainLevel, 0.0},    {1404, 100, SustainLevel, 32767.0}, {1404, 50, SustainLevel, 16383.5},
    {1405, 0, ReleaseTime, 0},       {1405, 100, ReleaseTime, 192000}, {1405, 99, ReleaseTime, 190080},
};

using PanelTest = AppTest;

TEST_F(PanelTest, EveryTrackbarSetsItsParameterFromThePosition)
{
    for (const TrackbarCase& c : trackbarCases) {
        SCOPED_TRACE("trackbar " + std::to_string(c.id) + " at " + std::to_string(c.position));
        HWND trackbar = Child(c.id);
        SendMessageA(trackbar, TBM_SETPOS, TRUE, c.position);
        // Reads back the clamped position: for trackbar 1102, 1500 comes back as 1000, which must
        // give 32.0.
        LRESULT position = SendMessageA(trackbar, TBM_GETPOS, 0, 0);
        EXPECT_EQ(Send(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(trackbar)), 0);
        EXPECT_DOUBLE_EQ(c.field(), c.expected);
    }
}

// The parameter follows the thumb during the drag, but the focus moves only at TB_ENDTRACK; moving
// it earlier would take it from a trackbar still in use.
TEST_F(PanelTest, TrackbarFocusReturnsAtTheEndOfTracking)
{
    HWND trackbar = Child(1402);
    SetFocus(trackbar);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, 30);
    Send(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30), reinterpret_cast<LPARAM>(trackbar));
    // 30 * 1920 = 57600, set before tracking ends.
    EXPECT_EQ(synth.attackTime, 57600);
    EXPECT_EQ(GetFocus(), trackbar) << "the thumb is still held";
    Send(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(PanelTest, ArrowKeysOnATrackbarMoveTheParameterAndGiveTheFocusBack)
{
    // The trackbar itself reports the move to the window, as for a user at the keyboard.
    HWND trackbar = Child(1306);
    SetFocus(trackbar);
    // End jumps to position 28, which is 28 - 14 = 14 octaves; the key-up then makes the trackbar
    // report the end of tracking.
    SendMessageA(trackbar, WM_KEYDOWN, VK_END, KeyPressFlags);
    EXPECT_EQ(synth.amOctave, 14);
    EXPECT_EQ(GetFocus(), trackbar);
    SendMessageA(trackbar, WM_KEYUP, VK_END, KeyReleaseFlags);
    EXPECT_EQ(GetFocus(), window);

    // The first key-up gave the focus to the window, so the trackbar needs it again for the second
    // round to prove anything.
    SetFocus(trackbar);
    SendMessageA(trackbar, WM_KEYDOWN, VK_HOME, KeyPressFlags);
    SendMessageA(trackbar, WM_KEYUP, VK_HOME, KeyReleaseFlags);
    EXPECT_EQ(synth.amOctave, -14);
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(PanelTest, ScrollFromAWindowThatIsNoTrackbarSetsNothing)
{
    SynthState before = synth;
    Send(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 3), reinterpret_cast<LPARAM>(Child(1501)));
    // A null lParam is what a window's own scroll bar sends, so there is no control to look up.
    Send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    EXPECT_EQ(synth.overdriveGain, before.overdriveGain);
    EXPECT_EQ(synth.clipLevel, before.clipLevel);
    EXPECT_EQ(synth.attackTime, before.attackTime);
    EXPECT_EQ(synth.voiceOctave, before.voiceOctave);
}

TEST_F(PanelTest, EachListSetsTheWaveformOfItsRow)
{
    struct ListRow {
        int id;
        int row;
    };
    for (ListRow list : {ListRow{1301, 0}, ListRow{1307, 1}, ListRow{1304, 2}}) {
        HWND control = Child(list.id);
        // Counting down makes item 0 the last choice, which the check after the loops relies on.
        for (int k = 5; k >= 0; --k) {
            SCOPED_TRACE("list " + std::to_string(list.id) + " item " + std::to_string(k));
            // The previous pass handed the focus to the window; without this the focus check would
            // pass by itself.
            SetFocus(control);
            SendMessageA(control, CB_SETCURSEL, k, 0);
            Send(WM_COMMAND, MAKEWPARAM(list.id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
            EXPECT_EQ(synth.waveform[list.row], static_cast<uint32_t>(k));
            EXPECT_EQ(GetFocus(), window);
        }
    }
    EXPECT_EQ(synth.waveform[0], 0u);
}

TEST_F(PanelTest, ChoosingFromAListByKeyboardSetsTheWaveform)
{
    HWND list = Child(1307);
    SetFocus(list);
    // The closed list moves from item 0 to 1 and sends its own CBN_SELCHANGE; only the frequency
    // modulation row may change.
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, KeyPressFlags);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(synth.waveform[FrequencyModulation], static_cast<uint32_t>(Square));
    EXPECT_EQ(synth.waveform[Play], static_cast<uint32_t>(Sine));
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(PanelTest, OpeningAndClosingAListWithoutAChoiceKeepsItsFocus)
{
    HWND list = Child(1304);
    SetFocus(list);
    // Leaves the selection at 3 while the waveform is still Sine, so a handler that took one of
    // these codes for a choice would show up as a changed waveform.
    SendMessageA(list, CB_SETCURSEL, 3, 0);
    for (WORD code : {static_cast<WORD>(CBN_DROPDOWN), static_cast<WORD>(CBN_CLOSEUP),
                      static_cast<WORD>(CBN_SELENDCANCEL), static_cast<WORD>(CBN_SETFOCUS)}) {
        Send(WM_COMMAND, MAKEWPARAM(1304, code), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(synth.waveform[AmplitudeModulation], static_cast<uint32_t>(Sine));
        EXPECT_EQ(GetFocus(), list);
    }
}

TEST_F(PanelTest, PlayAndStopKeepTheFocusOnTheButton)
{
    for (int id : {1502, 1503}) {
        HWND button = Child(id);
        // BM_CLICK simulates a mouse press and release, in which the button takes the focus, and
        // returns after the parent has handled the click.
        SendMessageA(button, BM_CLICK, 0, 0);
        EXPECT_EQ(GetFocus(), button);
        // The keyboard plays nothing while a button has the focus: its keys go to the button.
        EXPECT_EQ(synth.voices[0].stage, Idle);
    }
}

TEST_F(PanelTest, CommandsOfOtherControlsChangeNothing)
{
    SetWindowTextA(Child(1501), "c");
    EXPECT_EQ(Send(WM_COMMAND, MAKEWPARAM(1501, EN_CHANGE), reinterpret_cast<LPARAM>(Child(1501))), 0);
    EXPECT_EQ(Send(WM_COMMAND, MAKEWPARAM(4242, 0), 0), 0);
    // A trackbar reports through WM_HSCROLL, so its id in a WM_COMMAND must start nothing.
    EXPECT_EQ(Send(WM_COMMAND, MAKEWPARAM(1102, 0), reinterpret_cast<LPARAM>(Child(1102))), 0);
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_EQ(synth.soundActive, 0);
    EXPECT_EQ(synth.recorder, nullptr);
}

}  // namespace
