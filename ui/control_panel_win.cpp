// Windows side: the panel's child windows; their table (ui/panel_layout.h) and the trackbar
// mappings (ui/trackbars.h) are portable.
#include "ui/control_panel_win.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "score/parser.h"
#include "ui/panel_layout.h"
#include "ui/trackbars.h"

namespace {

constexpr DWORD TrackbarStyle = WS_TABSTOP | TBS_BOTH | TBS_AUTOTICKS;
constexpr DWORD ListStyle = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD LabelStyle = SS_LEFT;

// The window class and styles (beyond WS_CHILD | WS_VISIBLE) of a kind of control.
struct ChildWindowClass {
    const char* name;
    DWORD style;
};

ChildWindowClass ClassOfKind(PanelKind kind)
{
    switch (kind) {
    case PanelKind::CheckBox: return {"BUTTON", BS_AUTOCHECKBOX};
    case PanelKind::Label: return {"STATIC", LabelStyle};
    case PanelKind::Trackbar: return {TRACKBAR_CLASSA, TrackbarStyle};
    case PanelKind::WaveformList: return {"COMBOBOX", ListStyle};
    case PanelKind::ScoreBox: return {"EDIT", WS_BORDER | ES_AUTOVSCROLL | ES_MULTILINE};
    case PanelKind::Button: return {"BUTTON", BS_PUSHBUTTON};
    case PanelKind::StatusBar: return {STATUSCLASSNAMEA, SBARS_SIZEGRIP | CCS_BOTTOM};
    }
    return {"STATIC", LabelStyle};
}

void SetUpTrackbar(HWND trackbar, int id)
{
    const TrackbarSetup* setup = FindTrackbar(id);
    if (setup == nullptr)
        return;
    SendMessageA(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(setup->minimum, setup->maximum));
    SendMessageA(trackbar, TBM_SETTICFREQ, static_cast<WPARAM>(setup->ticFrequency), 0);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, setup->initialPosition);
    SendMessageA(trackbar, TBM_SETPAGESIZE, 0, setup->pageSize);
}

void SetUpWaveformList(HWND list, int id)
{
    for (int i = 0; i < WaveformCount; ++i) {
        LPARAM item = reinterpret_cast<LPARAM>(waveformListItems[i]);
        if (id == FmWaveformListId)
            SendMessageA(list, CB_ADDSTRING, 0, item);
        else
            SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(i), item);
    }
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

// The score box: the multi-line edit control, which has no Ctrl+A of its own, selects its whole
// text on Ctrl+A (the character 0x01 that the key makes) as every text box does today.
constexpr char CtrlA = 0x01;

LRESULT CALLBACK ScoreBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_CHAR && wParam == static_cast<WPARAM>(CtrlA)) {
        SendMessageA(box, EM_SETSEL, 0, -1);
        return 0;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

void CreateControlPanel(HWND window, HINSTANCE instance)
{
    for (const PanelControl& child : panelControls) {
        const ChildWindowClass windowClass = ClassOfKind(child.kind);
        HWND control = CreateWindowExA(0, windowClass.name, child.text, WS_CHILD | WS_VISIBLE | windowClass.style,
                                       child.x, child.y, child.width, child.height, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)), instance, nullptr);
        switch (child.kind) {
        case PanelKind::CheckBox: SendMessageA(control, BM_SETCHECK, BST_UNCHECKED, 0); break;
        case PanelKind::Trackbar: SetUpTrackbar(control, child.id); break;
        case PanelKind::WaveformList: SetUpWaveformList(control, child.id); break;
        // As much as the score text holds, on every platform (some default to less).
        case PanelKind::ScoreBox:
            SendMessageA(control, EM_LIMITTEXT, ScoreTextSize - 1, 0);
            SetWindowSubclass(control, ScoreBoxProcedure, 0, 0);
            break;
        case PanelKind::StatusBar:
            SendMessageA(control, SB_SIMPLE, TRUE, 0);
            SendMessageA(control, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(StartStatusText));
            break;
        default: break;
        }
    }
}

void OnWaveformList(HWND window, int id, HWND control, UINT code)
{
    int row = WaveformRowOfList(id);
    if (row >= 0 && code == CBN_SELCHANGE) {
        synth.waveform[row] = static_cast<uint32_t>(SendMessageA(control, CB_GETCURSEL, 0, 0));
        SetFocus(window);
    }
}

void OnHScroll(HWND window, HWND trackbar, UINT code)
{
    // A child window's menu handle is its control id.
    int id = static_cast<int>(reinterpret_cast<INT_PTR>(GetMenu(trackbar)));
    if (FindTrackbar(id) != nullptr) {
        int position = static_cast<int>(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
        SetTrackbarParameter(id, position);
    }
    if (code == TB_ENDTRACK)
        SetFocus(window);
}
