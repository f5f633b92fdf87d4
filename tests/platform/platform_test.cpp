// The platform calls against the file system itself: what they create, cut and compare.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own under the system's temporary one. The folder's name
// ends in the test's name, so two tests of this fixture that run at once don't touch each other's
// files.
class Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("dorvane-platform-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was aborted leaves its folder behind, and a file left there would make
        // CreateNewFile fail. Removing a folder that isn't there is no error.
        fs::remove_all(folder);
        fs::create_directory(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const char* name) const { return (folder / name).string(); }

    // The whole file, in binary mode so that no line end is translated. A file that can't be
    // opened reads as an empty string.
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file: the
        // bytes are there when the function returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder;
};

TEST_F(Platform, ANewFileIsCreatedOnceAndTakesBytesAsTheyAre)
{
    const std::string path = Path("new.wav");
    const int fd = CreateNewFile(path.c_str());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::FILE* stream = StreamOfDescriptor(fd);
    ASSERT_NE(stream, nullptr);
    // Line ends and a Ctrl-Z pass untouched: the stream is binary.
    const std::string bytes("RIFF\n\r\n\x1a\0end", 12);
    // The text is built with its length, 12, because it holds a zero byte that would otherwise end
    // it after 8.
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(ReadAll(path), bytes);

    // Cleared so that the EEXIST checked below can come from the second call alone.
    errno = 0;
    EXPECT_EQ(CreateNewFile(path.c_str()), -1) << "an existing file is never opened";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST_F(Platform, ATruncatedFileKeepsItsFirstBytes)
{
    const std::string path = Path("cut.wav");
    const int fd = CreateNewFile(path.c_str());
    ASSERT_GE(fd, 0);
    std::FILE* stream = StreamOfDescriptor(fd);
    ASSERT_NE(stream, nullptr);
    const std::string bytes(100, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), stream);  // still in the stream's buffer
    // The cut has to reckon with bytes the stream still holds: if they stayed in the buffer,
    // fclose would write all 100 after the cut and the file would not end at 44.
    EXPECT_TRUE(TruncateFile(stream, 44));
    std::fclose(stream);
    EXPECT_EQ(ReadAll(path), std::string(44, 'x'));
}

TEST_F(Platform, SameFileComparesFilesNotNames)
{
    const std::string score = Path("score.txt");
    const std::string other = Path("other.txt");
    WriteFile(score, "cde");
    WriteFile(other, "cde");
    const std::string spelledOtherwise = (folder / "." / "score.txt").string();
    const std::string missing = Path("missing.txt");
    struct Case {
        const std::string& path;
        const std::string& other;
        bool same;
    };
    // The same file spelled with "/./" matches in both orders, while equal contents don't make two
    // files the same. A missing file matches nothing, not even its own name.
    const Case cases[] = {
        {score, score, true},          {score, spelledOtherwise, true}, {spelledOtherwise, score, true},
        {score, other, false},         {other, score, false},           {score, missing, false},
        {missing, score, false},       {missing, missing, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameFile(c.path.c_str(), c.other.c_str()), c.same) << c.path << " and " << c.other;
}

TEST_F(Platform, AnOrdinaryFileIsNoTerminalAndCanSeek)
{
    const std::string path = Path("plain.txt");
    WriteFile(path, "cde");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(IsTerminal(stream));
    std::fclose(stream);
    EXPECT_EQ(UnseekableKind(path.c_str()), nullptr);
    // Null for a file that doesn't exist yet too: an output still to be created is no obstacle.
    EXPECT_EQ(UnseekableKind(Path("missing.wav").c_str()), nullptr);
#ifndef _WIN32
    const std::string fifo = Path("fifo");
    // Nothing ever writes to this pipe, so a check that opened it for reading and waited would
    // hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_STREQ(UnseekableKind(fifo.c_str()), "a pipe");
    // Both devices are character devices; the null device is the exception that is let through.
    EXPECT_STREQ(UnseekableKind("/dev/zero"), "a terminal or other character device");
    EXPECT_EQ(UnseekableKind("/dev/null"), nullptr) << "the null device takes anything";
#endif
}

// Null is expected where the path names no folder or just a root. A backslash separates folders on
// Windows and is an ordinary character of a name elsewhere, hence the two sets of cases.
TEST(PlatformPaths, TheFolderOfAPath)
{
    struct Case {
        const char* path;
        const char* folder;  // null: no folder to check
    };
    const Case cases[] = {
        {"out.wav", nullptr},
        {"/out.wav", nullptr},
        {"recordings/out.wav", "recordings"},
        {"/tmp/a/out.wav", "/tmp/a"},
        {"a/b/", "a/b"},
#ifdef _WIN32
        {"recordings\\out.wav", "recordings"},
        {"a/b\\out.wav", "a/b"},
        {"a\\b/out.wav", "a\\b"},
        {"C:\\out.wav", nullptr},
        {"C:/out.wav", nullptr},
        {"C:\\a\\out.wav", "C:\\a"},
        {"\\out.wav", nullptr},
#else
        {"recordings\\out.wav", nullptr},
        {"a\\b/out.wav", "a\\b"},
#endif
    };
    for (const Case& c : cases) {
        std::string folder;
        const bool found = FolderOfPath(c.path, &folder);
        EXPECT_EQ(found, c.folder != nullptr) << c.path;
        // A null expectation can't be compared with a string, so the folder is looked at where one
        // is both expected and found.
        if (found && c.folder != nullptr) {
            EXPECT_EQ(folder, c.folder) << c.path;
        }
    }
}

}  // namespace
