// Sound files in the window: opened onto the panel as the user would set it, saved from it,
// refused without a change, and files dropped on the window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "ui/trackbars.h"
#include "tests/win/app_harness.h"
#include "ui/panel_layout.h"
#include "sound/bank.h"
#include "sound/random_sound.h"
#include "sound/sound.h"
#include "sound/sound_file.h"
#include "ui/sound_panel_win.h"

namespace {

// Sets some of the controls and leaves the others out, so the tests build their expected sound by
// reading this text over DefaultSound(). It is an array, not a pointer, so sizeof brightText - 1
// is the text's length without the terminator.
const char brightText[] = R"({"dorvane-sound": 1, "wave": "square", "am-wave": "noise",
  "controls": {"duty": 25, "octave": -2, "am-octave": 3, "fm-depth": 1250, "release": 55},
  "fm-keys": [57, 64], "am-keys": [9]})";

// Returns the path even when the file could not be opened, so a failed write shows up in the step
// that next uses the path. GetTempPathA ends its result with a backslash, which is why the name is
// simply appended. An existing file of that name is replaced.
std::string WriteFile(const std::string& name, const std::string& text)
{
    char directory[MAX_PATH] = {};
    GetTempPathA(sizeof directory, directory);
    const std::string path = std::string(directory) + name;
    // Binary mode keeps each "\n" and each zero byte as given. The tests need this for the mixed
    // line ends of tune.txt and for the MIDI bytes.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Inside this
// namespace the name hides the Win32 function ReadFile.
std::string ReadFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char chunk[4096];
    std::size_t n = 0;
    // Appending by count rather than as a C string keeps the zero bytes, which matters when the
    // MIDI file is read back to be enlarged.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

// Everything a sound sets, as the panel and the state record show it.
struct PanelView {
    // Indexed in the order of namedTrackbars, the same order as Sound::position, so the two can be
    // compared entry by entry.
    int position[TrackbarCount];
    int item[RowCount];
    SynthState state;
};

// The fixture compares two sides of the panel: what the controls show, asked of them by message,
// and what the synth global holds. A sound that reached only one of them would fail.
class SoundFilesTest : public AppTest {
protected:
    PanelView View() const
    {
        PanelView view = {};
        for (int k = 0; k < TrackbarCount; ++k)
            view.position[k] = static_cast<int>(SendMessageA(Child(namedTrackbars[k].id), TBM_GETPOS, 0, 0));
        for (int row = 0; row < RowCount; ++row)
            view.item[row] = static_cast<int>(SendMessageA(Child(waveformListIds[row]), CB_GETCURSEL, 0, 0));
        // A copy, so a snapshot taken before an action stays as it was while synth changes.
        view.state = synth;
        return view;
    }

    // Compares just the fields that a sound sets. The clock, the voices and the sequencer are left
    // out, as they may move on between two snapshots. Values must match exactly, without a
    // tolerance.
    void ExpectParametersEqual(const SynthState& a, const SynthState& b)
    {
        EXPECT_EQ(a.overdriveGain, b.overdriveGain);
        EXPECT_EQ(a.squareDuty, b.squareDuty);
        EXPECT_EQ(a.trianglePeak, b.trianglePeak);
        EXPECT_EQ(a.clipLevel, b.clipLevel);
        EXPECT_EQ(a.voiceOctave, b.voiceOctave);
        EXPECT_EQ(a.fmDepth, b.fmDepth);
        EXPECT_EQ(a.fmOctave, b.fmOctave);
        EXPECT_EQ(a.amDepth, b.amDepth);
        EXPECT_EQ(a.amOctave, b.amOctave);
        EXPECT_EQ(a.attackLevel, b.attackLevel);
        EXPECT_EQ(a.attackTime, b.attackTime);
        EXPECT_EQ(a.decayTime, b.decayTime);
        EXPECT_EQ(a.sustainLevel, b.sustainLevel);
        EXPECT_EQ(a.releaseTime, b.releaseTime);
        for (int row = 0; row < RowCount; ++row)
            EXPECT_EQ(a.waveform[row], b.waveform[row]) << "row " << row;
        // Covers the whole array, the Play row included, so a key held down in one snapshot and
        // not in the other counts as a difference too.
        EXPECT_EQ(std::memcmp(a.noteFlags, b.noteFlags, sizeof a.noteFlags), 0);
    }

    void ExpectUnchanged(const PanelView& before)
    {
        const PanelView after = View();
        for (int k = 0; k < TrackbarCount; ++k)
            EXPECT_EQ(after.position[k], before.position[k]) << namedTrackbars[k].name;
        for (int row = 0; row < RowCount; ++row)
            EXPECT_EQ(after.item[row], before.item[row]) << "row " << row;
        ExpectParametersEqual(after.state, before.state);
    }

    // Drops the file on the window as the shell does: WM_DROPFILES with a DROPFILES block.
    void Drop(const std::string& path)
    {
        // The 2 extra bytes are the path's terminator and the empty name that ends the list. GHND
        // zeroes the block, so neither is written explicitly. With the 20-byte header, a path of
        // 30 characters takes 20 + 30 + 2 = 52 bytes.
        const SIZE_T size = sizeof(DROPFILES) + path.size() + 2;
        HGLOBAL memory = GlobalAlloc(GHND, size);
        auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
        // The offset from the start of the block to the first name, not a pointer. fWide is FALSE
        // because the path is copied as single-byte characters.
        files->pFiles = sizeof(DROPFILES);
        files->fWide = FALSE;
        std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size());
        GlobalUnlock(memory);
        // The block is not freed here: by the convention of WM_DROPFILES, the receiver releases it
        // with DragFinish.
        Send(WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    }

    std::string ScoreBoxText() const
    {
        // Room for more than the box's limit of 32767 characters plus the terminator, so a text
        // that went over the limit would show. GetWindowTextA returns the length without the
        // terminator, and resize trims to it.
        std::string text(40000, '\0');
        text.resize(static_cast<std::size_t>(GetWindowTextA(Child(ScoreBoxId), &text[0], 40000)));
        return text;
    }
};

TEST_F(SoundFilesTest, AnOpenedSoundIsSetOnThePanelAsTheUserWouldSetIt)
{
    const std::string path = WriteFile("bright.json", brightText);
    ASSERT_TRUE(OpenSoundFile(window, path.c_str()));
    EXPECT_TRUE(TakeClosedBoxes().empty());

    Sound expected = DefaultSound();
    std::string message;
    ASSERT_TRUE(ReadSoundText(brightText, sizeof brightText - 1, "bright.json", &expected, &message));
    const PanelView view = View();
    for (int k = 0; k < TrackbarCount; ++k)
        EXPECT_EQ(view.position[k], expected.position[k]) << namedTrackbars[k].name;
    EXPECT_EQ(view.item[Play], Square);
    EXPECT_EQ(view.item[FrequencyModulation], Sine);
    EXPECT_EQ(view.item[AmplitudeModulation], Noise);

    // The parameters are those that the same sound sets through the panel's rules.
    const SynthState shown = synth;
    // Overwrites synth, so the state that opening the file produced must be copied to shown first;
    // otherwise synth would be compared with itself.
    ApplySound(expected);
    ExpectParametersEqual(shown, synth);
    EXPECT_EQ(shown.noteFlags[FrequencyModulation][64], 1);
    EXPECT_EQ(shown.noteFlags[AmplitudeModulation][9], 1);
    // Fixed numbers, so that an error shared by OpenSoundFile and ApplySound is still noticed: the
    // duty of 25 must arrive as 0.25.
    EXPECT_EQ(shown.squareDuty, 0.25);
    EXPECT_EQ(shown.voiceOctave, -2);
    std::remove(path.c_str());
}

TEST_F(SoundFilesTest, ASavedSoundIsWhatThePanelShows)
{
    const std::string source = WriteFile("source.json", brightText);
    ASSERT_TRUE(OpenSoundFile(window, source.c_str()));
    // A thumb moved by hand afterwards is saved too.
    SendMessageA(Child(SustainLevelId), TBM_SETPOS, TRUE, 77);
    // TBM_SETPOS moves the thumb without telling the parent. The scroll message is what a user's
    // drag would send at its end, and it lets the window take up the new position.
    Send(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(Child(SustainLevelId)));

    // Creates the file empty, so saving is also tried over a file that already exists.
    const std::string saved = WriteFile("saved.json", "");
    ASSERT_TRUE(SaveSoundFile(window, saved.c_str()));
    Sound expected = DefaultSound();
    std::string message;
    ASSERT_TRUE(ReadSoundText(brightText, sizeof brightText - 1, "b", &expected, &message));
    expected.position[FindNamedTrackbar("sustain")] = 77;
    EXPECT_EQ(ReadFile(saved), WriteSoundText(expected));
    std::remove(source.c_str());
    std::remove(saved.c_str());
}

TEST_F(SoundFilesTest, ARefusedFileChangesNothingAndSaysWhy)
{
    const std::string good = WriteFile("good.json", brightText);
    ASSERT_TRUE(OpenSoundFile(window, good.c_str()));
    // Taken with the bright sound on the panel, not the starting one, so a refusal that reset the
    // panel to its defaults would count as a change.
    const PanelView before = View();

    struct Case {
        const char* name;
        const char* text;
        const char* why;
    };
    // The first case has a valid "wave" ahead of the bad duty. The panel shows square, so a reader
    // that applied values before checking them all would be caught by the change to sine. The
    // broken text is 36 characters long, so column 37 is the point just past its end.
    const Case cases[] = {
        {"range.json", R"({"dorvane-sound": 1, "wave": "sine", "controls": {"duty": 150}})",
         ": controls.duty: 150 is not a whole number from 1 to 99"},
        {"newer.json", R"({"dorvane-sound": 3})",
         ": dorvane-sound: 3: made by a newer version of Dorvane; this one reads versions up to 2"},
        {"broken.json", "{\"dorvane-sound\": 1, \"fm-keys\": [60,", ": not a sound file: not JSON (line 1, column 37)"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(c.name, c.text);
        EXPECT_FALSE(OpenSoundFile(window, path.c_str())) << c.name;
        ExpectUnchanged(before);
        const std::vector<ClosedBox> boxes = TakeClosedBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, "Dorvane");
        // rfind with position 0 matches only at the start, so this is a prefix test: the message
        // must begin with the path and the reason, and may go on after them.
        EXPECT_EQ(boxes[0].text.rfind(path + c.why, 0), 0u) << boxes[0].text;
        // Dropped, the same file is refused the same way.
        Drop(path);
        ExpectUnchanged(before);
        ASSERT_EQ(TakeClosedBoxes().size(), 1u) << c.name;
        std::remove(path.c_str());
    }
    EXPECT_FALSE(OpenSoundFile(window, "no-such-sound.json"));
    ExpectUnchanged(before);
    ASSERT_EQ(TakeClosedBoxes().size(), 1u);
    std::remove(good.c_str());
}

TEST_F(SoundFilesTest, ADroppedFileIsASoundOrAScore)
{
    // The upper-case extension checks that a sound file is recognised whatever the case of its
    // ending.
    const std::string sound = WriteFile("dropped.JSON", brightText);
    Drop(sound);
    EXPECT_EQ(SendMessageA(Child(SquareDutyId), TBM_GETPOS, 0, 0), 25);
    EXPECT_EQ(synth.noteFlags[FrequencyModulation][57], 1);
    EXPECT_TRUE(TakeClosedBoxes().empty());

    const std::string score = WriteFile("tune.txt", "t120o4\ncdef\r\ngab");
    Drop(score);
    // The lone "\n" gains its "\r", which the edit control needs to break a line, and the existing
    // "\r\n" is not doubled.
    EXPECT_EQ(ScoreBoxText(), "t120o4\r\ncdef\r\ngab");
    EXPECT_TRUE(TakeClosedBoxes().empty());
    EXPECT_EQ(SendMessageA(Child(SquareDutyId), TBM_GETPOS, 0, 0), 25);  // a score leaves the sound

    // A longer score is cut to what the box holds, with a message.
    const std::string longScore = WriteFile("long.txt", std::string(40000, 'c'));
    Drop(longScore);
    EXPECT_EQ(ScoreBoxText(), std::string(32767, 'c'));
    const std::vector<ClosedBox> boxes = TakeClosedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("32767 characters"), std::string::npos) << boxes[0].text;

    // A Standard MIDI File, by its header whatever its name, becomes its converted score, as
    // dorvane-render --to-score prints it: one A at 440 Hz for a quarter note.
    const std::string midi = WriteFile("tune.dat", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0"
                                                                "MTrk\0\0\0\x0D\0\x90\x45\x64\x83\x60\x80\x45\0\0\xFF\x2F\0",
                                                                35));
    // The string was built with an explicit length of 35 because a plain C string would end at its
    // first zero byte. The name ends in .dat, so only the content can mark it as MIDI.
    Drop(midi);
    EXPECT_EQ(ScoreBoxText(), "<a");
    EXPECT_TRUE(TakeClosedBoxes().empty());
    // A malformed one is refused with the renderer's message and leaves the box as it was.
    const std::string broken = WriteFile("broken.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14));
    // These are the first 14 bytes of the file above, its header with no track after it. The
    // converted score must survive the refusal.
    Drop(broken);
    EXPECT_EQ(ScoreBoxText(), "<a");
    const std::vector<ClosedBox> refused = TakeClosedBoxes();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text.rfind(broken + ": byte ", 0), 0u) << refused[0].text;
    // One larger than the 16 MiB read, the note and then zero bytes after its chunks, is refused
    // by name and limit, and so is a sound file of a name of 500 KB, its name cut short.
    std::string bytes = ReadFile(midi);
    // One byte over the limit: 16 * 1048576 + 1 = 16777217. The start is still the valid file, so
    // size is the reason for the refusal.
    bytes.resize(16 * 1048576 + 1, '\0');
    const std::string large = WriteFile("large.mid", bytes);
    const std::string longName = WriteFile("long-name.json", "{\"dorvane-sound\": 1, \"" + std::string(500000, 'k') + "\": 1}");
    const std::pair<std::string, std::string> refusals[] = {
        {large, large + ": larger than 16 MiB (16777216 bytes), the most a MIDI file may hold"},
        {longName, longName + ": " + std::string(40, 'k') + "...: unknown key (known: dorvane-sound, wave, fm-wave, "
                                                          "am-wave, name, description, controls, fm-keys, am-keys)"},
    };
    for (const auto& r : refusals) {
        Drop(r.first);
        EXPECT_EQ(ScoreBoxText(), "<a");
        const std::vector<ClosedBox> shown = TakeClosedBoxes();
        ASSERT_EQ(shown.size(), 1u) << r.first;
        // Here the whole message is compared, not its beginning, so for the long name nothing
        // beyond the 40 characters and the dots may appear.
        EXPECT_EQ(shown[0].text, r.second);
    }

    for (const std::string& path : {sound, score, longScore, midi, broken, large, longName})
        std::remove(path.c_str());
}

TEST_F(SoundFilesTest, TheSystemMenuOffersOpenAndSave)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t text[64] = {};
    ASSERT_GT(GetMenuStringW(menu, OpenSoundCommand, text, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"Open sound\u2026");
    ASSERT_GT(GetMenuStringW(menu, SaveSoundCommand, text, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"Save sound\u2026");
    // The tests send WM_DROPFILES themselves, which works without this style. Only this line
    // checks that the shell would offer the window a drop.
    EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

// The system menu's "音色" (Sounds): a submenu for each category in Japanese, holding the bank's
// sounds by name; and "ランダム音色" (Random sound) after it.
TEST_F(SoundFilesTest, TheSystemMenuListsTheFactorySoundsByCategory)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    HMENU sounds = nullptr;
    int soundsAt = -1;
    wchar_t text[128] = {};
    // Searched by position because an item that opens a submenu is not found by a command id of
    // its own.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION) > 0 &&
            std::wstring(text) == L"\u97F3\u8272") {
            sounds = GetSubMenu(menu, i);
            soundsAt = i;
        }
    }
    ASSERT_NE(sounds, nullptr) << "no submenu 音色";
    ASSERT_GT(GetMenuStringW(menu, static_cast<UINT>(soundsAt + 1), text, 128, MF_BYPOSITION), 0);
    EXPECT_STREQ(text, L"\u30E9\u30F3\u30C0\u30E0\u97F3\u8272");  // ランダム音色
    EXPECT_EQ(GetMenuItemID(menu, soundsAt + 1), RandomSoundCommand);

    const wchar_t* const categories[] = {
        L"\u30D9\u30FC\u30B9",                                                  // ベース
        L"\u30EA\u30FC\u30C9",                                                  // リード
        L"\u30AD\u30FC\u30DC\u30FC\u30C9\u30FB\u30AA\u30EB\u30AC\u30F3",  // キーボード・オルガン
        L"\u30D1\u30C3\u30C9",                                                  // パッド
        L"\u30D9\u30EB\u30FBFM",                                                // ベル・FM
        L"\u30D7\u30E9\u30C3\u30AF",                                            // プラック
        L"\u30C1\u30C3\u30D7\u97F3",                                            // チップ音
        L"\u30CE\u30A4\u30BA\u30FB\u6253\u697D\u5668",                      // ノイズ・打楽器
        L"\u52B9\u679C\u97F3",                                                  // 効果音
    };
    ASSERT_EQ(GetMenuItemCount(sounds), 9);
    // Runs on through all categories without being reset, so the menu must hold the sounds in bank
    // order, with each category's sounds together. If the first category held 5, the second would
    // begin at entry 5.
    int32_t entry = 0;
    for (int c = 0; c < 9; ++c) {
        ASSERT_GT(GetMenuStringW(sounds, static_cast<UINT>(c), text, 128, MF_BYPOSITION), 0);
        EXPECT_STREQ(text, categories[c]);
        HMENU category = GetSubMenu(sounds, c);
        ASSERT_NE(category, nullptr);
        for (int i = 0; i < GetMenuItemCount(category); ++i, ++entry) {
            // Stops before BankEntry is asked for an index past the end, should the menu hold more
            // items than the bank.
            ASSERT_LT(entry, BankSize());
            EXPECT_EQ(BankEntry(entry).category, c);
            char name[128] = {};
            GetMenuStringA(category, static_cast<UINT>(i), name, sizeof name, MF_BYPOSITION);
            EXPECT_STREQ(name, BankEntry(entry).sound.name);
            // Ids are spaced by BankSoundCommandStep. Windows uses the low four bits of the
            // WM_SYSCOMMAND parameter itself, which limits how closely they can be packed.
            EXPECT_EQ(GetMenuItemID(category, i), FirstBankSoundCommand + BankSoundCommandStep * static_cast<UINT>(entry));
        }
    }
    EXPECT_EQ(entry, BankSize());
}

// A factory sound chosen is on the panel as if opened from its file, by either message a menu
// item may come as; saved unchanged it keeps its name, changed it is the user's own.
TEST_F(SoundFilesTest, AFactorySoundChosenIsSetOnThePanel)
{
    // The sounds follow one another without a reset, so each must also clear what the last one
    // left, such as modulation keys it does not use. Even entries come as WM_SYSCOMMAND, odd ones
    // as WM_COMMAND.
    for (int32_t i = 0; i < BankSize(); ++i) {
        const Sound& expected = BankEntry(i).sound;
        const UINT command = FirstBankSoundCommand + BankSoundCommandStep * static_cast<UINT>(i);
        if (i % 2 == 0)
            Send(WM_SYSCOMMAND, command, 0);
        else
            Send(WM_COMMAND, command, 0);
        const PanelView view = View();
        for (int k = 0; k < TrackbarCount; ++k)
            EXPECT_EQ(view.position[k], expected.position[k]) << expected.name << " " << namedTrackbars[k].name;
        for (int row = 0; row < RowCount; ++row)
            EXPECT_EQ(view.item[row], static_cast<int>(expected.waveform[row])) << expected.name;
        for (int n = LowestKey; n <= HighestKey; ++n) {
            EXPECT_EQ(view.state.noteFlags[FrequencyModulation][n] != 0, expected.keys[FrequencyModulation][n]) << n;
            EXPECT_EQ(view.state.noteFlags[AmplitudeModulation][n] != 0, expected.keys[AmplitudeModulation][n]) << n;
        }
        const SynthState shown = synth;
        ApplySound(expected);
        ExpectParametersEqual(shown, synth);
    }
    EXPECT_TRUE(TakeClosedBoxes().empty());

    const int32_t bell = FindBankSound("glass bell");
    // The loop left the bank's last sound on the panel, so the bell is chosen anew before saving.
    Send(WM_SYSCOMMAND, FirstBankSoundCommand + BankSoundCommandStep * static_cast<UINT>(bell), 0);
    const std::string saved = WriteFile("factory.json", "");
    ASSERT_TRUE(SaveSoundFile(window, saved.c_str()));
    EXPECT_EQ(ReadFile(saved), WriteSoundText(BankEntry(bell).sound));
    SendMessageA(Child(SustainLevelId), TBM_SETPOS, TRUE, 77);
    Send(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(Child(SustainLevelId)));
    ASSERT_TRUE(SaveSoundFile(window, saved.c_str()));
    // The key itself must be gone, not just its value: one moved control is enough for the sound
    // to lose the factory name.
    EXPECT_EQ(ReadFile(saved).find("\"name\""), std::string::npos);
    std::remove(saved.c_str());
}

// "ランダム音色" puts a new random sound on the panel each time, the one its name's seed draws.
TEST_F(SoundFilesTest, RandomSoundPutsANewDrawOnThePanel)
{
    std::string names[2];
    for (std::string& name : names) {
        Send(WM_SYSCOMMAND, RandomSoundCommand, 0);
        const Sound shown = SoundOfPanel(window);
        name = shown.name;
        // Must stop the test on failure, since std::stoul throws on text without a number. The
        // prefix is 7 characters long, so "Random 123" gives the seed 123.
        ASSERT_EQ(name.rfind("Random ", 0), 0u) << name;
        const uint32_t seed = static_cast<uint32_t>(std::stoul(name.substr(7)));
        // Drawing again from the seed in the name must give the sound on the panel, so the name
        // alone is enough to get a random sound back.
        EXPECT_TRUE(SameSound(shown, RandomSound(seed))) << name;
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(GetFocus(), window);
}

}  // namespace
