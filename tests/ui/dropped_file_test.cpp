// A file dropped on the window: what kind it is, and a score as the score box takes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/dropped_file.h"

namespace {

// Tests how a path or a name with leading bytes is sorted into sound, MIDI file or score, and how
// a score or a MIDI file becomes text for the box. Write puts the given bytes unchanged into the
// test temp directory and returns the path, which the tests hand to the functions under test and
// later remove. Writing the same name again replaces the earlier contents, so a path already held
// then leads to the new bytes.
std::string Write(const std::string& name, const std::string& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST(DroppedFile, KindByNameAndHeader)
{
    // The contents contradict the names on purpose: the .Json ending decides whatever its case or
    // contents, while MIDI is told by the four bytes MThd, so tune.dat counts as MIDI and
    // tune.mid, holding only MTh, as a score.
    const std::string sound = Write("bright.Json", "not even JSON");
    const std::string midi = Write("tune.dat", std::string("MThd\0\0\0\x06", 8));
    const std::string score = Write("tune.mid", "MTh");
    EXPECT_EQ(KindOfDroppedFile(sound.c_str()), DroppedFileKind::Sound);
    EXPECT_EQ(KindOfDroppedFile(midi.c_str()), DroppedFileKind::MidiFile);
    EXPECT_EQ(KindOfDroppedFile(score.c_str()), DroppedFileKind::Score);
    // A file that cannot be opened falls to Score too, the kind left when neither test matches.
    EXPECT_EQ(KindOfDroppedFile("no-such-file"), DroppedFileKind::Score);
    for (const std::string& path : {sound, midi, score})
        std::remove(path.c_str());
}

// The page hands over a name and the first bytes only.
TEST(DroppedFile, KindByNameAndFirstBytes)
{
    const struct {
        const char* name;
        std::string head;
        DroppedFileKind kind;
    } cases[] = {
        {"bright.json", "{\"do", DroppedFileKind::Sound},
        {"BRIGHT.JSON", "MThd", DroppedFileKind::Sound},
        {"song.mid", "MThd", DroppedFileKind::MidiFile},
        {"song", "MThd", DroppedFileKind::MidiFile},
        {"song.mid", "MTh", DroppedFileKind::Score},
        {"song.mid", "mthd", DroppedFileKind::Score},
        {"json", "cdef", DroppedFileKind::Score},
        {"scale.json.txt", "cdef", DroppedFileKind::Score},
        {"empty.txt", "", DroppedFileKind::Score},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfDroppedBytes(c.name, reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()), c.kind)
            << c.name << " " << c.head;
    }
}

TEST(DroppedFile, AScoreAsTheBoxTakesIt)
{
    // The limit is 32767 characters, counted after each lone \n has become \r\n: 32766 letters
    // plus \r\n would make 32768, so the text stops at 32766 and the d is dropped too. A zero byte
    // ends the text without counting as a cut.
    struct Case {
        std::string bytes;
        std::string text;
        bool cut;
    };
    const Case cases[] = {
        {"cde\nfga\r\nb", "cde\r\nfga\r\nb", false},
        {std::string(32767, 'c'), std::string(32767, 'c'), false},
        {std::string(32768, 'c'), std::string(32767, 'c'), true},
        // A line end that would not fit whole is left out whole.
        {std::string(32766, 'c') + "\nd", std::string(32766, 'c'), true},
        {std::string("cd\0ef", 5), "cd", false},
    };
    for (const Case& c : cases) {
        const std::string path = Write("score.txt", c.bytes);
        std::string text;
        bool cut = false;
        std::string message;
        ASSERT_TRUE(ReadScoreForBox(path.c_str(), &text, &cut, &message)) << message;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(cut, c.cut);
        std::remove(path.c_str());
    }
    // A failed read must leave the caller's text as it was, which this preset value shows.
    std::string text = "kept";
    bool cut = false;
    std::string message;
    EXPECT_FALSE(ReadScoreForBox("no-such-score.txt", &text, &cut, &message));
    // rfind from position 0 finds only a prefix, so the reason after the colon is left open.
    EXPECT_EQ(message.rfind("no-such-score.txt: cannot open: ", 0), 0u);
    EXPECT_EQ(text, "kept");
}

TEST(DroppedFile, AMidiFileAsItsConvertedScore)
{
    // One A at 440 Hz for a quarter note; dorvane-render --to-score prints "<a" for it.
    const std::string midi = Write("tune.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0"
                                                           "MTrk\0\0\0\x0D\0\x90\x45\x64\x83\x60\x80\x45\0\0\xFF\x2F\0",
                                                           35));
    std::string text;
    // Preset to true so that the check below proves a successful conversion clears it.
    bool cut = true;
    std::string message;
    ASSERT_TRUE(ConvertMidiForBox(midi.c_str(), &text, &cut, &message)) << message;
    EXPECT_EQ(text, "<a");
    EXPECT_FALSE(cut);

    // The header announces one track, but the file ends right after its 14 bytes.
    const std::string broken = Write("broken.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14));
    text = "kept";
    EXPECT_FALSE(ConvertMidiForBox(broken.c_str(), &text, &cut, &message));
    EXPECT_EQ(message.rfind(broken + ": byte ", 0), 0u) << message;
    EXPECT_EQ(text, "kept");

    // The note, then bytes after the last chunk up to the largest file read, and one more.
    std::string bytes(35, '\0');
    std::FILE* file = std::fopen(midi.c_str(), "rb");
    ASSERT_EQ(std::fread(&bytes[0], 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    // 16 * 1048576 is 16777216 bytes, exactly the limit, and still converts to the same score; one
    // byte more is refused.
    bytes.resize(16 * 1048576, '\0');
    Write("tune.mid", bytes);
    ASSERT_TRUE(ConvertMidiForBox(midi.c_str(), &text, &cut, &message)) << message;
    EXPECT_EQ(text, "<a");
    Write("tune.mid", bytes + '\0');
    text = "kept";
    EXPECT_FALSE(ConvertMidiForBox(midi.c_str(), &text, &cut, &message));
    EXPECT_EQ(message, midi + ": larger than 16 MiB (16777216 bytes), the most a MIDI file may hold");
    EXPECT_EQ(text, "kept");
    std::remove(midi.c_str());
    std::remove(broken.c_str());
}

}  // namespace
