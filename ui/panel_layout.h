// Portable: the control panel's child windows as one table, in the window's creation order: what
// each control is, its text, its place and its id. The window (ui/control_panel_win.cpp) creates its
// child windows from it and the browser page (web/) builds its panel from it. No platform
// headers here.
#pragma once

#include <cstdint>

#include "app/synth_state.h"

// What a control of the panel is; the window gives each kind its class and styles. The page
// knows each by the name its module gives it (web/dorvane_web.cpp).
enum class PanelKind : int32_t {
    CheckBox = 0,
    Label = 1,
    Trackbar = 2,
    WaveformList = 3,
    ScoreBox = 4,
    Button = 5,
    StatusBar = 6,
};
constexpr int32_t PanelKindCount = static_cast<int32_t>(PanelKind::StatusBar) + 1;

struct PanelControl {
    PanelKind kind;
    const char* text;  // Shift-JIS bytes, as the window's ANSI calls take them; null for none
    int32_t x, y, width, height;  // client pixels; a list's height is that of its dropped-down part
    int32_t id;                   // 0 for a label without one
};

constexpr int32_t PanelControlCount = 46;

extern const PanelControl panelControls[PanelControlCount];

// The items of each waveform list, Shift-JIS, in Waveform order.
extern const char* const waveformListItems[WaveformCount];

// The waveform list of each keyboard row: the voice's, the FM's and the AM's.
extern const int32_t waveformListIds[RowCount];

// The row whose waveform a list sets, by the list's id; -1 for any other control.
int32_t WaveformRowOfList(int32_t id);

// The status bar's text until the first marker is shown.
constexpr char StartStatusText[] = "OK";
