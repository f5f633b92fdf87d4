// The MIDI log's lines: what is read from good ones, and where and why bad ones are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/midi_log.h"

namespace {

// Two tables drive the MIDI log reader: one pairs texts with the messages they must yield, the
// other pairs texts with the exact line, column and wording of the refusal. Both go to
// ParseMidiLog with an explicit length, a fresh message vector and a zeroed error. Lines and
// columns count from 1. Refusals are compared word for word, so a wording changed in the reader
// has to be changed here too.
struct Good {
    const char* text;
    std::vector<MidiLogMessage> messages;
};

// Compared field by field, not by memcmp over whole structs, whose padding could differ between
// equal messages. The sizes are checked first because the loop indexes b by a's length.
bool Same(const std::vector<MidiLogMessage>& a, const std::vector<MidiLogMessage>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].step != b[i].step || a[i].frame != b[i].frame || std::memcmp(a[i].bytes, b[i].bytes, 3) != 0)
            return false;
    }
    return true;
}

TEST(MidiLog, GoodLogsAreReadInOrder)
{
    // The last step is 28799 because 600 s at 48 steps a second make 28800 steps, counted from 0.
    // FF FF FF shows that the reader does not judge the bytes as MIDI. CR LF, a lone CR and a lone
    // LF end a line, hexadecimal digits may be in either case, and 007 is step 7.
    const Good cases[] = {
        {"", {}},
        {"0 90 45 7F\n", {{0, {0x90, 0x45, 0x7F}}}},
        {"0 90 45 7f", {{0, {0x90, 0x45, 0x7F}}}},
        {"  12\t\tb0 40 7F  \r\n12 80 45 00\r96 e0 00 40\n", {{12, {0xB0, 0x40, 0x7F}}, {12, {0x80, 0x45, 0x00}},
                                                               {96, {0xE0, 0x00, 0x40}}}},
        {"# a note\n\n   \n0 90 3C 40 # C\n  # end\n", {{0, {0x90, 0x3C, 0x40}}}},
        {"28799 FF FF FF\n", {{28799, {0xFF, 0xFF, 0xFF}}}},
        {"007 c0 03 00", {{7, {0xC0, 0x03, 0x00}}}},
        // At a frame of the step: STEP+FRAME, frame 0 the same as none.
        {"3+1000 90 45 7F\n3+1000 91 40 7F\n3+3999 80 45 00\n4 90 45 7F\n4+0 80 45 00\n28799+3999 FF FF FF",
         {{3, {0x90, 0x45, 0x7F}, 1000}, {3, {0x91, 0x40, 0x7F}, 1000}, {3, {0x80, 0x45, 0x00}, 3999},
          {4, {0x90, 0x45, 0x7F}, 0}, {4, {0x80, 0x45, 0x00}, 0}, {28799, {0xFF, 0xFF, 0xFF}, 3999}}},
        {"2+0017\tb0 40 7F # pedal\n2+17 b0 40 00\n", {{2, {0xB0, 0x40, 0x7F}, 17}, {2, {0xB0, 0x40, 0x00}, 17}}},
        {"5+10 90 45 7F\n6 80 45 00", {{5, {0x90, 0x45, 0x7F}, 10}, {6, {0x80, 0x45, 0x00}, 0}}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<MidiLogMessage> messages;
        MidiLogError error = {};
        // The message is streamed only when the parse has failed.
        ASSERT_TRUE(ParseMidiLog(c.text, std::strlen(c.text), &messages, &error)) << error.message;
        EXPECT_TRUE(Same(messages, c.messages));
    }
}

// The text is a std::string, not a char pointer, because one case holds a NUL byte that would cut
// a C string short.
struct Bad {
    std::string text;
    long line;
    long column;
    const char* message;
};

TEST(MidiLog, BadLinesAreReportedWhereTheyGoWrong)
{
    const char* const step = "expected a step number, 0 to 28799";
    const char* const tooLate = "step number past the last step of the timeline's 600 s, 28799";
    const char* const backwards = "step number less than the step of the line before";
    const char* const blank = "expected a blank, then a byte as two hexadecimal digits";
    const char* const byte = "expected a byte as two hexadecimal digits";
    const char* const end = "expected the end of the line after the three bytes";
    const char* const frame = "expected a frame number after '+', 0 to 3999";
    const char* const frameTooLate = "frame number past the last frame of the step, 3999";
    const char* const frameBackwards = "frame number less than the frame of the line before, in the same step";
    const char* const plainAfterFrame =
        "frame 0 (a step without '+') less than the frame of the line before, in the same step";
    // The column is where the wrong number or byte starts, or where something else was expected:
    // 3+4000 fails at column 3, just after the '+', and "0 90 45" at column 8, one past its seven
    // characters. The step is judged before the frame, so 2+3999 after 3+10 is refused at column
    // 1. Twenty nines do not fit in 64 bits and must still count as too late, not wrap round. The
    // length 20 is 11 bytes of first line and 9 of second, NUL included.
    const Bad cases[] = {
        {"3+ 90 45 7F", 1, 3, frame},
        {"3+x 90 45 7F", 1, 3, frame},
        {"3+-1 90 45 7F", 1, 3, frame},
        {"3+", 1, 3, frame},
        {"3+4000 90 45 7F", 1, 3, frameTooLate},
        {"3+99999999999999999999 90 45 7F", 1, 3, frameTooLate},
        {"3+10 90 45 7F\n3+9 80 45 00", 2, 3, frameBackwards},
        {"3+10 90 45 7F\n3 80 45 00", 2, 1, plainAfterFrame},
        {"3+10 90 45 7F\n2+3999 80 45 00", 2, 1, backwards},
        {"3+1+2 90 45 7F", 1, 4, blank},
        {"3 +1 90 45 7F", 1, 3, byte},
        {"x 90 45 7F", 1, 1, step},
        {"-1 90 45 7F", 1, 1, step},
        {"0 90 45 7F\n  +3 90 45 7F", 2, 3, step},
        {"28800 90 45 7F", 1, 1, tooLate},
        {"0 90 45 7F\n172800 80 45 00", 2, 1, tooLate},
        {"99999999999999999999 90 45 7F", 1, 1, tooLate},
        {"5 90 45 7F\r\n\r\n 4 80 45 00", 3, 2, backwards},
        {"0", 1, 2, blank},
        {"0x90 45 7F", 1, 2, blank},
        {"0 9045 7F", 1, 5, blank},
        {"0 90 45", 1, 8, blank},
        {"0 9 45 7F", 1, 3, byte},
        {"0 G0 45 7F", 1, 3, byte},
        {"0 90 45 7", 1, 9, byte},
        {"0 90 45 7F 00", 1, 12, end},
        {"0 90 45 7F0", 1, 11, end},
        {"0 90 45 7F#", 1, 11, end},
        {std::string("0 90 45 7F\n1 90 \0 00", 20), 2, 6, byte},
        {"0 90 45 7F\r1\t80\t45\t00\r2 80 45 00 x", 3, 12, end},
        // Saved as "UTF-8 with BOM": the mark is named, not taken for a bad step number.
        {"\xEF\xBB\xBF" "0 90 45 7F\n", 1, 1,
         "character U+FEFF ZERO WIDTH NO-BREAK SPACE not allowed in a MIDI log: save the log without a byte order "
         "mark"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<MidiLogMessage> messages;
        MidiLogError error = {};
        ASSERT_FALSE(ParseMidiLog(c.text.data(), c.text.size(), &messages, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_STREQ(error.message, c.message);
    }
}

}  // namespace
