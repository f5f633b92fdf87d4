// MIDI input in the real window: MM_MIM_DATA posted to the main window, as a device's would be,
// plays and lights notes, moves thumbs and selects list items; the system menu lists the open
// inputs; nothing posted stops the program.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "tests/win/app_harness.h"
#include "ui/midi_devices_win.h"
#include "ui/midi_rule.h"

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

// Stand-in MIDI input devices, behind the window's device seam: the devices present now, by name,
// and every handle the window opened on them.
struct FakeDevice {
    std::string name;
    bool opens;  // false: in use by another program
};
std::vector<FakeDevice> fakeDevices;

struct FakeHandle {
    std::string device;
    HWND window;  // where its notices go
    bool started = false;
    bool closed = false;
};
std::vector<FakeHandle> fakeHandles;  // a handle is its index + 1

FakeHandle* HandleOf(HMIDIIN handle)
{
    const std::size_t i = reinterpret_cast<std::size_t>(handle);
    return i >= 1 && i <= fakeHandles.size() ? &fakeHandles[i - 1] : nullptr;
}

UINT WINAPI FakeCount()
{
    return static_cast<UINT>(fakeDevices.size());
}

MMRESULT WINAPI FakeCaps(UINT_PTR device, LPMIDIINCAPSA caps, UINT size)
{
    if (device >= fakeDevices.size() || size < sizeof *caps)
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIINCAPSA{};
    lstrcpynA(caps->szPname, fakeDevices[device].name.c_str(), sizeof caps->szPname);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeOpen(LPHMIDIIN handle, UINT device, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    if (device >= fakeDevices.size())
        return MMSYSERR_BADDEVICEID;
    if (!fakeDevices[device].opens || flags != CALLBACK_WINDOW)
        return MMSYSERR_ALLOCATED;
    fakeHandles.push_back({fakeDevices[device].name, reinterpret_cast<HWND>(callback)});
    *handle = reinterpret_cast<HMIDIIN>(fakeHandles.size());
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeStart(HMIDIIN handle)
{
    FakeHandle* h = HandleOf(handle);
    if (h == nullptr || h->closed)
        return MMSYSERR_INVALHANDLE;
    h->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeStopOrReset(HMIDIIN handle)
{
    FakeHandle* h = HandleOf(handle);
    return h == nullptr || h->closed ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeClose(HMIDIIN handle)
{
    FakeHandle* h = HandleOf(handle);
    if (h == nullptr || h->closed)
        return MMSYSERR_INVALHANDLE;
    h->closed = true;
    return MMSYSERR_NOERROR;
}

class MidiDevicesTest : public AppTest {
protected:
    void SetUp() override
    {
        fakeDevices = {{"Keys A", true}, {"Pads B", true}};
        fakeHandles.clear();
        midiInDevices = {FakeCount, FakeCaps, FakeOpen, FakeStart, FakeStopOrReset, FakeStopOrReset, FakeClose};
        AppTest::SetUp();
    }

    void TearDown() override
    {
        AppTest::TearDown();
        midiInDevices = winmmMidiInDevices;
    }

    // The entries of the system menu's "MIDI inputs", sorted.
    std::vector<std::string> Listed() const
    {
        HMENU systemMenu = GetSystemMenu(window, FALSE);
        std::vector<std::string> entries;
        for (int i = 0; i < GetMenuItemCount(systemMenu); ++i) {
            char text[64] = {};
            GetMenuStringA(systemMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            if (std::string(text) != "MIDI inputs")
                continue;
            HMENU inputs = GetSubMenu(systemMenu, i);
            for (int k = 0; k < GetMenuItemCount(inputs); ++k) {
                GetMenuStringA(inputs, static_cast<UINT>(k), text, sizeof text, MF_BYPOSITION);
                entries.push_back(text);
            }
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // The devices' names of the handles still open, sorted; each must be started and send its
    // notices to the window.
    std::vector<std::string> Open() const
    {
        std::vector<std::string> names;
        for (const FakeHandle& h : fakeHandles) {
            if (h.closed)
                continue;
            EXPECT_TRUE(h.started) << h.device;
            EXPECT_EQ(h.window, window) << h.device;
            names.push_back(h.device);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void DeviceChange() { EXPECT_EQ(Send(WM_DEVICECHANGE, 0x0007, 0), TRUE); }  // DBT_DEVNODES_CHANGED

    using Names = std::vector<std::string>;
};

TEST_F(MidiDevicesTest, AnOpenInputIsListedOnceAndNotOpenedAgainAfterADeviceChange)
{
    EXPECT_EQ(Open(), (Names{"Keys A", "Pads B"}));
    EXPECT_EQ(Listed(), (Names{"Keys A", "Pads B"}));
    ASSERT_EQ(fakeHandles.size(), 2u);

    // Nothing changed: the same two handles, each listed once.
    DeviceChange();
    DeviceChange();
    EXPECT_EQ(fakeHandles.size(), 2u) << "an open input was opened again";
    EXPECT_EQ(Open(), (Names{"Keys A", "Pads B"}));
    EXPECT_EQ(Listed(), (Names{"Keys A", "Pads B"}));

    // B unplugged, C plugged in ahead of A, so that A's device number moves from 0 to 1.
    fakeDevices = {{"Wind C", true}, {"Keys A", true}};
    DeviceChange();
    EXPECT_EQ(fakeHandles.size(), 3u) << "only C is opened";
    EXPECT_FALSE(fakeHandles[0].closed) << "A stays open on its handle";
    EXPECT_TRUE(fakeHandles[1].closed) << "B is closed";
    EXPECT_EQ(Open(), (Names{"Keys A", "Wind C"}));
    EXPECT_EQ(Listed(), (Names{"Keys A", "Wind C"}));

    // A device in use elsewhere is left out, and opened once it is free.
    fakeDevices.push_back({"Drums D", false});
    DeviceChange();
    EXPECT_EQ(Listed(), (Names{"Keys A", "Wind C"}));
    fakeDevices.back().opens = true;
    DeviceChange();
    DeviceChange();
    EXPECT_EQ(fakeHandles.size(), 4u);
    EXPECT_EQ(Open(), (Names{"Drums D", "Keys A", "Wind C"}));
    EXPECT_EQ(Listed(), (Names{"Drums D", "Keys A", "Wind C"}));

    // Two devices of the same name are two inputs.
    fakeDevices.push_back({"Keys A", true});
    DeviceChange();
    DeviceChange();
    EXPECT_EQ(fakeHandles.size(), 5u);
    EXPECT_EQ(Open(), (Names{"Drums D", "Keys A", "Keys A", "Wind C"}));
    EXPECT_EQ(Listed(), (Names{"Drums D", "Keys A", "Keys A", "Wind C"}));

    // Every device gone: every input closed, and the list says so.
    fakeDevices.clear();
    DeviceChange();
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(Listed(), (Names{"(none)"}));
}

TEST_F(MidiDevicesTest, ClosingTheWindowClosesEveryInput)
{
    ASSERT_EQ(Open().size(), 2u);
    CloseWindow();
    for (const FakeHandle& h : fakeHandles)
        EXPECT_TRUE(h.closed) << h.device;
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
