// Portable: the control panel's child windows as one table, in the window's creation order: what
// each control is, its text, its place and its id. The window (ui/control_panel.cpp) creates its
// child windows from it and the browser page (app/web) builds its panel from it. No platform
// headers here.
#pragma once

#include <cstdint>

// What a control of the panel is; the window gives each kind its class and styles. The values
// are also what the browser page reads.
enum class PanelKind : int32_t {
    CheckBox = 0,
    Label = 1,
    Trackbar = 2,
    WaveformList = 3,
    ScoreBox = 4,
    Button = 5,
    StatusBar = 6,
};

struct PanelControl {
    PanelKind kind;
    const char* text;  // Shift-JIS bytes, as the window's ANSI calls take them; null for none
    int32_t x, y, width, height;  // client pixels; a list's height is that of its dropped-down part
    int32_t id;                   // 0 for a label without one
};

constexpr int32_t PanelControlCount = 46;

extern const PanelControl panelControls[PanelControlCount];

// The six items of each waveform list, Shift-JIS, in Waveform order.
constexpr int32_t WaveformNameCount = 6;
extern const char* const waveformNames[WaveformNameCount];

// The status bar's text until the first marker is shown.
constexpr char StartStatusText[] = "OK";
