/*
 * Connects the window's controls to the score player: the score box is copied into the parser's
 * buffer, and playback begins only after a successful parse.
 */
#include "score/score_win.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "score/parser.h"
#include "score/sequencer.h"

bool ParseScore(HWND window)
{
    scoreParser.scoreText[0] = '\0';  // a missing score box reads as an empty score
    // A text longer than the buffer is cut to fit, terminator included.
    GetWindowTextA(GetDlgItem(window, ScoreBoxId), scoreParser.scoreText, ScoreTextSize);
    return ParseScoreText(nullptr);
}

void StartPlayback(HWND window)
{
    if (ParseScore(window))
        BeginPlayback();
}

void ShowMarker(const char* text)
{
    HWND statusBar = GetDlgItem(static_cast<HWND>(synth.mainWindow), StatusBarId);
    SendMessageA(statusBar, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text));
}
