// dorvane-render run in-process: its file against the program's own buffer cycle driven the way
// the sound stream drives it, the tail, markers, and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "ui/trackbars.h"
#include "audio/buffer_cycle.h"
#include "record/wave_io.h"
#include "audio_output/audio_output.h"
#include "audio_output/output_format.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"
#include "synth/renderer.h"

// Calls the renderer's entry point as a function, with a made-up argument list, and judges it by
// exit status, captured output and the files it leaves. The fixture gives each test its own
// directory and a reset global synth, which Run resets again before each call. Sizes follow one
// sum: a 44-byte WAV header, then 16000 bytes per buffer (4000 frames of two 16-bit samples), 48
// buffers to the second at 192000 Hz. The statuses expected are 0 for success, 1 for a score that
// is refused, 2 for wrong usage and 3 for a file that cannot be opened.
int RenderMain(int argc, char** argv);

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers notice it through
// their size checks.
std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Binary mode keeps line ends as given. In text mode Windows would write "\n" as "\r\n", and the
// scores would not be the bytes the tests mean. The stream closes on return, so the renderer finds
// the whole text.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class Render : public ::testing::Test {
protected:
    // The synth and the marker sink are globals shared by the tests in this process, so what an
    // earlier test left in them is cleared. The directory is named after the test and emptied
    // first, in case an interrupted run left files that would upset the checks for files that must
    // not exist.
    void SetUp() override
    {
        synth = SynthState{};
        markerSink = nullptr;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::string("render_") + info->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Takes the arguments by value because argv needs writable characters that live through the
    // call. The program name has to go in before the pointers are collected: inserting later could
    // move the strings and leave argv dangling.
    int Run(std::vector<std::string> args)
    {
        synth = SynthState{};
        args.insert(args.begin(), "dorvane-render");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        // argv ends in a null pointer, as for a real main, but argc counts only args and so leaves
        // it out.
        argv.push_back(nullptr);
        return RenderMain(static_cast<int>(args.size()), argv.data());
    }

    std::string File(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Render, FileIsWhatTheProgramRecordsFromPlayToTheEnd)
{
    const std::string score = "t120o4l8#1cdefgab>c[c2e2g2]#3r16[{cd}e4]\r\n[c4{d8e8}g4]t97o2l1a+r";
    WriteText(File("score.txt"), score);
    ASSERT_EQ(Run({"--seed", "7", "--wave", "noise", "--fm-wave", "sawtooth", "--am-wave", "triangle",
                   "--fm-keys", "45,57", "--fm-depth", "30", "--am-keys", "60", "--am-depth", "40", "--octave",
                   "-1", "--overdrive", "600", "--level", "90", "--apex", "30", "--attack", "3", "--decay", "7",
                   "--sustain", "55", "--release", "5", "--attack-level", "80", "-o", File("rendered.wav"),
                   File("score.txt")}),
              0);

    // The program, freshly started with the same panel, keys and seed.
    synth = SynthState{};
    // The same seed as --seed 7, needed because the played waveform is noise and both runs must
    // draw the same values.
    RandomSeed(7);
    synth.waveform[Play] = Noise;
    synth.waveform[FrequencyModulation] = Sawtooth;
    synth.waveform[AmplitudeModulation] = Triangle;
    synth.noteFlags[FrequencyModulation][45] = 1;
    synth.noteFlags[FrequencyModulation][57] = 1;
    synth.noteFlags[AmplitudeModulation][60] = 1;
    // Pairs of trackbar identifier and position. The positions equal the option values except for
    // 1303: the octave runs from -7 to 7 and its trackbar from 0, so --octave -1 is position 6.
    const int positions[][2] = {{1308, 30}, {1305, 40}, {1303, 6},  {1102, 600}, {1302, 90}, {1202, 30},
                                {1402, 3},  {1403, 7},  {1404, 55}, {1405, 5},   {1401, 80}};
    for (const auto& p : positions)
        ASSERT_TRUE(SetTrackbarParameter(p[0], p[1]));
    static int16_t block[BufferFrames * 2];
    for (int i = 0; i < 5; ++i)
        RefillBuffer(block);  // silence before anything happens
    {
        // The inner scope ends the recorder's life before by_hand.wav is read back below.
        WaveIo recorder(File("by_hand.wav").c_str());  // the record box ticked
        recorder.sampleRate = 192000;
        synth.recorder = &recorder;
        for (int i = 0; i < 3; ++i)
            RefillBuffer(block);  // not recorded: nothing plays yet
        ASSERT_TRUE(ParseScoreString(score.c_str(), nullptr));  // "Play"
        BeginPlayback();
        // The sequencer clears the flag during a refill, so the number of buffers is left to it
        // and checked afterwards by the file size.
        while (synth.sequencerRunning != 0)
            RefillBuffer(block);
        for (int i = 0; i < 3; ++i)
            RefillBuffer(block);  // playback over: not recorded
        // The synth holds a plain pointer to a local object, which must be cleared before the
        // scope destroys the recorder.
        synth.recorder = nullptr;  // the box cleared
    }
    const std::vector<unsigned char> rendered = ReadAll(File("rendered.wav"));
    const std::vector<unsigned char> byHand = ReadAll(File("by_hand.wav"));
    // scoreLength is a global, here holding the length from the parse done by hand above. A score
    // of n steps gives n - 1 buffers: a single "c" lays out 24 steps and fills 23.
    EXPECT_EQ(rendered.size(), 44u + 16000u * (static_cast<uint32_t>(scoreLength) - 1));
    // Compared as a bool so that a failure prints the two sizes, not the contents of both files.
    EXPECT_TRUE(rendered == byHand) << "sizes " << rendered.size() << " and " << byHand.size();
}

// Builds the number from its bytes, whatever the byte order of the machine: 00 EE 02 00 gives
// 192000. Widening to uint32_t before the shift keeps a top byte of 80 or more from overflowing a
// signed int. The caller makes sure that four bytes exist at the position.
uint32_t Le32At(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST_F(Render, WavFileGrowsASecondAtATimeAndKeepsAllButItsLastSecond)
{
    // The file read after every buffer, as a render killed at that moment would leave it.
    constexpr uint32_t Buffers = 150;  // 3.125 s
    // 192000 frames of 4 bytes, 768000 bytes or 48 buffers.
    constexpr uint32_t Second = 192000 * 4;
    const std::string path = File("live.wav");
    char why[240] = {};
    std::string name;
    std::unique_ptr<AudioOutput> output =
        OpenFileOutput(*FindOutputFormat("wav"), path.c_str(), 192000, -1, why, sizeof why, &name);
    ASSERT_NE(output, nullptr) << why;
    std::vector<int16_t> sound;
    size_t lastSize = ReadAll(path).size();
    int growths = 0;
    for (uint32_t k = 1; k <= Buffers; ++k) {
        std::vector<int16_t> block(BufferSamples);
        // The pattern shifts with the buffer number, so a block that is lost, repeated or out of
        // place shows in the final comparison.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<int16_t>(k * 977 + i * 31);
        output->Write(block.data(), BufferFrames);
        sound.insert(sound.end(), block.begin(), block.end());
        const std::vector<unsigned char> b = ReadAll(path);
        SCOPED_TRACE("after buffer " + std::to_string(k));
        // Has to come first: the header reads and the unsigned b.size() - 44 below rely on it.
        ASSERT_GE(b.size(), 44u);
        const uint32_t data = Le32At(b, 40);
        ASSERT_LE(data, b.size() - 44) << "the header holds more than the file";
        // The subtraction is unsigned, so a header claiming more than has been written wraps to a
        // huge number and fails here too.
        ASSERT_LE(k * 16000 - data, Second) << "more than the last second out of the header";
        ASSERT_GT(data, 0u);
        // The RIFF size at byte 4 leaves out the first 8 bytes of the file, hence 44 - 8 = 36 plus
        // the data.
        ASSERT_EQ(Le32At(b, 4), 36 + data);
        ASSERT_EQ(Le32At(b, 24), 192000u);
        growths += b.size() != lastSize ? 1 : 0;
        lastSize = b.size();
    }
    // The first buffer, then a second at a time: not a write for every buffer.
    EXPECT_LE(growths, 1 + static_cast<int>(Buffers * 16000 / Second));
    // Only after Finish must the file and its header hold the whole sound, including the last part
    // of a second.
    ASSERT_TRUE(output->Finish()) << output->ErrorText();
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 44u + Buffers * 16000);
    EXPECT_EQ(Le32At(b, 40), Buffers * 16000);
    EXPECT_EQ(std::memcmp(b.data() + 44, sound.data(), Buffers * 16000), 0);
}

TEST_F(Render, TailRunsUntilEveryVoiceIsIdle)
{
    // Released at step 23 (frame 92000) over 0.1 s: idle at frame 111200, in buffer 27.
    WriteText(File("c.txt"), "c");
    ASSERT_EQ(Run({"--seed", "1", "--release", "10", "-o", File("plain.wav"), File("c.txt")}), 0);
    ASSERT_EQ(Run({"--seed", "1", "--release", "10", "--tail", "-o", File("tail.wav"), File("c.txt")}), 0);
    const std::vector<unsigned char> plain = ReadAll(File("plain.wav"));
    const std::vector<unsigned char> tail = ReadAll(File("tail.wav"));
    ASSERT_EQ(plain.size(), 44u + 23u * 16000u);
    // Release ends at 92000 + 0.1 * 192000 = 111200 frames. Divided by 4000 that is 27.8, so
    // buffer 27, counted from 0, is still needed and 28 are written.
    ASSERT_EQ(tail.size(), 44u + 28u * 16000u);
    // The headers are skipped because their lengths differ. The size checks above guarantee that
    // tail is long enough for this comparison.
    EXPECT_TRUE(std::equal(plain.begin() + 44, plain.end(), tail.begin() + 44));
    // From frame 111200 on the buffer is silent.
    for (size_t at = 44 + 111200 * 4; at < tail.size(); ++at)
        ASSERT_EQ(tail[at], 0) << "byte " << at;
}

TEST_F(Render, TailStopsAfterTenSeconds)
{
    // "r-" lays out a start of note 1 at its last step and no release: it would sustain forever.
    WriteText(File("held.txt"), "r-");
    ASSERT_EQ(Run({"--seed", "1", "--tail", "-o", File("held.wav"), File("held.txt")}), 0);
    // 23 buffers of score, then the limit of 10 s at 48 buffers a second, 480 more.
    EXPECT_EQ(ReadAll(File("held.wav")).size(), 44u + (23u + 480u) * 16000u);
}

TEST_F(Render, MarkersArePrintedWithTheirSteps)
{
    WriteText(File("m.txt"), "#5c#7d[e#9g]");
    ::testing::internal::CaptureStdout();
    const int status = Run({"--markers", "--seed", "1", "-o", File("m.wav"), File("m.txt")});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // Standard output in text mode puts a CR before each LF on Windows; dropping it lets one
    // expected text serve both platforms.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    // Each note here lasts 24 steps, so d starts at 24 and the bracket at 48. The marker inside
    // the bracket gets the step of the bracket itself.
    EXPECT_EQ(out, "0 #5\n24 #7\n48 #9\n");
}

TEST_F(Render, InvalidScoreIsReportedWhereItGoesWrongAndWritesNothing)
{
    struct Case {
        std::string text;
        std::string where;
    };
    const Case cases[] = {
        {"c c", ":1:2: error: "},
        {"cd\r\ne[c4e8]", ":2:5: error: "},
        {"cd\ne\n\n  ", ":4:1: error: "},
        {"[" + std::string(16, 'c') + "\r\nc]", ":2:1: error: "},
        {"t240l64c", ":1:8: error: "},
        {std::string("cc\0c", 4), ":1:3: error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(File("bad.txt"), c.text);
        ::testing::internal::CaptureStderr();
        const int status = Run({"-o", File("bad.wav"), File("bad.txt")});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        // rfind with position 0 matches only at the start, so the line must begin with the path as
        // it was given, then the place.
        EXPECT_EQ(err.rfind(File("bad.txt") + c.where, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(std::filesystem::exists(File("bad.wav")));
    }
}

TEST_F(Render, ScoreLongerThanTheScoreBoxIsRefused)
{
    WriteText(File("long.txt"), std::string(32767, '\n') + "c");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"-o", File("long.wav"), File("long.txt")}), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(":32768:1: error: "), std::string::npos) << err;
}

TEST_F(Render, UsageErrors)
{
    WriteText(File("c.txt"), "c");
    const std::string score = File("c.txt");
    // Several values lie just outside a range: octave 8 and -8, or seed 4294967296, one more than
    // 32 bits hold. Others check that a number is taken strictly, with no leading blank, fraction
    // or empty text, and that wave names are case-sensitive.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {score, score},
        {"--bogus", score},
        {"-x", score},
        {"--overdrive", "1001", score},
        {"--duty", "0", score},
        {"--apex", "100", score},
        {"--level", "-1", score},
        {"--octave", "8", score},
        {"--octave", "-8", score},
        {"--fm-depth", "2401", score},
        {"--fm-octave", "x", score},
        {"--am-depth", "101", score},
        {"--am-octave", "15", score},
        {"--am-octave", "-15", score},
        {"--attack-level", "50.5", score},
        {"--attack", " 5", score},
        {"--decay", "", score},
        {"--sustain", "999999999999999999999", score},
        {"--release", "101", score},
        {"--wave", "Sine", score},
        {"--fm-wave", "organ", score},
        {"--fm-keys", "8", score},
        {"--fm-keys", "97", score},
        {"--am-keys", "9,,10", score},
        {"--am-keys", "9,", score},
        {"--am-keys", "", score},
        {"--seed", "4294967296", score},
        {"--seed", "-1", score},
        {"--tail=yes", score},
        {score, "--release"},
        {"-o"},
    };
    for (const auto& args : cases) {
        // The quotes make an empty argument or a leading blank visible in a failure.
        std::string shown;
        for (const std::string& a : args)
            shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        ::testing::internal::CaptureStderr();
        std::vector<std::string> withOutput = args;
        // The output goes in front, so that a final "-o" or "--release" still lacks its value. It
        // also names the file whose absence is checked below.
        withOutput.insert(withOutput.begin(), {"--output", File("u.wav")});
        // The empty case runs without the added output, to test a call with no arguments at all.
        EXPECT_EQ(Run(args.empty() ? args : withOutput), 2);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(std::filesystem::exists(File("u.wav")));
    }
}

TEST_F(Render, OptionsInEveryForm)
{
    WriteText(File("c.txt"), "c");
    ASSERT_EQ(Run({"--seed=3", "--wave=square", "--output=" + File("a.wav"), File("c.txt")}), 0);
    // The other spellings: values as separate arguments, a path joined to -o, and "--" to end the
    // options before the score.
    ASSERT_EQ(Run({"--seed", "3", "--wave", "square", "-o" + File("b.wav"), "--", File("c.txt")}), 0);
    EXPECT_TRUE(ReadAll(File("a.wav")) == ReadAll(File("b.wav")));
    EXPECT_EQ(ReadAll(File("a.wav")).size(), 44u + 23u * 16000u);
}

TEST_F(Render, FilesThatCannotBeReadOrWritten)
{
    WriteText(File("c.txt"), "c");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"-o", File("x.wav"), File("missing.txt")}), 3);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
    // An unreadable score must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(File("x.wav")));

    ::testing::internal::CaptureStderr();
    // The parent directories do not exist, so the output cannot be created although the score is
    // good.
    EXPECT_EQ(Run({"-o", File("no/such/dir/x.wav"), File("c.txt")}), 3);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no/such/dir/x.wav"), std::string::npos) << err;
}

TEST_F(Render, OutputNamingTheScoreIsRefusedAndTheScoreKept)
{
    WriteText(File("c.txt"), "cdeg");
    // Different spellings of one path, which a plain comparison of strings would take for
    // different files.
    std::vector<std::string> outputs = {File("c.txt"), dir + "/./c.txt", "./" + File("c.txt")};
#ifdef _WIN32
    outputs.push_back(dir + "\\C.TXT");  // the same file to this platform
#endif
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run({"--seed", "1", "-o", output, File("c.txt")}), 2);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is the score file"), std::string::npos) << err;
        const std::vector<unsigned char> kept = ReadAll(File("c.txt"));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "cdeg");
    }
    // Another file beside it is written as usual (an extension that names no format is refused).
    EXPECT_EQ(Run({"--seed", "1", "-o", File("d.wav"), File("c.txt")}), 0);
    // Four notes of 24 steps are 96 steps, so 95 buffers.
    EXPECT_EQ(ReadAll(File("d.wav")).size(), 44u + 95u * 16000u);
}

// The formats, rates and --play of the Linux build: there they are taken, in the Windows build
// they are refused as needing it, before any file is made; a name no format has is refused by both.
TEST_F(Render, FormatsRatesAndPlayNeedTheLinuxBuildElsewhere)
{
    WriteText(File("c.txt"), "c");
    const struct {
        std::vector<std::string> args;
        // Exit status expected on Linux: 0 for taken, 2 for a format name unknown on both
        // platforms, -1 for a case skipped there.
        int linuxStatus;
    } cases[] = {
        {{"-o", File("x.flac")}, 0},
        {{"--rate", "44100", "-o", File("x.wav")}, 0},
        {{"--format", "ogg", "-o", File("x.bin")}, 0},
        {{"--quality", "3", "-o", File("x.mp3")}, 0},
        {{"--play"}, -1},  // the Linux build's device is the command-line test's
        {{"-o", File("x.aiff")}, 2},
        {{"--format", "aiff", "-o", File("x.wav")}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // "--play" stands alone in its list: 1 % 1 is 0, so the trace repeats it and does not read
        // past the end.
        SCOPED_TRACE(args.front() + " " + args[1 % args.size()]);
        args.insert(args.begin(), {"--seed", "1"});
        args.push_back(File("c.txt"));
        const bool unknown = c.linuxStatus == 2;
#ifdef _WIN32
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(args), 2);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(unknown ? "wav, flac, ogg, opus, mp3" : "needs the Linux build"), std::string::npos)
            << err;
        // The one entry is c.txt, so the refusal came before any output was created.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
#else
        // Skipped before the capture starts, since a capture left open would break the next one.
        if (c.linuxStatus < 0)
            continue;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(args), c.linuxStatus);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (unknown) {
            EXPECT_NE(err.find("wav, flac, ogg, opus, mp3"), std::string::npos) << err;
        }
#endif
    }
}

TEST_F(Render, HelpTellsTheUsage)
{
    ::testing::internal::CaptureStdout();
    // Help needs no score, goes to standard output and counts as success, unlike a call without
    // arguments, which gives 2.
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Usage: dorvane-render [OPTIONS] SCORE"), std::string::npos);
    EXPECT_NE(out.find("--am-keys LIST"), std::string::npos);
}

}  // namespace
