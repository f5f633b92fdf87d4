// The computer keyboard: the key map by virtual-key code, the key-code label, auto-repeat, the
// choice of voice slots and the 16-note limit.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <set>

#include "app/synth_state.h"
#include "tests/win/app_harness.h"

namespace {

struct MappedKey {
    WPARAM virtualKey;
    int note;
};

// Four octaves on the rows of a JIS keyboard, bottom row first.
const MappedKey keyTable[] = {
    {'Z', 36}, {'X', 37}, {'C', 38}, {'V', 39}, {'B', 40}, {'N', 41}, {'M', 42}, {VK_OEM_COMMA, 43},
    {VK_OEM_PERIOD, 44}, {VK_OEM_2, 45}, {VK_OEM_102, 46}, {VK_SHIFT, 47},
    {'A', 48}, {'S', 49}, {'D', 50}, {'F', 51}, {'G', 52}, {'H', 53}, {'J', 54}, {'K', 55}, {'L', 56},
    {VK_OEM_PLUS, 57}, {VK_OEM_1, 58}, {VK_OEM_6, 59},
    {'Q', 60}, {'W', 61}, {'E', 62}, {'R', 63}, {'T', 64}, {'Y', 65}, {'U', 66}, {'I', 67}, {'O', 68},
    {'P', 69}, {VK_OEM_3, 70}, {VK_OEM_4, 71},
    {'1', 72}, {'2', 73}, {'3', 74}, {'4', 75}, {'5', 76}, {'6', 77}, {'7', 78}, {'8', 79}, {'9', 80},
    {'0', 81}, {VK_OEM_MINUS, 82}, {VK_OEM_7, 83}, {VK_OEM_5, 84},
};

class KeysTest : public AppTest {
protected:
    void ClearVoices()
    {
        for (Voice& voice : synth.voices)
            voice = Voice{};
        for (int32_t& flag : synth.noteFlags[Play])
            flag = 0;
        synth.nextVoice = 0;
        synth.activeVoices = 0;
    }
    std::string Label() const { return Text(Child(1406)); }
};

TEST_F(KeysTest, EveryMappedKeyPlaysItsNoteAndReleasesIt)
{
    synth.sampleClock = 123456;  // no buffer is handled while the messages are sent
    for (const MappedKey& key : keyTable) {
        SCOPED_TRACE("virtual key " + std::to_string(key.virtualKey));
        ClearVoices();
        EXPECT_EQ(Send(WM_KEYDOWN, key.virtualKey, KeyPressFlags), 0);
        char label[8];
        std::snprintf(label, sizeof label, "%02X", static_cast<unsigned>(key.virtualKey));
        EXPECT_EQ(Label(), label);
        EXPECT_EQ(synth.voices[0].note, key.note);
        EXPECT_EQ(synth.voices[0].stage, Attack);
        EXPECT_EQ(synth.voices[0].stageEnd, 123456 + synth.attackTime);
        EXPECT_EQ(synth.noteFlags[Play][key.note], 1);
        EXPECT_EQ(synth.activeVoices, 1);
        EXPECT_EQ(synth.nextVoice, 15);

        EXPECT_EQ(Send(WM_KEYUP, key.virtualKey, KeyReleaseFlags), 0);
        EXPECT_EQ(Label(), "   ");
        EXPECT_EQ(synth.voices[0].stage, Release);
        EXPECT_EQ(synth.voices[0].stageEnd, 123456 + synth.releaseTime);
        EXPECT_EQ(synth.noteFlags[Play][key.note], 0);
    }
}

TEST_F(KeysTest, EveryOtherCodeOnlyShowsItselfAndSwitchesTheSoundOn)
{
    std::set<WPARAM> mapped;
    for (const MappedKey& key : keyTable)
        mapped.insert(key.virtualKey);
    for (WPARAM code = 0; code < 256; ++code) {
        if (mapped.count(code) != 0)
            continue;
        SCOPED_TRACE("virtual key " + std::to_string(code));
        synth.soundActive = 0;
        Send(WM_KEYDOWN, code, KeyPressFlags);
        char label[8];
        std::snprintf(label, sizeof label, "%02X", static_cast<unsigned>(code));
        EXPECT_EQ(Label(), label);
        EXPECT_EQ(synth.soundActive, 1);
        EXPECT_EQ(synth.voices[0].stage, Idle);
        EXPECT_EQ(synth.activeVoices, 0);
        Send(WM_KEYUP, code, KeyReleaseFlags);
        EXPECT_EQ(Label(), "   ");
    }
    EXPECT_EQ(synth.voices[0].stage, Idle);
}

TEST_F(KeysTest, SpaceShowsTwentyAndStartsNoVoice)
{
    Send(WM_KEYDOWN, VK_SPACE, KeyPressFlags);
    EXPECT_EQ(Label(), "20");
    EXPECT_EQ(synth.soundActive, 1);
    for (const Voice& voice : synth.voices)
        EXPECT_EQ(voice.stage, Idle);
}

TEST_F(KeysTest, CodesPastTheMapPlayNothing)
{
    // A code that shares its low byte with Z must not be taken for Z.
    for (WPARAM code : {static_cast<WPARAM>(0x100), static_cast<WPARAM>(0x15A), static_cast<WPARAM>(0xFFFF),
                        static_cast<WPARAM>(0x10000005AULL), ~static_cast<WPARAM>(0)}) {
        SCOPED_TRACE("code " + std::to_string(code));
        Send(WM_KEYDOWN, code, KeyPressFlags);
        Send(WM_KEYUP, code, KeyReleaseFlags);
        for (const Voice& voice : synth.voices)
            EXPECT_EQ(voice.stage, Idle);
        EXPECT_EQ(synth.activeVoices, 0);
        EXPECT_EQ(synth.noteFlags[Play][36], 0);
    }
}

TEST_F(KeysTest, AutoRepeatStartsNoFurtherVoice)
{
    Send(WM_KEYDOWN, 'Q', KeyPressFlags);
    SetWindowTextA(Child(1406), "");
    synth.soundActive = 0;
    Send(WM_KEYDOWN, 'Q', KeyRepeatFlags);
    Send(WM_KEYDOWN, 'Q', KeyRepeatFlags);
    EXPECT_EQ(Label(), "51") << "the label is written again";
    EXPECT_EQ(synth.soundActive, 1);
    EXPECT_EQ(synth.activeVoices, 1);
    EXPECT_EQ(synth.voices[15].stage, Idle);
    EXPECT_EQ(synth.nextVoice, 15);
}

TEST_F(KeysTest, NotesTakeSlotZeroThenTheHighestIdleSlot)
{
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);
    Send(WM_KEYDOWN, 'X', KeyPressFlags);
    Send(WM_KEYDOWN, 'C', KeyPressFlags);
    EXPECT_EQ(synth.voices[0].note, 36);
    EXPECT_EQ(synth.voices[15].note, 37);
    EXPECT_EQ(synth.voices[14].note, 38);
    EXPECT_EQ(synth.nextVoice, 13);
    EXPECT_EQ(synth.activeVoices, 3);
}

TEST_F(KeysTest, TheSeventeenthHeldNoteIsDropped)
{
    for (int i = 0; i < 16; ++i)
        Send(WM_KEYDOWN, keyTable[i].virtualKey, KeyPressFlags);
    EXPECT_EQ(synth.activeVoices, 16);
    SynthState before = synth;
    Send(WM_KEYDOWN, keyTable[20].virtualKey, KeyPressFlags);
    EXPECT_EQ(synth.activeVoices, 16);
    EXPECT_EQ(synth.nextVoice, before.nextVoice);
    for (int s = 0; s < VoiceCount; ++s) {
        EXPECT_EQ(synth.voices[s].note, before.voices[s].note);
        EXPECT_EQ(synth.voices[s].stage, before.voices[s].stage);
    }
    EXPECT_EQ(synth.noteFlags[Play][keyTable[20].note], 0);
    // Its key-up finds no voice of its note.
    Send(WM_KEYUP, keyTable[20].virtualKey, KeyReleaseFlags);
    for (int s = 0; s < VoiceCount; ++s)
        EXPECT_EQ(synth.voices[s].stage, before.voices[s].stage);
}

TEST_F(KeysTest, KeyUpReleasesOnlyTheFirstSoundingVoiceOfItsNote)
{
    // One voice of note 60 from the score in slot 3, another in slot 7, and one already fading in 1.
    synth.voices[1] = Voice{60, Release, 99, 0.0};
    synth.voices[3] = Voice{60, Sustain, 0, 0.0};
    synth.voices[7] = Voice{60, Decay, 0, 0.0};
    synth.noteFlags[Play][60] = 1;
    Send(WM_KEYUP, 'Q', KeyReleaseFlags);
    EXPECT_EQ(synth.voices[1].stageEnd, 99);
    EXPECT_EQ(synth.voices[3].stage, Release);
    EXPECT_EQ(synth.voices[7].stage, Decay);
    EXPECT_EQ(synth.noteFlags[Play][60], 0);

    // With no sounding voice of the note left but slot 7, the next key-up takes that one.
    Send(WM_KEYUP, 'Q', KeyReleaseFlags);
    EXPECT_EQ(synth.voices[7].stage, Release);
}

TEST_F(KeysTest, KeyUpOfAnOverwrittenNoteLeavesItsKeyLit)
{
    // A later note takes over the slot of a held one (as once the counter has gone below zero).
    Send(WM_KEYDOWN, 'Z', KeyPressFlags);  // slot 0
    synth.nextVoice = 0;
    Send(WM_KEYDOWN, 'X', KeyPressFlags);
    EXPECT_EQ(synth.voices[0].note, 37);
    Send(WM_KEYUP, 'Z', KeyReleaseFlags);
    EXPECT_EQ(synth.noteFlags[Play][36], 1);
    EXPECT_EQ(synth.voices[0].stage, Attack);
}

TEST_F(KeysTest, KeysReachTheWindowOnlyWithTheFocus)
{
    // A real key press goes to the window with the focus: here a button, so nothing plays.
    SetFocus(Child(1502));
    // The thread's toggle bit of the key flips when the press is taken from the queue.
    SHORT toggled = GetKeyState('Z') & 1;
    keybd_event('Z', 0, 0, 0);
    keybd_event('Z', 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(PumpUntil([&] { return (GetKeyState('Z') & 1) != toggled; }, 5000)) << "the press never arrived";
    PumpUntil([] { return (GetKeyState('Z') & 0x8000) == 0; }, 5000);
    EXPECT_EQ(synth.voices[0].stage, Idle);

    SetFocus(window);
    keybd_event('Z', 0, 0, 0);
    PumpUntil([] { return synth.voices[0].stage != Idle; }, 2000);
    EXPECT_EQ(synth.voices[0].note, 36);
    keybd_event('Z', 0, KEYEVENTF_KEYUP, 0);
    PumpUntil([] { return synth.voices[0].stage == Release; }, 2000);
    EXPECT_EQ(synth.voices[0].stage, Release);
}

// A key held while the keyboard focus moves sends its key-up to where the focus went: its note is
// released when the focus leaves, and the late key-up changes nothing.
TEST_F(KeysTest, AKeyHeldWhileTheFocusMovesEndsItsNote)
{
    HWND other = CreateWindowExA(0, "BUTTON", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    struct FocusMove {
        const char* name;
        std::function<void()> move;
        HWND focusAfter;
    };
    const FocusMove moves[] = {
        {"into the score box", [&] { SetFocus(Child(1501)); }, Child(1501)},
        {"to another window", [&] { SetForegroundWindow(other); SetFocus(other); }, other},
        // "Play" keeps the focus, here with a score that takes no voice slot.
        {"by a click on Play", [&] { SetWindowTextA(Child(1501), "r"); SendMessageA(Child(1502), BM_CLICK, 0, 0); },
         Child(1502)},
    };
    synth.releaseTime = 4 * SampleRate;  // the voice is still in its release when the key comes up
    for (const FocusMove& m : moves) {
        SCOPED_TRACE(m.name);
        ClearVoices();
        SetForegroundWindow(window);
        SetFocus(window);
        keybd_event('Z', 0, 0, 0);
        ASSERT_TRUE(PumpUntil([] { return synth.voices[0].stage != Idle; }, 2000));
        EXPECT_EQ(synth.voices[0].note, 36);
        EXPECT_EQ(synth.noteFlags[Play][36], 1);

        m.move();
        EXPECT_EQ(GetFocus(), m.focusAfter);
        EXPECT_EQ(synth.voices[0].stage, Release);
        EXPECT_EQ(synth.noteFlags[Play][36], 0);
        const int32_t releaseEnd = synth.voices[0].stageEnd;

        keybd_event('Z', 0, KEYEVENTF_KEYUP, 0);
        // The thread's key state shows the key up once the message is taken from the queue.
        EXPECT_TRUE(PumpUntil([] { return (GetKeyState('Z') & 0x8000) == 0; }, 5000)) << "the key-up never arrived";
        EXPECT_EQ(Label(), "5A") << "the key-up went elsewhere";
        EXPECT_EQ(synth.voices[0].stage, Release);
        EXPECT_EQ(synth.voices[0].stageEnd, releaseEnd);
    }
    DestroyWindow(other);
}

}  // namespace
