// The record box: a file is created, filled while a score plays, and finalised; a file that
// cannot be made or written is reported and the box cleared.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "record/wave_io.h"
#include "score/parser.h"
#include "tests/win/app_harness.h"

namespace {

uint32_t Read32(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint32_t Read16(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stereo frames with sound, in order. When the capture path finds too little sound waiting (a
// loaded machine) it writes a stretch of silence into what the device plays; leaving the silent
// frames out on both sides compares the sound itself.
std::vector<uint32_t> SoundingFrames(std::vector<unsigned char>::const_iterator begin,
                                     std::vector<unsigned char>::const_iterator end)
{
    std::vector<uint32_t> frames;
    for (; end - begin >= 4; begin += 4) {
        uint32_t frame = begin[0] | begin[1] << 8 | begin[2] << 16 | static_cast<uint32_t>(begin[3]) << 24;
        if (frame != 0)
            frames.push_back(frame);
    }
    return frames;
}

// A Linux path as this platform's drive Z: sees it.
std::string WindowsPath(const char* unixPath)
{
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// The .wav files in the current directory.
std::vector<std::string> WaveFiles()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("*.wav", &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Checks a finalised header against the file's size; the data size is returned.
uint32_t ExpectFinalisedHeader(const std::vector<unsigned char>& bytes)
{
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44)
        return 0;
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(Read32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Read32(bytes, 16), 16u);
    EXPECT_EQ(Read16(bytes, 20), 1u);
    EXPECT_EQ(Read16(bytes, 22), 2u);
    EXPECT_EQ(Read32(bytes, 24), 192000u);
    EXPECT_EQ(Read32(bytes, 28), 768000u);
    EXPECT_EQ(Read16(bytes, 32), 4u);
    EXPECT_EQ(Read16(bytes, 34), 16u);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(Read32(bytes, 40), bytes.size() - 44);
    return Read32(bytes, 40);
}

class RecordTest : public AppTest {
protected:
    void SetUp() override
    {
        // Recordings go to a folder of their own; a checker on the other side reads them when
        // DORVANE_RECORD_DIR names one.
        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        previousDirectory = previous;
        const char* shared = std::getenv("DORVANE_RECORD_DIR");
        if (shared != nullptr && shared[0] == '/') {
            directory = WindowsPath(shared) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        } else {
            char temp[MAX_PATH];
            GetTempPathA(MAX_PATH, temp);
            directory = std::string(temp) + "dorvane-record-" + std::to_string(GetCurrentProcessId()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        }
        CreateDirectoryA(directory.c_str(), nullptr);
        ASSERT_TRUE(SetCurrentDirectoryA(directory.c_str())) << directory;
        for (const std::string& name : WaveFiles())
            DeleteFileA(name.c_str());
        AppTest::SetUp();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        SetCurrentDirectoryA(previousDirectory.c_str());
    }

    void ClickRecordBox() { SendMessageA(Child(1103), BM_CLICK, 0, 0); }
    bool BoxTicked() { return SendMessageA(Child(1103), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void PlayScore(const char* score)
    {
        SetWindowTextA(Child(1501), score);
        SendMessageA(Child(1502), BM_CLICK, 0, 0);
    }
    // Notes for the checker: the file and how many data bytes it must hold.
    void Expect(const std::string& name, uint32_t dataBytes)
    {
        std::ofstream manifest("expected.txt", std::ios::app);
        manifest << name << ' ' << dataBytes << '\n';
    }

    std::string directory;
    std::string previousDirectory;
};

TEST_F(RecordTest, TickingAndClearingWithoutPlayLeavesAnEmptyFinalisedFile)
{
    SetFocus(Child(1502));
    ClickRecordBox();
    EXPECT_TRUE(BoxTicked());
    ASSERT_NE(synth.recorder, nullptr);
    EXPECT_EQ(synth.recorder->sampleRate, 192000u);
    EXPECT_EQ(GetFocus(), window);
    std::vector<std::string> files = WaveFiles();
    ASSERT_EQ(files.size(), 1u);
    PumpBuffers(6);  // nothing plays, so nothing is written

    SetFocus(Child(1502));
    ClickRecordBox();
    EXPECT_FALSE(BoxTicked());
    EXPECT_EQ(synth.recorder, nullptr);
    EXPECT_EQ(GetFocus(), window);
    std::vector<unsigned char> bytes = ReadFile(files[0]);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(ExpectFinalisedHeader(bytes), 0u);
    Expect(files[0], 0);
    EXPECT_TRUE(TakeClosedBoxes().empty());
}

TEST_F(RecordTest, ASecondTickedNoticeKeepsTheRecordingItHas)
{
    ClickRecordBox();
    WaveIo* recorder = synth.recorder;
    ASSERT_NE(recorder, nullptr);
    Send(WM_COMMAND, MAKEWPARAM(1103, BN_CLICKED), reinterpret_cast<LPARAM>(Child(1103)));
    EXPECT_EQ(synth.recorder, recorder);
    EXPECT_EQ(WaveFiles().size(), 1u);
    ClickRecordBox();
    EXPECT_EQ(synth.recorder, nullptr);
    std::vector<std::string> files = WaveFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ExpectFinalisedHeader(ReadFile(files[0])), 0u);
}

TEST_F(RecordTest, RecordsEveryBufferOfAPlaybackButItsLast)
{
    ClickRecordBox();
    ASSERT_NE(synth.recorder, nullptr);
    PlayScore("t240cde");
    int32_t steps = scoreLength;
    ASSERT_GT(steps, 1);
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerRunning == 0; }));
    PumpBuffers(4);  // the release after the end is heard but not recorded
    ClickRecordBox();
    ASSERT_EQ(synth.recorder, nullptr);

    std::vector<std::string> files = WaveFiles();
    ASSERT_EQ(files.size(), 1u);
    std::vector<unsigned char> bytes = ReadFile(files[0]);
    uint32_t dataBytes = ExpectFinalisedHeader(bytes);
    EXPECT_EQ(dataBytes, 16000u * static_cast<uint32_t>(steps - 1));
    // Sound, and the same sample on both channels.
    bool sound = false;
    bool sameChannels = true;
    for (size_t at = 44; at + 3 < bytes.size(); at += 4) {
        sound = sound || bytes[at] != 0 || bytes[at + 1] != 0;
        sameChannels = sameChannels && bytes[at] == bytes[at + 2] && bytes[at + 1] == bytes[at + 3];
    }
    EXPECT_TRUE(sound);
    EXPECT_TRUE(sameChannels);
    Expect(files[0], dataBytes);

    // What was recorded is what the device played, frame for frame, in one run.
    const char* capture = std::getenv("DORVANE_CAPTURE");
    if (capture != nullptr && capture[0] == '/') {
        CloseWindow();
        // The sound stack writes the device's last periods to the capture after the close.
        const std::vector<uint32_t> recorded = SoundingFrames(bytes.begin() + 44, bytes.end());
        auto holdsRecording = [&](const std::vector<unsigned char>& played) {
            std::vector<uint32_t> heard = SoundingFrames(played.begin(), played.end());
            return std::search(heard.begin(), heard.end(), recorded.begin(), recorded.end()) != heard.end();
        };
        std::vector<unsigned char> played = WaitForCaptureToSettle(WindowsPath(capture), holdsRecording);
        EXPECT_TRUE(holdsRecording(played)) << "the recording is not among the " << played.size() << " bytes played";
    }
}

TEST_F(RecordTest, ClosingTheWindowFinalisesTheRecording)
{
    ClickRecordBox();
    PlayScore("c1");
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerStep >= 10; }));
    std::vector<std::string> files = WaveFiles();
    ASSERT_EQ(files.size(), 1u);
    CloseWindow();
    EXPECT_EQ(synth.recorder, nullptr);
    std::vector<unsigned char> bytes = ReadFile(files[0]);
    uint32_t dataBytes = ExpectFinalisedHeader(bytes);
    EXPECT_GE(dataBytes, 16000u * 9);
    EXPECT_EQ(dataBytes % 16000u, 0u);
    Expect(files[0], dataBytes);
}

TEST_F(RecordTest, ARecordingThatCannotStartIsReportedAndUnticked)
{
    // No file can be made here, whoever runs the test.
    ASSERT_TRUE(SetCurrentDirectoryA("Z:\\proc"));
    SetFocus(Child(1502));
    ClickRecordBox();
    EXPECT_FALSE(BoxTicked());
    EXPECT_EQ(synth.recorder, nullptr);
    EXPECT_EQ(GetFocus(), window);
    std::vector<ClosedBox> boxes = TakeClosedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "RecordError");
    EXPECT_NE(boxes[0].text.find("cannot create"), std::string::npos) << boxes[0].text;

    // The cycle goes on, and playing records nothing.
    PlayScore("c");
    ASSERT_TRUE(PumpUntil([] { return synth.sequencerRunning == 0; }));
    EXPECT_TRUE(TakeClosedBoxes().empty());
}

// Run by the checker script on a file system of 1 MiB, which fills during the playback.
TEST_F(RecordTest, ARecordingThatFailsDuringPlayStopsAndIsReportedAfterTheRefill)
{
    if (std::getenv("DORVANE_DISK_FILLS") == nullptr)
        GTEST_SKIP() << "needs a small file system";

    ClickRecordBox();
    ASSERT_TRUE(BoxTicked());
    PlayScore("t60c1c1");  // 16 s, more than the disk holds
    ASSERT_TRUE(PumpUntil([] { return synth.recorder == nullptr; }, 60000));
    EXPECT_FALSE(BoxTicked());
    EXPECT_EQ(synth.sequencerRunning, 1) << "the score plays on";
    EXPECT_EQ(recordFailedNotices, 0) << "the reason waits for the refill to end";
    EXPECT_TRUE(TakeClosedBoxes().empty());

    ASSERT_TRUE(PumpUntil([&] { return recordFailedNotices == 1; }, 5000));
    // The box is shown from the notice, and closed by the harness.
    std::vector<ClosedBox> boxes;
    PumpUntil([&] {
        for (ClosedBox& box : TakeClosedBoxes())
            boxes.push_back(box);
        return !boxes.empty();
    }, 5000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "RecordError");
    EXPECT_NE(boxes[0].text.find("cannot write"), std::string::npos) << boxes[0].text;

    // The file keeps what was written, with a header that says so.
    std::vector<std::string> files = WaveFiles();
    ASSERT_EQ(files.size(), 1u);
    std::vector<unsigned char> bytes = ReadFile(files[0]);
    uint32_t dataBytes = ExpectFinalisedHeader(bytes);
    EXPECT_EQ(dataBytes % 16000u, 0u);
    EXPECT_GT(dataBytes, 0u);
    Expect(files[0], dataBytes);
    PumpBuffers(3);
    EXPECT_EQ(recordFailedNotices, 1) << "reported once";
}

}  // namespace
