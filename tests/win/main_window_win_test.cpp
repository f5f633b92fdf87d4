// Start-up: the window, its child controls as the user sees them, and the silent sound cycle.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "app/main_window_win.h"
#include "app/synth_state.h"
#include "audio/audio_out_win.h"
#include "tests/win/app_harness.h"

namespace {

// Checks the main window right after start-up against fixed tables, then takes it through the
// silent and sounding buffer cycle, closing, and starts that fail. Child controls are matched by
// creation order, trackbars by id and list items by index, each against what the live control
// reports. The sound tests rest on one link: synth.sampleClock stays at 0 until a key press sets
// soundActive, and then gains 4000 for each finished buffer. Two derived fixtures alter the
// conditions of the start itself, so their own work comes before AppTest::SetUp.
struct ExpectedChild {
    const char* className;
    const char* text;      // Shift-JIS bytes, null for a window without text
    const wchar_t* wide;   // the same text as the user reads it
    DWORD style;           // styles that must be set beyond WS_CHILD | WS_VISIBLE
    int x, y, width, height;
    int id;
};

// TBS_AUTOTICKS matters beyond this style check: the tic counts tested for the trackbars assume
// that the control places its tics by itself.
constexpr DWORD T = WS_TABSTOP | TBS_BOTH | TBS_AUTOTICKS;
constexpr DWORD C = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;

// Row i is compared with the i-th child in the sibling chain, so a new control needs its row at
// the place where it is created, not at the end. Positions are in client coordinates. For a
// ComboBox the height is that of the dropped-down list, not of the closed box. Labels that nothing
// looks up have id 0.
const ExpectedChild expectedChildren[] = {
    {"Button", "\x98\x5e\x89\xb9", L"\u9332\u97f3", BS_AUTOCHECKBOX, 50, 50, 100, 20, 1103},
    {"Static", "OverDrive", L"OverDrive", 0, 50, 70, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 150, 70, 200, 20, 1102},
    {"Static", "\x95\xfb\x8c\x60\x94\x67", L"\u65b9\u5f62\u6ce2", 0, 50, 90, 100, 20, 0},
    {"Static", "\x94\x67\x8c\x60\x82\xcc\x92\x86\x90\x53", L"\u6ce2\u5f62\u306e\u4e2d\u5fc3", 0, 150, 90, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 250, 90, 100, 20, 1201},
    {"Static", "\x8e\x4f\x8a\x70\x94\x67", L"\u4e09\u89d2\u6ce2", 0, 50, 110, 100, 20, 0},
    {"Static", "\x94\x67\x8c\x60\x82\xcc\x92\x86\x90\x53", L"\u6ce2\u5f62\u306e\u4e2d\u5fc3", 0, 150, 110, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 250, 110, 100, 20, 1202},
    {"Static", "\x83\x49\x83\x56\x83\x8c\x81\x5b\x83\x5e", L"\u30aa\u30b7\u30ec\u30fc\u30bf", 0, 50, 130, 100, 20, 0},
    {"Static", "\x94\x67\x8c\x60", L"\u6ce2\u5f62", 0, 150, 130, 100, 20, 0},
    {"ComboBox", nullptr, nullptr, C, 250, 130, 100, 120, 1301},
    {"Static", "\x83\x8c\x83\x78\x83\x8b", L"\u30ec\u30d9\u30eb", 0, 350, 130, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 400, 130, 150, 20, 1302},
    {"Static", "\x83\x49\x83\x4e\x83\x5e\x81\x5b\x83\x75", L"\u30aa\u30af\u30bf\u30fc\u30d6", 0, 550, 130, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 650, 130, 200, 20, 1303},
    {"Static", "\x8e\xfc\x94\x67\x90\x94\x95\xcf\x92\xb2", L"\u5468\u6ce2\u6570\u5909\u8abf", 0, 50, 150, 100, 20, 0},
    {"Static", "\x94\x67\x8c\x60", L"\u6ce2\u5f62", 0, 150, 150, 100, 20, 0},
    {"ComboBox", nullptr, nullptr, C, 250, 150, 100, 120, 1307},
    {"Static", "\x83\x8c\x83\x78\x83\x8b", L"\u30ec\u30d9\u30eb", 0, 350, 150, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 400, 150, 150, 20, 1308},
    {"Static", "\x83\x49\x83\x4e\x83\x5e\x81\x5b\x83\x75", L"\u30aa\u30af\u30bf\u30fc\u30d6", 0, 550, 150, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 650, 150, 200, 20, 1309},
    {"Static", "\x90\x55\x95\x9d\x95\xcf\x92\xb2", L"\u632f\u5e45\u5909\u8abf", 0, 50, 170, 100, 20, 0},
    {"Static", "\x94\x67\x8c\x60", L"\u6ce2\u5f62", 0, 150, 170, 100, 20, 0},
    {"ComboBox", nullptr, nullptr, C, 250, 170, 100, 120, 1304},
    {"Static", "\x83\x8c\x83\x78\x83\x8b", L"\u30ec\u30d9\u30eb", 0, 350, 170, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 400, 170, 150, 20, 1305},
    {"Static", "\x83\x49\x83\x4e\x83\x5e\x81\x5b\x83\x75", L"\u30aa\u30af\u30bf\u30fc\u30d6", 0, 550, 170, 100, 20, 0},
    {"msctls_trackbar32", "", L"", T, 650, 170, 200, 20, 1306},
    {"Static", "AL", L"AL", 0, 50, 200, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 100, 200, 250, 20, 1401},
    {"Static", "AT", L"AT", 0, 50, 220, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 100, 220, 250, 20, 1402},
    {"Static", "DT", L"DT", 0, 50, 240, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 100, 240, 250, 20, 1403},
    {"Static", "SL", L"SL", 0, 50, 260, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 100, 260, 250, 20, 1404},
    {"Static", "RT", L"RT", 0, 50, 280, 50, 20, 0},
    {"msctls_trackbar32", "", L"", T, 100, 280, 250, 20, 1405},
    {"Static", "", L"", 0, 50, 310, 50, 20, 1406},
    {"Static", "", L"", 0, 150, 310, 150, 20, 1407},
    {"Edit", "", L"", WS_BORDER | ES_AUTOVSCROLL | ES_MULTILINE, 400, 200, 400, 100, 1501},
    {"Button", "Play", L"Play", BS_PUSHBUTTON, 400, 300, 50, 20, 1502},
    {"Button", "Stop", L"Stop", BS_PUSHBUTTON, 450, 300, 50, 20, 1503},
    {"msctls_statusbar32", nullptr, nullptr, SBARS_SIZEGRIP | CCS_BOTTOM, 0, 0, 0, 0, 1600},
};

// The child windows in creation order (the order of the sibling chain).
std::vector<HWND> ChildrenInOrder(HWND window)
{
    // Only direct children are collected; a window nested inside a control would not appear and so
    // does not upset the count.
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// GetWindowRect answers in screen coordinates. A null source window tells MapWindowPoints to
// convert from the screen, and the count of 2 treats the RECT as its top-left and bottom-right
// points.
RECT ClientRectOf(HWND child, HWND parent)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The field order is the order of the initializers in the table below; all six are plain ints, so
// swapped values would still compile.
struct ExpectedTrackbar {
    int id, minimum, maximum, ticFrequency, position, pageSize;
};

// Rows are looked up by id, so their order is free. The position is the one expected at start-up,
// before any message has moved a thumb.
const ExpectedTrackbar expectedTrackbars[] = {
    {1102, 0, 1000, 100, 500, 10}, {1201, 1, 99, 10, 50, 10},    {1202, 1, 99, 10, 50, 10},
    {1302, 0, 100, 10, 100, 10},   {1303, 0, 14, 1, 7, 10},      {1308, 0, 2400, 100, 0, 1200},
    {1309, 0, 14, 1, 7, 10},       {1305, 0, 100, 10, 0, 10},    {1306, 0, 28, 1, 14, 7},
    {1401, 0, 100, 10, 100, 10},   {1402, 0, 100, 10, 10, 10},   {1403, 0, 100, 10, 10, 10},
    {1404, 0, 100, 10, 40, 10},    {1405, 0, 100, 10, 20, 10},
};

// Entry i must equal item i of each waveform list byte for byte, so the order here is part of the
// check.
const char* const waveformItems[6] = {
    "\x90\xb3\x8c\xb7\x94\x67", "\x95\xfb\x8c\x60\x94\x67", "\x83\x6d\x83\x52\x83\x4d\x83\x8a\x94\x67",
    "\x8e\x4f\x8a\x70\x94\x67", "Sample & Hold",            "\x83\x6d\x83\x43\x83\x59",
};

using StartupTest = AppTest;

TEST_F(StartupTest, MainWindowHasItsClassCaptionAndOuterSize)
{
    char text[64] = {};
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ(text, "keyboard");
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "Dorvane");

    RECT outer;
    GetWindowRect(window, &outer);
    // The outer size includes the frame and caption, unlike the child positions, which are
    // measured from the client area.
    EXPECT_EQ(outer.right - outer.left, 932);
    EXPECT_EQ(outer.bottom - outer.top, 640);

    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    // WS_OVERLAPPEDWINDOW combines several bits. Comparing the masked value with the whole
    // constant demands all of them, where a plain truth test would pass on a single one.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(style & WS_VISIBLE);
    // Created with no extended style; accepting dropped files (ui/sound_panel_win) is the one added.
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, WS_EX_ACCEPTFILES);
    EXPECT_EQ(GetMenu(window), nullptr);

    EXPECT_EQ(GetClassLongPtrA(window, GCL_STYLE), CS_HREDRAW | CS_VREDRAW);
    // Stock objects and the predefined icons and cursors are shared, so asking for them again
    // yields the same handle and comparing handles is enough.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON)), LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR)), LoadCursorA(nullptr, IDC_ARROW));

    EXPECT_EQ(synth.mainWindow, window);
    EXPECT_EQ(synth.recorder, nullptr);
    EXPECT_TRUE(TakeClosedBoxes().empty()) << "no device error was shown";
}

TEST_F(StartupTest, ChildWindowsInCreationOrderWithTheirTextsAndPlaces)
{
    std::vector<HWND> children = ChildrenInOrder(window);
    // Fatal on a mismatch, because the loop indexes expectedChildren by the number of real
    // children and could run past its end.
    ASSERT_EQ(children.size(), std::size(expectedChildren));
    for (size_t i = 0; i < children.size(); ++i) {
        const ExpectedChild& expected = expectedChildren[i];
        HWND child = children[i];
        SCOPED_TRACE("child " + std::to_string(i + 1));

        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        // Window class names ignore case, so the spelling a control reports may differ from the
        // table's.
        EXPECT_EQ(lstrcmpiA(className, expected.className), 0) << className;
        EXPECT_EQ(GetDlgCtrlID(child), expected.id);

        LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        // Both bits must be set, hence the comparison with the full mask.
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        // A list keeps its scroll bar for the dropped-down part and an edit box draws its own
        // border, so neither shows those styles on itself.
        DWORD ownStyle = expected.style;
        if (lstrcmpiA(expected.className, "ComboBox") == 0)
            ownStyle &= ~WS_VSCROLL;
        if (lstrcmpiA(expected.className, "Edit") == 0)
            ownStyle &= ~WS_BORDER;
        EXPECT_EQ(static_cast<DWORD>(style) & ownStyle, ownStyle);
        EXPECT_EQ(GetParent(child), window);

        // The combo boxes and the status bar have null text and skip this step; the status bar's
        // text is checked in its own test.
        if (expected.text != nullptr) {
            EXPECT_EQ(Text(child), expected.text);
            // Reading back through the ANSI call alone could hide a wrong code page, since the
            // same page would convert the bytes both ways. The wide text shows which characters
            // the window really holds.
            wchar_t wide[64] = {};
            GetWindowTextW(child, wide, 64);
            EXPECT_TRUE(std::wcscmp(wide, expected.wide) == 0) << "read through code page 932";
        }

        if (expected.id == 1600)
            continue;  // the status bar places itself
        RECT rect = ClientRectOf(child, window);
        EXPECT_EQ(rect.left, expected.x);
        EXPECT_EQ(rect.top, expected.y);
        EXPECT_EQ(rect.right - rect.left, expected.width);
        // A closed combo box takes its height from its font, so only the height of the dropped
        // list is compared with the table.
        if (lstrcmpiA(className, "ComboBox") == 0) {
            RECT dropped = {};
            SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            // The list shows whole items only, so it ends at or above the requested height.
            EXPECT_LE(dropped.bottom - dropped.top, expected.height);
            // The lower bound, half of the 120 requested, catches a list that opens with almost no
            // room for its items.
            EXPECT_GT(dropped.bottom - dropped.top, 60);
        } else {
            EXPECT_EQ(rect.bottom - rect.top, expected.height);
        }
    }
    EXPECT_EQ(SendMessageA(Child(1103), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(StartupTest, StatusBarSitsAtTheBottomInSimpleModeShowingOK)
{
    HWND statusBar = Child(1600);
    ASSERT_NE(statusBar, nullptr);
    EXPECT_TRUE(SendMessageA(statusBar, SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(StatusText(), "OK");
    RECT client, bar;
    GetClientRect(window, &client);
    bar = ClientRectOf(statusBar, window);
    // Both values are in client coordinates, so the bar must touch the bottom edge exactly and,
    // below, span the full width from 0.
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.right);
}

TEST_F(StartupTest, TrackbarsHaveTheirRangesPositionsAndPageSizes)
{
    for (const ExpectedTrackbar& expected : expectedTrackbars) {
        SCOPED_TRACE("trackbar " + std::to_string(expected.id));
        HWND trackbar = Child(expected.id);
        ASSERT_NE(trackbar, nullptr);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0), expected.minimum);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0), expected.maximum);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETPOS, 0, 0), expected.position);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETPAGESIZE, 0, 0), expected.pageSize);
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETLINESIZE, 0, 0), 1) << "the control's default";
        // Automatic tics: one at every multiple of the frequency between the ends.
        int interior = (expected.maximum - expected.minimum - 1) / expected.ticFrequency;
        // The two ends carry tics as well, hence the 2. Trackbar 1102 runs 0 to 1000 by 100: 999 /
        // 100 = 9 inside, 11 in all. Subtracting 1 from the span keeps a multiple that lands on
        // the maximum from being counted twice. Trackbar 1201 runs 1 to 99 by 10: 97 / 10 = 9,
        // again 11.
        EXPECT_EQ(SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0), interior + 2);
        // TBM_GETTIC counts from the first tic after the minimum, so index 0 exists only when
        // there is an interior tic. For 1201 it stands at 1 + 10 = 11.
        if (interior > 0) {
            EXPECT_EQ(SendMessageA(trackbar, TBM_GETTIC, 0, 0), expected.minimum + expected.ticFrequency);
        }
    }
}

TEST_F(StartupTest, WaveformListsHoldTheSixWaveformsWithTheFirstChosen)
{
    for (int id : {1301, 1307, 1304}) {
        SCOPED_TRACE("list " + std::to_string(id));
        HWND list = Child(id);
        // Fatal, so that the loop below asks only for items that exist.
        ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 6);
        for (int i = 0; i < 6; ++i) {
            // CB_GETLBTEXT is given no buffer size, so this array must be longer than the longest
            // item and its terminator.
            char item[64] = {};
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            EXPECT_STREQ(item, waveformItems[i]);
        }
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    }
}

TEST_F(StartupTest, SoundCycleRunsSilentUntilTheFirstKey)
{
    ASSERT_NE(audioDevice, nullptr);
    // Twelve buffers are four rounds of the three headers, enough for each header to come back.
    ASSERT_TRUE(PumpBuffers(12));
    EXPECT_EQ(synth.soundActive, 0);
    EXPECT_EQ(synth.sampleClock, 0);
    for (const WAVEHDR& header : audioBuffers) {
        // The block is read as 16-bit samples, 8000 of them, two for each of the 4000 steps the
        // clock gains per rendered buffer.
        const int16_t* block = reinterpret_cast<const int16_t*>(header.lpData);
        ASSERT_NE(block, nullptr);
        bool silent = true;
        for (int i = 0; i < 8000; ++i)
            silent = silent && block[i] == 0;
        EXPECT_TRUE(silent);
    }
    // All three headers circulate.
    for (const WAVEHDR& header : audioBuffers)
        EXPECT_NE(std::find(headersDone.begin(), headersDone.end(), &header), headersDone.end());

    // A key that plays nothing still switches the sound on; from then on every buffer is rendered.
    Send(WM_KEYDOWN, VK_SPACE, KeyPressFlags);
    EXPECT_EQ(synth.soundActive, 1);
    // The silent buffers finished so far did not move the clock, so they are subtracted. Using the
    // real difference instead of 6 keeps the sum right if more buffers than requested come back.
    int before = buffersDone;
    ASSERT_TRUE(PumpBuffers(6));
    EXPECT_EQ(synth.sampleClock, 4000 * (buffersDone - before));
}

TEST_F(StartupTest, ANoticeNamingNoBlockOfTheStreamIsDropped)
{
    // The key switches rendering on first. Without it the clock would stay at 0 even if a stray
    // notice were accepted, and the test would prove nothing.
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);
    // A zeroed header outside audioBuffers; its length must still be 0 afterwards, which shows
    // that nobody filled it in.
    WAVEHDR stranger = {};
    EXPECT_EQ(Send(MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(&stranger)), 0);
    EXPECT_EQ(Send(MM_WOM_DONE, 0, 0), 0);
    EXPECT_EQ(synth.sampleClock, 0) << "nothing was rendered";
    EXPECT_EQ(stranger.dwBufferLength, 0u);
    ASSERT_TRUE(PumpBuffers(3));
    // Exactly 12000: neither of the two dropped notices has been counted.
    EXPECT_EQ(synth.sampleClock, 4000 * 3) << "the stream goes on";
}

TEST_F(StartupTest, CloseStopsTheDeviceAndPostsQuitWithZero)
{
    ASSERT_TRUE(PumpBuffers(3));
    // The handle is copied first, so the check below does not depend on what closing does to the
    // fixture's own variable. CloseWindow without arguments is the harness's function; the Win32
    // one takes a handle and only minimizes.
    HWND closing = window;
    CloseWindow();
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(audioDevice, nullptr);
    EXPECT_TRUE(quitSeen);
    EXPECT_EQ(quitCode, 0u);
    for (const WAVEHDR& header : audioBuffers)
        EXPECT_EQ(header.lpData, nullptr) << "blocks returned to the heap";
}

// A window procedure whose creation always fails, as the platform's would without a desktop.
LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answering FALSE to WM_NCCREATE makes window creation return null. The class is registered by
    // then, so the start gets past its first step and fails at the second.
    if (message == WM_NCCREATE)
        return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(StartupTest, AStartThatCannotMakeTheClassOrTheWindowSaysSo)
{
    // The result is dropped so that boxes from the fixture's own start are not counted in the
    // cases below.
    TakeClosedBoxes();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    struct {
        const char* className;
        WNDPROC procedure;
        const char* said;
    } cases[] = {
        // This test program has registered the class already.
        {"keyboard", MainWndProc, "Dorvane cannot start: the window class could not be registered: "},
        {"refusing", RefuseCreation, "Dorvane cannot start: the window could not be created: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_FALSE(StartMainWindow(instance, true, SW_SHOWNORMAL, c.className, c.procedure));
        std::vector<ClosedBox> boxes = TakeClosedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Dorvane");
        // Searching backwards from position 0 can match only at position 0, so this is a test that
        // the text starts with the phrase.
        EXPECT_EQ(boxes[0].text.rfind(c.said, 0), 0u) << boxes[0].text;
        EXPECT_GT(boxes[0].text.size(), std::strlen(c.said)) << "the system's reason follows";
    }
    EXPECT_EQ(FindWindowA("refusing", nullptr), nullptr);
    // Registration succeeded in the second case even though creation failed. Removing the class
    // lets a repeated run in the same process reach the creation step again. The "keyboard" class
    // must stay, as the running window uses it.
    UnregisterClassA("refusing", instance);
    EXPECT_TRUE(IsWindow(window)) << "the window already running is left alone";
}

// Run with the sound drivers switched off: start-up reports the device and each block, and the
// window works without sound.
class NoSoundDeviceTest : public AppTest {
protected:
    // GTEST_SKIP returns from SetUp at once, so no window is started and the test body does not
    // run; GoogleTest still calls TearDown after that. Only the presence of the variable counts,
    // not its value.
    void SetUp() override
    {
        if (std::getenv("DORVANE_EXPECT_NO_DEVICE") == nullptr)
            GTEST_SKIP() << "needs the sound drivers switched off";
        AppTest::SetUp();
    }
};

TEST_F(NoSoundDeviceTest, StartUpReportsTheDeviceAndTheWindowWorksSilently)
{
    std::vector<ClosedBox> boxes = TakeClosedBoxes();
    // One box for the device and one for each of the three blocks. Fatal, since the entries are
    // indexed below.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "OpenError");
    EXPECT_FALSE(boxes[0].text.empty()) << "the device's own error text";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(boxes[i].caption, "PrepareError");
    EXPECT_EQ(audioDevice, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));

    Send(WM_KEYDOWN, 'Z', KeyPressFlags);
    // The key still starts a voice: playing a note does not depend on an open device.
    EXPECT_EQ(synth.voices[0].stage, Attack);
    PumpFor(300);
    EXPECT_EQ(buffersDone, 0) << "no notice ever arrives";
    EXPECT_EQ(synth.sampleClock, 0);
}

// A block the heap cannot supply keeps its header out of the cycle; the other two go on.
void* RefuseSecondBlock(std::size_t bytes)
{
    // The count lives as long as the process and assumes three requests per start: calls 1, 2, 3
    // give block, null, block, and calls 4, 5, 6 repeat that. A different number of blocks per
    // start would shift which one is refused.
    static int calls = 0;
    return ++calls % 3 == 2 ? nullptr : AllocateSoundBlock(bytes);
}

class SoundBlockTest : public AppTest {
protected:
    void SetUp() override
    {
        // Must be set before AppTest::SetUp, because the blocks are requested during the start
        // made there.
        soundBlockAllocator = RefuseSecondBlock;
        AppTest::SetUp();
    }
};

TEST_F(SoundBlockTest, AnUnallocatedBlockStaysOutOfTheCycle)
{
    ASSERT_EQ(audioBuffers[1].lpData, nullptr);
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);  // rendering on: nothing may write to a missing block
    ASSERT_TRUE(PumpBuffers(12));
    for (const WAVEHDR* header : headersDone)
        EXPECT_NE(header, &audioBuffers[1]);
    // The key was sent before the pumping, so every finished buffer was rendered and none needs
    // subtracting. With two headers in the cycle, each finished buffer still adds 4000.
    EXPECT_EQ(synth.sampleClock, 4000 * buffersDone);
    EXPECT_TRUE(TakeClosedBoxes().empty());
}

}  // namespace
