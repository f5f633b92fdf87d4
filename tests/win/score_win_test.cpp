// "Play", "Stop" and the markers in the status bar.
#include <windows.h>

#include <cstring>
#include <string>

#include "app/synth_state.h"
#include "score/parser.h"
#include "tests/win/app_harness.h"

namespace {

class ScoreTest : public AppTest {
protected:
    void PlayScore(const char* score)
    {
        SetWindowTextA(Child(1501), score);
        SendMessageA(Child(1502), BM_CLICK, 0, 0);
    }
    void Stop() { SendMessageA(Child(1503), BM_CLICK, 0, 0); }
};

TEST_F(ScoreTest, PlayShowsTheMarkersAndEndsByItself)
{
    PlayScore("#5c#7d");
    EXPECT_EQ(synth.sequencerRunning, 1);
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(GetFocus(), Child(1502));
    EXPECT_EQ(StatusText(), "OK") << "markers appear as their steps are performed";

    ASSERT_TRUE(PumpUntil([&] { return StatusText() == "#5"; }));
    EXPECT_EQ(synth.voices[0].note, 60);
    ASSERT_TRUE(PumpUntil([&] { return StatusText() == "#7"; }));
    EXPECT_EQ(synth.voices[0].note, 62);
    EXPECT_EQ(synth.voices[0].stage, Attack);
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerRunning == 0; }));
    EXPECT_EQ(synth.sequencerStep, 0);
    EXPECT_EQ(synth.voices[0].stage, Release) << "the last note was released at its last step";
    PumpBuffers(3);
    EXPECT_EQ(StatusText(), "#7") << "the last marker stays";
}

TEST_F(ScoreTest, StopReleasesEveryVoiceAndKeepsTheMarker)
{
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);  // slot 0, which track 0 takes over
    Send(WM_KEYDOWN, 'X', KeyPressFlags);  // slot 15: a held key is released too
    PlayScore("#3[c1e1g1]");
    ASSERT_TRUE(PumpUntil([] { return synth.voices[2].stage != Idle && synth.sequencerStep > 2; }));
    EXPECT_EQ(synth.voices[1].note, 64);
    Stop();
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_EQ(synth.sequencerStep, 0);
    EXPECT_EQ(GetFocus(), Child(1503));
    for (int slot : {0, 1, 2, 15})
        EXPECT_EQ(synth.voices[slot].stage, Release) << "slot " << slot;
    int clock = synth.sampleClock;
    EXPECT_EQ(synth.voices[0].stageEnd, clock + synth.releaseTime);
    PumpBuffers(3);
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_GT(synth.sampleClock, clock) << "the releases go on sounding";
    EXPECT_EQ(StatusText(), "#3");
}

TEST_F(ScoreTest, AnInvalidScoreIsRefusedSilently)
{
    PlayScore("c X");
    EXPECT_EQ(synth.sequencerRunning, 0);
    EXPECT_EQ(synth.soundActive, 0);
    PumpBuffers(3);
    EXPECT_EQ(synth.sampleClock, 0);
    EXPECT_TRUE(TakeClosedBoxes().empty());

    // While a score plays, a refused one leaves it playing.
    PlayScore("c1");
    ASSERT_TRUE(PumpBuffers(2));
    PlayScore("q");
    EXPECT_EQ(synth.sequencerRunning, 1);
    EXPECT_GT(synth.sequencerStep, 0);
}

TEST_F(ScoreTest, AnEmptyScoreSwitchesTheSoundOn)
{
    PlayScore("");
    EXPECT_EQ(synth.soundActive, 1);
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerRunning == 0; }, 20000));
    for (const Voice& voice : synth.voices)
        EXPECT_EQ(voice.stage, Idle);
    EXPECT_EQ(StatusText(), "OK");
}

TEST_F(ScoreTest, ScoreNotesLightNoKeyAndLeftPressesWaitForTheEnd)
{
    PlayScore("c");
    ASSERT_TRUE(PumpUntil([] { return synth.voices[0].stage == Attack; }));
    for (int n = 0; n < NoteCount; ++n)
        EXPECT_EQ(synth.noteFlags[Play][n], 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(506, 405));
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerRunning == 0; }));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(506, 405));
    EXPECT_EQ(synth.noteFlags[Play][57], 1);
}

// The box takes as much as the score text holds, 32767 characters, also from the clipboard, and
// "Play" plays up to the last of them.
TEST_F(ScoreTest, CtrlASelectsTheWholeScore)
{
    HWND box = Child(1501);
    SetWindowTextA(box, "t120o4\r\ncdef\r\ngab");
    SetFocus(box);
    SendMessageA(box, EM_SETSEL, 9, 9);  // the caret inside the second line
    // The character that Ctrl+A makes, as the message loop's translation delivers it.
    SendMessageA(box, WM_CHAR, 0x01, 0x001E0001);
    DWORD start = 0, end = 0;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 17u);
    EXPECT_EQ(Text(box), "t120o4\r\ncdef\r\ngab") << "nothing typed into the score";
    // What is typed next replaces the whole score.
    SendMessageA(box, WM_CHAR, 'c', 0x002E0001);
    EXPECT_EQ(Text(box), "c");
}

TEST_F(ScoreTest, TheBoxTakesAPasteOfAWholeScoreText)
{
    HWND box = Child(1501);
    EXPECT_EQ(SendMessageA(box, EM_GETLIMITTEXT, 0, 0), ScoreTextSize - 1);

    // Lines of octave commands that take no time between the first note and the last, which starts
    // at step 24 with its marker.
    std::string score = "#1c";
    std::string filler;
    for (int i = 0; i < 39; ++i)
        filler += "o5";
    filler += "\r\n";
    const std::string last = "#2d4";
    while (score.size() + filler.size() + last.size() <= ScoreTextSize - 1)
        score += filler;
    while (score.size() + last.size() < ScoreTextSize - 1)
        score += "o5";
    score += last;
    ASSERT_EQ(score.size(), static_cast<size_t>(ScoreTextSize - 1));

    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, score.size() + 1);
    ASSERT_NE(memory, nullptr);
    std::memcpy(GlobalLock(memory), score.c_str(), score.size() + 1);
    GlobalUnlock(memory);
    ASSERT_NE(SetClipboardData(CF_TEXT, memory), nullptr);
    CloseClipboard();
    SendMessageA(box, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextLengthA(box), ScoreTextSize - 1);

    SendMessageA(Child(1502), BM_CLICK, 0, 0);
    EXPECT_EQ(synth.sequencerRunning, 1);
    ASSERT_TRUE(PumpUntil([&] { return StatusText() == "#2"; }));
    EXPECT_EQ(synth.voices[0].note, 62);
    EXPECT_EQ(synth.voices[0].stage, Attack);
}

}  // namespace
