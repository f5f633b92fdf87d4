// MIDI input in the real window: MM_MIM_DATA posted to the main window, as a device's would be,
// plays and lights notes, moves thumbs and selects list items; the system menu lists the open
// inputs; nothing posted stops the program.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/synth_state.h"
#include "tests/win/app_harness.h"
#include "ui/midi_input.h"

namespace {

class MidiTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ResetMidiInput();
    }

    // Posts one short message, packed as a device packs it, and lets the window handle it.
    void Post(uint8_t status, uint8_t data1, uint8_t data2, WPARAM device = 0)
    {
        const LPARAM packed = status | (data1 << 8) | (data2 << 16);
        ASSERT_TRUE(PostMessageA(window, MM_MIM_DATA, device, packed));
        PumpFor(30);
    }

    LRESULT Thumb(int id) const { return SendMessageA(Child(id), TBM_GETPOS, 0, 0); }
    LRESULT Selected(int id) const { return SendMessageA(Child(id), CB_GETCURSEL, 0, 0); }
};

TEST_F(MidiTest, ANotePostedToTheWindowPlaysLightsAndReleases)
{
    Post(0x90, 69, 127, 0x1234);  // whatever the device handle says
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(synth.voices[0].note, 57);
    EXPECT_NE(synth.voices[0].stage, Idle);
    EXPECT_NE(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.voiceGain[0], 1.0);
    EXPECT_EQ(synth.noteFlags[Play][57], 1);
    ASSERT_TRUE(PumpBuffers(3));
    EXPECT_NE(synth.voices[0].level, 0.0);
    Post(0x80, 69, 0);
    EXPECT_EQ(synth.voices[0].stage, Release);
    EXPECT_EQ(synth.noteFlags[Play][57], 0);
}

TEST_F(MidiTest, VelocityAndTheModulatorChannels)
{
    Post(0x90, 60, 64);
    EXPECT_EQ(synth.voiceGain[0], 64.0 / 127);
    Post(0x91, 72, 100);
    Post(0x92, 73, 100);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][60], 1);
    EXPECT_EQ(synth.noteFlags[AmplitudeModulation][61], 1);
    Post(0x91, 72, 0);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][60], 0);
}

TEST_F(MidiTest, ControllersMoveTheThumbsAndTheSound)
{
    Post(0xB0, 7, 64);
    EXPECT_EQ(Thumb(1302), 50);
    EXPECT_DOUBLE_EQ(synth.clipLevel, std::pow(2.0, -5.0) * 32767.0);
    Post(0xB4, 74, 127);
    EXPECT_EQ(Thumb(1201), 99);
    EXPECT_EQ(Thumb(1202), 99);
    EXPECT_DOUBLE_EQ(synth.squareDuty, 0.99);
    EXPECT_DOUBLE_EQ(synth.trianglePeak, 0.99);
    Post(0xB0, 1, 127);
    EXPECT_EQ(Thumb(1308), 2400);
    EXPECT_DOUBLE_EQ(synth.fmDepth, 24.0);
    Post(0xB0, 73, 0);
    EXPECT_EQ(Thumb(1402), 0);
    EXPECT_EQ(synth.attackTime, 0);
    // The thumb the message moved reads back as the panel's own position: dragging from there
    // sets the same parameter.
    HWND trackbar = Child(1302);
    Send(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 50), reinterpret_cast<LPARAM>(trackbar));
    EXPECT_DOUBLE_EQ(synth.clipLevel, std::pow(2.0, -5.0) * 32767.0);
}

TEST_F(MidiTest, ProgramChangesSelectTheListItems)
{
    Post(0xC0, 3, 0);
    EXPECT_EQ(Selected(1301), 3);
    EXPECT_EQ(synth.waveform[Play], 3u);
    Post(0xC1, 5, 0);
    EXPECT_EQ(Selected(1307), 5);
    EXPECT_EQ(synth.waveform[FrequencyModulation], 5u);
    Post(0xC2, 1, 0);
    EXPECT_EQ(Selected(1304), 1);
    EXPECT_EQ(synth.waveform[AmplitudeModulation], 1u);
    Post(0xC0, 6, 0);  // no such waveform
    EXPECT_EQ(Selected(1301), 3);
    // The list reports the choice back like a user's.
    char item[32] = {};
    SendMessageA(Child(1301), CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
    EXPECT_STRNE(item, "");
}

TEST_F(MidiTest, TheSystemMenuListsTheOpenInputs)
{
    auto inputsMenu = [&]() -> HMENU {
        HMENU systemMenu = GetSystemMenu(window, FALSE);
        HMENU found = nullptr;
        int items = 0;
        for (int i = 0; i < GetMenuItemCount(systemMenu); ++i) {
            char text[64] = {};
            GetMenuStringA(systemMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            if (std::string(text) == "MIDI inputs") {
                found = GetSubMenu(systemMenu, i);
                ++items;
            }
        }
        EXPECT_EQ(items, 1);
        return found;
    };
    HMENU menu = inputsMenu();
    ASSERT_NE(menu, nullptr);
    const int entries = GetMenuItemCount(menu);
    ASSERT_GE(entries, 1);
    char first[64] = {};
    GetMenuStringA(menu, 0, first, sizeof first, MF_BYPOSITION);
    if (midiInGetNumDevs() == 0) {
        EXPECT_EQ(entries, 1);
        EXPECT_STREQ(first, "(none)");
    }
    // A device change rescans and keeps the one item.
    EXPECT_EQ(Send(WM_DEVICECHANGE, 0x0007, 0), TRUE);  // DBT_DEVNODES_CHANGED
    menu = inputsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), entries);
}

TEST_F(MidiTest, RandomMessagesLeaveItRunning)
{
    uint32_t x = 12345u;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1664525u + 1013904223u;
        PostMessageA(window, MM_MIM_DATA, static_cast<WPARAM>(x >> 3), static_cast<LPARAM>(x));
        if (i % 500 == 0)
            PumpFor(10);
    }
    PumpFor(100);
    ASSERT_TRUE(IsWindow(window));
    ASSERT_TRUE(PumpBuffers(3));
    EXPECT_GE(synth.nextVoice, 0);
    EXPECT_LT(synth.nextVoice, VoiceCount);
    Post(0xB0, 123, 0);
    for (int n = 0; n < NoteCount; ++n)
        EXPECT_EQ(synth.noteFlags[Play][n], 0);
}

}  // namespace
