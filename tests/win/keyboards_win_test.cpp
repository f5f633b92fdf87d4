// The drawn keyboards: the hit test at the edges, both buttons on each row, the mouse voice, and
// the painted keys.
#include <windows.h>

#include <cstring>

#include "app/synth_state.h"
#include "tests/ui/key_centre.h"
#include "tests/win/app_harness.h"
#include "ui/keyboards_win.h"

namespace {

struct HitCase {
    int x, y, firstRow;
    bool hit;
    int row, note;
};

const HitCase hitCases[] = {
    {66, 400, 0, true, 0, 9},     // shared edge of white keys 0 and 1, below the black keys
    {66, 370, 0, true, 0, 10},    // black key 0 lies over both white keys
    {66, 390, 0, true, 0, 10},    // bottom edge of the black key
    {66, 391, 0, true, 0, 9},
    {50, 360, 0, true, 0, 9},     // top left corner of the keyboard
    {49, 400, 0, false, 0, 0},
    {882, 410, 0, true, 0, 96},   // bottom right corner
    {883, 410, 0, false, 0, 0},
    {882, 411, 0, false, 0, 0},
    {100, 415, 0, false, 0, 0},   // between the rows
    {100, 419, 0, false, 0, 0},
    {59, 360, 0, true, 0, 10},    // left edge of black key 0
    {58, 360, 0, true, 0, 9},
    {73, 375, 0, true, 0, 10},    // right edge of black key 0
    {74, 375, 0, true, 0, 11},
    {66, 370, 1, false, 0, 0},    // row 0 is not searched from row 1
    {66, 420, 0, true, 1, 10},
    {66, 460, 1, true, 1, 9},
    {872, 470, 1, true, 1, 96},
    {100, 475, 1, false, 0, 0},
    {52, 480, 1, true, 2, 9},
    {60, 530, 1, true, 2, 9},
    {60, 531, 1, false, 0, 0},
    {-5, 400, 0, false, 0, 0},
    {873, 370, 0, true, 0, 96},   // the last white key has no black key right of it
};

using KeyboardsTest = AppTest;

TEST_F(KeyboardsTest, HitTestAtTheEdges)
{
    for (const HitCase& c : hitCases) {
        SCOPED_TRACE("point " + std::to_string(c.x) + "," + std::to_string(c.y) + " from row " +
                     std::to_string(c.firstRow));
        KeyHit hit{-1, -1};
        ASSERT_EQ(HitTestKeys(c.x, c.y, c.firstRow, &hit), c.hit);
        if (c.hit) {
            EXPECT_EQ(hit.row, c.row);
            EXPECT_EQ(hit.note, c.note);
        }
    }
}

TEST_F(KeyboardsTest, EveryKeyOfEveryRowIsHitAtItsCentre)
{
    for (int row = 0; row < 3; ++row) {
        for (int note = 9; note <= 96; ++note) {
            ClientPoint p = KeyCentre(row, note);
            KeyHit hit{-1, -1};
            ASSERT_TRUE(HitTestKeys(p.x, p.y, 0, &hit));
            EXPECT_EQ(hit.row, row);
            EXPECT_EQ(hit.note, note);
        }
    }
}

TEST_F(KeyboardsTest, LeftPressOnTheTopRowPlaysUntilTheRelease)
{
    synth.nextVoice = 4;
    synth.sampleClock = 1000;
    ClientPoint a = KeyCentre(0, 57);
    EXPECT_EQ(Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y)), 0);
    EXPECT_EQ(synth.voices[4].note, 57);
    EXPECT_EQ(synth.voices[4].stage, Attack);
    EXPECT_EQ(synth.voices[4].stageEnd, 1000 + synth.attackTime);
    EXPECT_EQ(synth.mouseVoiceHeld, 1);
    EXPECT_EQ(synth.noteFlags[Play][57], 1);
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(synth.nextVoice, 4);
    EXPECT_EQ(synth.activeVoices, 0);

    // Where the button comes up does not matter.
    EXPECT_EQ(Send(WM_LBUTTONUP, 0, Point(5, 5)), 0);
    EXPECT_EQ(synth.voices[4].stage, Release);
    EXPECT_EQ(synth.voices[4].stageEnd, 1000 + synth.releaseTime);
    EXPECT_EQ(synth.mouseVoiceHeld, 0);
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
}

TEST_F(KeyboardsTest, AHeldKeyCapturesTheMouseUntilTheButtonComesUpOffTheWindow)
{
    ClientPoint a = KeyCentre(0, 57);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));
    EXPECT_EQ(GetCapture(), window);
    // Far left of and below the window: only a captured window is told of this release.
    Send(WM_LBUTTONUP, 0, Point(-300, 2000));
    EXPECT_EQ(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // A press that holds no note takes no capture: off the keys, on a modulator row.
    for (ClientPoint p : {ClientPoint{5, 5}, KeyCentre(1, 57), KeyCentre(2, 57)}) {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(p.x, p.y));
        EXPECT_EQ(GetCapture(), nullptr);
        Send(WM_LBUTTONUP, 0, Point(p.x, p.y));
    }
}

TEST_F(KeyboardsTest, LosingTheCaptureReleasesTheHeldKeyOnce)
{
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    // Another window of the program takes the mouse, or the system takes it from every window.
    const struct {
        const char* how;
        void (*take)(HWND other);
    } ways[] = {
        {"SetCapture(another window)", [](HWND o) { SetCapture(o); }},
        {"ReleaseCapture", [](HWND) { ReleaseCapture(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        synth.sampleClock = 500;
        ClientPoint a = KeyCentre(0, 60);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));
        const int32_t slot = synth.nextVoice;
        ASSERT_EQ(synth.voices[slot].stage, Attack);
        ASSERT_EQ(GetCapture(), window);
        way.take(other);
        EXPECT_NE(GetCapture(), window);
        EXPECT_EQ(synth.voices[slot].stage, Release);
        EXPECT_EQ(synth.voices[slot].stageEnd, 500 + synth.releaseTime);
        EXPECT_EQ(synth.mouseVoiceHeld, 0);
        EXPECT_EQ(synth.noteFlags[Play][60], 0);
        // The button's own release, wherever it comes, finds nothing more to let go.
        synth.sampleClock = 700;
        Send(WM_LBUTTONUP, 0, Point(a.x, a.y));
        EXPECT_EQ(synth.voices[slot].stageEnd, 500 + synth.releaseTime);
        ReleaseCapture();
    }
    DestroyWindow(other);
}

TEST_F(KeyboardsTest, AComputerKeyTakesOverTheMouseVoice)
{
    ClientPoint a = KeyCentre(0, 57);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));  // slot 0
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);               // slot 0 again, note 36
    EXPECT_EQ(synth.voices[0].note, 36);
    EXPECT_EQ(synth.nextVoice, 15);
    Send(WM_LBUTTONUP, 0, Point(a.x, a.y));             // releases slot 15, which is idle
    EXPECT_EQ(synth.voices[15].stage, Release);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    EXPECT_EQ(synth.noteFlags[Play][57], 1) << "the mouse key stays lit";
}

TEST_F(KeyboardsTest, AMouseReleaseAfterTheScoreTookTheSlotTouchesNoFlagPastTheKeys)
{
    ClientPoint a = KeyCentre(0, 57);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));
    synth.voices[synth.nextVoice].note = 1188;  // a score note far above the keyboards (o99c)
    SynthState before = synth;
    Send(WM_LBUTTONUP, 0, Point(a.x, a.y));
    EXPECT_EQ(synth.voices[synth.nextVoice].stage, Release);
    EXPECT_EQ(synth.mouseVoiceHeld, 0);
    EXPECT_EQ(std::memcmp(synth.noteFlags, before.noteFlags, sizeof synth.noteFlags), 0);
    EXPECT_EQ(std::memcmp(&synth.clipLevel, &before.clipLevel, sizeof synth.clipLevel), 0);
}

TEST_F(KeyboardsTest, LeftButtonOnTheModulatorRowsLightsWhileHeld)
{
    for (int row : {1, 2}) {
        SCOPED_TRACE("row " + std::to_string(row));
        ClientPoint a = KeyCentre(row, 30), b = KeyCentre(row, 31);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][30], 1);
        EXPECT_EQ(synth.mouseVoiceHeld, 0);
        EXPECT_EQ(synth.voices[0].stage, Idle);
        Send(WM_LBUTTONUP, 0, Point(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][30], 0);

        // Released over another key: that one goes out, the first stays lit.
        synth.noteFlags[row][31] = 1;
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a.x, a.y));
        Send(WM_LBUTTONUP, 0, Point(b.x, b.y));
        EXPECT_EQ(synth.noteFlags[row][30], 1);
        EXPECT_EQ(synth.noteFlags[row][31], 0);
        // Released off the keys: it stays lit.
        Send(WM_LBUTTONUP, 0, Point(20, 20));
        EXPECT_EQ(synth.noteFlags[row][30], 1);
    }
    // A release over the top row without a held mouse voice does nothing.
    synth.noteFlags[Play][40] = 1;
    ClientPoint top = KeyCentre(0, 40);
    Send(WM_LBUTTONUP, 0, Point(top.x, top.y));
    EXPECT_EQ(synth.noteFlags[Play][40], 1);
}

TEST_F(KeyboardsTest, RightButtonTogglesModulatorKeysOnly)
{
    for (int row : {1, 2}) {
        ClientPoint a = KeyCentre(row, 61);
        Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][61], 1);
        Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(a.x, a.y));
        EXPECT_EQ(synth.noteFlags[row][61], 0);
    }
    ClientPoint top = KeyCentre(0, 61);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(top.x, top.y));
    EXPECT_EQ(synth.noteFlags[Play][61], 0);
    EXPECT_EQ(synth.voices[0].stage, Idle);
    EXPECT_EQ(synth.soundActive, 0);
}

TEST_F(KeyboardsTest, LeftPressesAreIgnoredWhileAScorePlays)
{
    SetFocus(Child(1501));
    synth.sequencerRunning = 1;
    ClientPoint top = KeyCentre(0, 57), fm = KeyCentre(1, 57);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(top.x, top.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(fm.x, fm.y));
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][57], 0);
    EXPECT_EQ(synth.voices[0].stage, Idle);
    EXPECT_EQ(synth.soundActive, 0);
    EXPECT_EQ(GetFocus(), Child(1501)) << "not even the focus moves";
    Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(fm.x, fm.y));
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][57], 1) << "the right button still toggles";
    synth.sequencerRunning = 0;
}

TEST_F(KeyboardsTest, APressOffTheKeysOnlyTakesTheFocus)
{
    SetFocus(Child(1501));
    SynthState before = synth;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(100, 415));
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(synth.soundActive, 0);
    EXPECT_EQ(synth.mouseVoiceHeld, 0);
    EXPECT_EQ(std::memcmp(synth.noteFlags, before.noteFlags, sizeof synth.noteFlags), 0);
}

TEST_F(KeyboardsTest, MouseMovesChangeNothing)
{
    SynthState before = synth;
    ClientPoint a = KeyCentre(0, 57);
    EXPECT_EQ(Send(WM_MOUSEMOVE, MK_LBUTTON, Point(a.x, a.y)), 0);
    EXPECT_EQ(std::memcmp(synth.noteFlags, before.noteFlags, sizeof synth.noteFlags), 0);
    EXPECT_EQ(synth.voices[0].stage, Idle);
}

TEST_F(KeyboardsTest, LitKeysArePaintedInvertedColours)
{
    synth.noteFlags[Play][9] = 1;                  // white key, lit
    synth.noteFlags[FrequencyModulation][10] = 1;  // black key, lit
    synth.noteFlags[AmplitudeModulation][96] = 1;  // white key, lit
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);

    HDC dc = GetDC(window);
    struct Probe {
        int row, note;
        COLORREF colour;
    };
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    for (Probe p : {Probe{0, 9, black}, Probe{0, 11, white}, Probe{0, 10, black}, Probe{1, 10, white},
                    Probe{1, 9, white}, Probe{2, 96, black}, Probe{2, 94, black}, Probe{1, 96, white}}) {
        ClientPoint c = KeyCentre(p.row, p.note);
        EXPECT_EQ(GetPixel(dc, c.x, c.y), p.colour) << "row " << p.row << " note " << p.note;
    }
    // The black outline of the keys, and the white background between the rows.
    EXPECT_EQ(GetPixel(dc, 50, 400), black);
    EXPECT_EQ(GetPixel(dc, 66, 400), black);
    EXPECT_EQ(GetPixel(dc, 100, 415), white);

    // A key press repaints: the key lights, and goes dark again when the key comes up.
    ClientPoint a = KeyCentre(0, 48);
    EXPECT_EQ(GetPixel(dc, a.x, a.y), white);
    Send(WM_KEYDOWN, 'A', KeyPressFlags);
    UpdateWindow(window);
    EXPECT_EQ(GetPixel(dc, a.x, a.y), black);
    Send(WM_KEYUP, 'A', KeyReleaseFlags);
    UpdateWindow(window);
    EXPECT_EQ(GetPixel(dc, a.x, a.y), white);
    ReleaseDC(window, dc);
}

}  // namespace
