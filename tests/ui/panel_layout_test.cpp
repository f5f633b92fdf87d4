// The panel's table as both the window and the browser page build from it: every control a
// handler reaches by id is there once and of its kind, no two controls cover each other or a
// drawn key, and every text is Shift-JIS as Windows reads it.
#include <gtest/gtest.h>

#include <string>

#if defined(__GLIBC__)
#include <iconv.h>
#elif defined(_WIN32)
#include <windows.h>
#else
#error "no reader of Shift-JIS for this platform"
#endif

#include "app/control_ids.h"
#include "ui/trackbars.h"
#include "ui/key_geometry.h"
#include "ui/panel_layout.h"

namespace {

struct ReachedControl {
    int32_t id;
    PanelKind kind;
};

// The controls the handlers find by id (the trackbars come from their own table).
const ReachedControl reachedControls[] = {
    {RecordBoxId, PanelKind::CheckBox},
    {VoiceWaveformListId, PanelKind::WaveformList},
    {FmWaveformListId, PanelKind::WaveformList},
    {AmWaveformListId, PanelKind::WaveformList},
    {KeyCodeLabelId, PanelKind::Label},
    {ScoreBoxId, PanelKind::ScoreBox},
    {PlayButtonId, PanelKind::Button},
    {StopButtonId, PanelKind::Button},
    {StatusBarId, PanelKind::StatusBar},
};

void ExpectOnceAs(int32_t id, PanelKind kind)
{
    int count = 0;
    for (const PanelControl& control : panelControls) {
        if (control.id == id) {
            count += 1;
            EXPECT_EQ(control.kind, kind) << "control " << id;
        }
    }
    EXPECT_EQ(count, 1) << "control " << id;
}

// A waveform list's table height includes its dropped-down part; closed it fills one row.
constexpr int32_t RowHeight = 20;

KeyRect Area(const PanelControl& control)
{
    const int32_t height = control.kind == PanelKind::WaveformList ? RowHeight : control.height;
    return {control.x, control.y, control.x + control.width, control.y + height};
}

// Half-open rectangles: controls placed edge to edge touch without covering each other.
bool Overlap(const KeyRect& a, const KeyRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PanelLayout, EveryControlAHandlerReachesIsThereOnceOfItsKind)
{
    for (const TrackbarSetup& setup : trackbarSetups)
        ExpectOnceAs(setup.id, PanelKind::Trackbar);
    for (const ReachedControl& reached : reachedControls)
        ExpectOnceAs(reached.id, reached.kind);
    for (const PanelControl& control : panelControls) {
        if (control.kind == PanelKind::Trackbar) {
            EXPECT_NE(FindTrackbar(control.id), nullptr) << "trackbar " << control.id << " has no set-up";
        }
    }
}

TEST(PanelLayout, IdsAreUnique)
{
    for (int i = 0; i < PanelControlCount; ++i) {
        for (int j = i + 1; j < PanelControlCount; ++j) {
            if (panelControls[i].id != 0) {
                EXPECT_NE(panelControls[i].id, panelControls[j].id) << "controls " << i << " and " << j;
            }
        }
    }
}

TEST(PanelLayout, NoControlCoversAnotherOrADrawnKey)
{
    BuildKeyboardGeometry();
    // The status bar is placed by the window along its bottom edge, below the keyboards.
    for (int i = 0; i < PanelControlCount; ++i) {
        const PanelControl& control = panelControls[i];
        if (control.kind == PanelKind::StatusBar)
            continue;
        for (int j = i + 1; j < PanelControlCount; ++j) {
            if (panelControls[j].kind != PanelKind::StatusBar) {
                EXPECT_FALSE(Overlap(Area(control), Area(panelControls[j]))) << "controls " << i << " and " << j;
            }
        }
        for (int row = 0; row < RowCount; ++row) {
            // Key rectangles include their right and bottom edges.
            for (KeyRect key : whiteKeyRects[row]) {
                EXPECT_FALSE(Overlap(Area(control), {key.left, key.top, key.right + 1, key.bottom + 1}))
                    << "control " << i << " and a white key of row " << row;
            }
            for (KeyRect key : blackKeyRects[row]) {
                EXPECT_FALSE(Overlap(Area(control), {key.left, key.top, key.right + 1, key.bottom + 1}))
                    << "control " << i << " and a black key of row " << row;
            }
        }
    }
}

// Whether the bytes convert from the Windows code page 932 without a fault.
#if defined(__GLIBC__)
bool IsShiftJis(const char* text)
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input = text;
    char output[256];
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output;
    size_t outLeft = sizeof output;
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    return converted;
}
#else
bool IsShiftJis(const char* text)
{
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) != 0;
}
#endif

TEST(PanelLayout, TextsAreShiftJis)
{
    for (const PanelControl& control : panelControls) {
        if (control.text != nullptr) {
            EXPECT_TRUE(IsShiftJis(control.text)) << "the text of control " << control.id << " at " << control.x
                                                  << "," << control.y;
        }
    }
    for (const char* name : waveformListItems)
        EXPECT_TRUE(IsShiftJis(name)) << name;
    EXPECT_TRUE(IsShiftJis(StartStatusText));
}

}  // namespace
