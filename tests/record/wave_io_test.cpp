// The WAV recorder's files, read back byte by byte and (natively) by Python's wave module.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
// The tests below call getpid and chdir by their POSIX names; these macros map them to the Windows
// runtime's underscored ones.
#define getpid _getpid
#define chdir _chdir
#else
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "record/wave_io.h"

namespace {

constexpr int BlockValues = 8000;  // one sound buffer: 4000 stereo frames
// 8000 values of two bytes. At 192000 frames a second one block lasts 1/48 second, so 48 blocks
// make the 768000 bytes of a second.
constexpr long BlockBytes = 16000;

std::vector<unsigned char> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the callers' size assertions then
    // catch.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The caller must have checked that b reaches at + 3, since nothing here tests the range.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    // The top byte is widened first: as a promoted int, a byte from 0x80 on shifted by 24 would
    // not fit. The lower three stay below 2^24.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

uint32_t Le16(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A block whose values tell where they lie: value i of block k is k * 8000 + i, wrapped to 16 bits.
std::vector<int16_t> Block(int k)
{
    std::vector<int16_t> block(BlockValues);
    // Value 768 of block 4 is 32768, stored as -32768. The starting values k * 8000 mod 65536
    // first repeat at k = 1024, so a swapped or doubled block shows in every recording made here.
    for (int i = 0; i < BlockValues; ++i)
        block[i] = static_cast<int16_t>(static_cast<uint16_t>((k * BlockValues + i) & 0xFFFF));
    return block;
}

// channels, sample width, frame rate and frame count as Python's wave module reads them,
// or "" where there is no Python to ask.
std::string PythonWave(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    // The callers skip their comparison on an empty string.
    return "";
#else
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The path stands in single quotes for the shell, so it must not contain one itself. Error
    // output is merged in, so a message from Python ends up in the text the caller compares and
    // shows in the failure.
    const std::string command = std::string(python) +
                                " -c 'import sys, wave; w = wave.open(sys.argv[1], \"rb\"); "
                                "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())' '" +
                                path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "no python";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    // Python's print ends with a newline, which the expected strings do not have.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
#endif
}

// The checks every finalised file must pass: sizes from the blocks in it, the 192000 format.
void ExpectFinalised(const std::string& path, uint32_t blocks)
{
    const std::vector<unsigned char> b = ReadAll(path);
    // This has to be an assertion: it leaves the function before the fixed offsets below could
    // index past the end of a short file.
    ASSERT_EQ(b.size(), 44u + BlockBytes * blocks);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length: 44 - 8 = 36, plus the
    // samples.
    EXPECT_EQ(Le32(b, 4), 36u + BlockBytes * blocks);
    // The form type and the first chunk's name are adjacent, so one comparison covers both; the
    // blank after fmt belongs to the name.
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1u);
    EXPECT_EQ(Le16(b, 22), 2u);
    EXPECT_EQ(Le32(b, 24), 192000u);
    // Bytes per second: 192000 frames of 2 channels with 2 bytes each.
    EXPECT_EQ(Le32(b, 28), 768000u);
    EXPECT_EQ(Le16(b, 32), 4u);
    EXPECT_EQ(Le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), BlockBytes * blocks);
    for (uint32_t k = 0; k < blocks; ++k) {
        const std::vector<int16_t> block = Block(static_cast<int>(k));
        const size_t at = 44 + BlockBytes * k;
        // The samples are compared as raw bytes in memory order, which matches the file's
        // little-endian order on a little-endian machine.
        EXPECT_EQ(std::vector<unsigned char>(b.begin() + at, b.begin() + at + BlockBytes),
                  std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(block.data()),
                                             reinterpret_cast<const unsigned char*>(block.data()) + BlockBytes))
            << "block " << k;
    }
    const std::string python = PythonWave(path);
    if (!python.empty()) {
        EXPECT_EQ(python, "2 2 192000 " + std::to_string(4000 * blocks));
    }
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep tests that run at the same time out of each
        // other's directories.
        dir = std::string("wave_io_") + info->name() + "_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Returns a temporary: a c_str() taken from it is valid only to the end of the full
    // expression.
    std::string File(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Recorder, HeaderAtCreationCarriesTheCreationFormat)
{
    WaveIo recorder(File("a.wav").c_str());
    ASSERT_NE(recorder.stream, nullptr);
    EXPECT_EQ(recorder.ErrorText(), nullptr);
    // The recorder is still open here, so the header must have reached the file during
    // construction.
    const std::vector<unsigned char> b = ReadAll(File("a.wav"));
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(Le32(b, 4), 36u);
    EXPECT_EQ(Le16(b, 22), 2u);
    EXPECT_EQ(Le32(b, 24), 44100u);
    EXPECT_EQ(Le32(b, 28), 176400u);
    EXPECT_EQ(Le16(b, 32), 4u);
    EXPECT_EQ(Le16(b, 34), 16u);
    EXPECT_EQ(Le32(b, 40), 0u);
    const std::string python = PythonWave(File("a.wav"));
    if (!python.empty()) {
        EXPECT_EQ(python, "2 2 44100 0");
    }
}

TEST_F(Recorder, FinalisedFileHoldsEveryBlock)
{
    // Zero blocks checks that the rate set after construction reaches the header even when no
    // samples follow.
    for (uint32_t blocks : {0u, 1u, 3u}) {
        const std::string path = File(("n" + std::to_string(blocks) + ".wav").c_str());
        {
            WaveIo recorder(path.c_str());
            recorder.sampleRate = 192000;
            for (uint32_t k = 0; k < blocks; ++k)
                recorder.WriteSamples(Block(static_cast<int>(k)).data(), BlockValues);
        }  // the destructor finalises
        SCOPED_TRACE(path);
        ExpectFinalised(path, blocks);
    }
}

TEST_F(Recorder, HeaderOnDiskIsUpToDateWithinASecondWhileRecording)
{
    // Read after every block, as a program killed at that moment would leave the file: the
    // header holds the recording's format and at most one second (768000 bytes) less than the file.
    const std::string path = File("live.wav");
    constexpr uint32_t Blocks = 150;  // a little over three seconds
    {
        WaveIo recorder(path.c_str());
        recorder.sampleRate = 192000;
        for (uint32_t k = 1; k <= Blocks; ++k) {
            recorder.WriteSamples(Block(static_cast<int>(k - 1)).data(), BlockValues);
            const std::vector<unsigned char> b = ReadAll(path);
            // The samples must be in the file after each call; only the header may lag behind.
            ASSERT_EQ(b.size(), 44u + BlockBytes * k);
            const uint32_t data = Le32(b, 40);
            SCOPED_TRACE("after block " + std::to_string(k));
            ASSERT_LE(data, BlockBytes * k);
            // Together with the whole-block check below, the header can be at most 47 blocks
            // behind.
            ASSERT_LT(BlockBytes * k - data, 768000u);
            ASSERT_EQ(data % BlockBytes, 0u);
            // After the first block this leaves one possible value, 16000, so the header must be
            // brought up to date with the very first write.
            ASSERT_GT(data, 0u);
            ASSERT_EQ(Le32(b, 4), 36u + data);
            ASSERT_EQ(Le32(b, 24), 192000u);
            ASSERT_EQ(Le32(b, 28), 768000u);
            ASSERT_EQ(Le16(b, 32), 4u);
            // By now the header must count between 53 and 100 blocks, and Python has to accept the
            // unfinished file with that count.
            if (k == 100) {
                const std::string python = PythonWave(path);
                if (!python.empty()) {
                    EXPECT_EQ(python, "2 2 192000 " + std::to_string(data / 4));
                }
            }
        }
    }
    ExpectFinalised(path, Blocks);
}

TEST_F(Recorder, FinaliseReportsSuccessOnce)
{
    WaveIo recorder(File("f.wav").c_str());
    recorder.sampleRate = 192000;
    recorder.WriteSamples(Block(0).data(), BlockValues);
    EXPECT_TRUE(recorder.Finalise());
    EXPECT_EQ(recorder.stream, nullptr);
    // The file is read while the recorder still exists, so Finalise itself must have completed it.
    recorder.WriteSamples(Block(1).data(), BlockValues);  // after the end: nothing
    ExpectFinalised(File("f.wav"), 1);
}

TEST_F(Recorder, NamesAfterTheTimeWithoutOverwriting)
{
    // A recorder made without a path puts its file in the current directory, so the test moves
    // into its own.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Files already there for this second and the next two.
    const long long now = static_cast<long long>(std::time(nullptr));
    // Three seconds are covered because the clock may tick between taking now and creating the
    // recorders.
    for (long long t = now; t <= now + 2; ++t) {
        std::FILE* f = std::fopen((std::to_string(t) + ".wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("keep", f);
        std::fclose(f);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        WaveIo recorder;
        ASSERT_NE(recorder.stream, nullptr) << recorder.ErrorText();
        recorder.sampleRate = 192000;
        // The name is copied into the vector before the recorder is destroyed at the end of this
        // pass.
        names.push_back(recorder.Path());
    }
    for (long long t = now; t <= now + 2; ++t) {
        const std::vector<unsigned char> kept = ReadAll(std::to_string(t) + ".wav");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const size_t dash = name.find('-');
        ASSERT_NE(dash, std::string::npos) << name;  // the plain name was taken
        const long long seconds = std::atoll(name.substr(0, dash).c_str());
        EXPECT_GE(seconds, now);
        EXPECT_LE(seconds, now + 2);
        const int n = std::atoi(name.c_str() + dash + 1);
        EXPECT_GE(n, 2);
        // Rebuilding the name from its two numbers rules out leading zeros and stray characters,
        // which atoll and atoi would let through.
        EXPECT_EQ(name, std::to_string(seconds) + "-" + std::to_string(n) + ".wav");
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(names[j], name);
        ExpectFinalised(name, 0);
    }
    // dir is a relative path, so TearDown finds it only from the parent directory.
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(Recorder, FileThatCannotBeCreatedLeavesARecorderWithoutFile)
{
    // The directory "missing" does not exist, so opening the file fails.
    WaveIo recorder(File("missing/x.wav").c_str());
    EXPECT_EQ(recorder.stream, nullptr);
    EXPECT_NE(recorder.ErrorText(), nullptr);
    recorder.WriteSamples(Block(0).data(), BlockValues);
    EXPECT_FALSE(recorder.Finalise());
    EXPECT_FALSE(Exists(File("missing/x.wav")));
}

TEST_F(Recorder, StopsAppendingAtTheSizeLimit)
{
    // The RIFF size field holds the data size plus 36 in 32 bits, so the data may reach 4294967259
    // bytes. The sum is taken in 64 bits so that it cannot wrap.
    EXPECT_EQ(uint64_t{WaveIo::MaxDataBytes} + 36, 0xFFFFFFFFull);
    {
        WaveIo recorder(File("cap.wav").c_str());
        recorder.sampleRate = 192000;
        recorder.dataLimit = 2 * BlockBytes;  // room for exactly two blocks
        recorder.WriteSamples(Block(0).data(), BlockValues);
        recorder.WriteSamples(Block(1).data(), BlockValues);
        // Filling the limit exactly is no error; only the block after it is.
        EXPECT_EQ(recorder.ErrorText(), nullptr);
        recorder.WriteSamples(Block(2).data(), BlockValues);
        EXPECT_NE(recorder.ErrorText(), nullptr);
        recorder.WriteSamples(Block(3).data(), 2);  // nothing more, not even what would fit
    }
    ExpectFinalised(File("cap.wav"), 2);
}

#ifndef _WIN32
TEST_F(Recorder, DeviceThatRefusesTheHeaderIsReported)
{
    // This Linux device can be opened, but writing to it fails for lack of space, so the failure
    // comes from the header and not from opening.
    WaveIo recorder("/dev/full");
    EXPECT_EQ(recorder.stream, nullptr);
    ASSERT_NE(recorder.ErrorText(), nullptr);
    EXPECT_NE(std::string(recorder.ErrorText()).find("write"), std::string::npos) << recorder.ErrorText();
}

TEST_F(Recorder, FailedWriteStopsRecordingAndLeavesAValidFile)
{
    // The file may not grow past two and a half blocks: the third write fails half way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // 44 + 32000 + 8000 = 40044 bytes. Only the soft limit is lowered, so the saved one can be
    // restored without privileges. With SIGXFSZ ignored, a write beyond the limit returns an error
    // instead of ending the process.
    limited.rlim_cur = 44 + 2 * BlockBytes + BlockBytes / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool finished = true;
    const char* error = nullptr;
    {
        WaveIo recorder(File("full.wav").c_str());
        recorder.sampleRate = 192000;
        // The fourth block is offered after the failure and must not be recorded either.
        for (int k = 0; k < 4; ++k)
            recorder.WriteSamples(Block(k).data(), BlockValues);
        error = recorder.ErrorText();
        finished = recorder.Finalise();
    }
    // The limit and the signal apply to the whole process, so both are put back before the checks.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(error, nullptr);
    EXPECT_FALSE(finished);
    // The exact size demands that the half-written third block is gone from the file and that the
    // header counts two blocks.
    ExpectFinalised(File("full.wav"), 2);
}
#endif

}  // namespace
