// The score notation: text in, timeline cells, markers and length (or the refusal and where) out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "score/parser.h"

namespace {

// One non-zero cell of ScoreGrid. A positive value is the note number at the step where the note
// starts; the same number negated marks the last step it holds.
struct Cell {
    int step;
    int track;
    int32_t value;
};

struct Mark {
    int step;
    int32_t value;
};

// A valid score and everything it lays out; every cell not listed must be 0.
struct Layout {
    std::string text;
    std::vector<Cell> cells;
    std::vector<Mark> marks;
    // In steps of 1/48 s, and 1 even for an empty text. A marker after the last note adds the step
    // it stands on: "cr#3" fills steps 0 to 47 and has length 49.
    int32_t length;
};

// Note n on a track from step `start` for `steps` steps: start cell, then the release cell.
std::vector<Cell> NoteCells(int track, int start, int steps, int32_t n)
{
    // Start and release fall into the same cell here and the release is what stays, so "l96c"
    // leaves just -60 at step 0.
    if (steps == 1)
        return {{start, track, -n}};
    return {{start, track, n}, {start + steps - 1, track, -n}};
}

std::vector<Cell> Join(std::initializer_list<std::vector<Cell>> parts)
{
    std::vector<Cell> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Walks the whole timeline, so a stray cell anywhere shows up in the comparison. The grid is
// global, so this has to be called before the next parse.
std::vector<Cell> GridCells()
{
    std::vector<Cell> cells;
    for (int s = 0; s < ScoreSteps; ++s)
        for (int t = 0; t < ScoreTracks; ++t)
            if (ScoreGrid[s][t] != 0)
                cells.push_back({s, t, ScoreGrid[s][t]});
    return cells;
}

std::vector<Mark> GridMarks()
{
    std::vector<Mark> marks;
    for (int s = 0; s < ScoreSteps; ++s)
        if (MarkerTable[s] != 0)
            marks.push_back({s, MarkerTable[s]});
    return marks;
}

// The expected lists run note by note and GridCells runs step by step, so both go into sets, where
// order does not matter. The tuples supply the ordering that std::set needs and Cell does not
// define.
std::set<std::tuple<int, int, int32_t>> AsSet(const std::vector<Cell>& cells)
{
    std::set<std::tuple<int, int, int32_t>> set;
    for (const Cell& c : cells)
        set.insert({c.step, c.track, c.value});
    return set;
}

std::set<std::tuple<int, int32_t>> AsSet(const std::vector<Mark>& marks)
{
    std::set<std::tuple<int, int32_t>> set;
    for (const Mark& m : marks)
        set.insert({m.step, m.value});
    return set;
}

std::vector<Layout> ValidScores()
{
    std::vector<Cell> scale;
    const int32_t scaleNotes[] = {60, 62, 64, 65, 67, 69, 71};
    for (int i = 0; i < 7; ++i) {
        auto note = NoteCells(0, 24 * i, 24, scaleNotes[i]);
        scale.insert(scale.end(), note.begin(), note.end());
    }
    // A whole note at tempo 120 lasts 2 s, 96 steps, so 300 of them fill the 28800 steps exactly.
    // One note more is among the refusals.
    std::vector<Cell> wholeNotes;
    for (int i = 0; i < 300; ++i) {
        auto note = NoteCells(0, 96 * i, 96, 60);
        wholeNotes.insert(wholeNotes.end(), note.begin(), note.end());
    }
    std::vector<Cell> fullChord;
    std::string sixteen;
    for (int t = 0; t < 16; ++t) {
        auto note = NoteCells(t, 0, 24, 60 + t);
        fullChord.insert(fullChord.end(), note.begin(), note.end());
    }
    // An octave change inside a chord holds for the members after it: ">c" is 72 and the "c+"
    // behind it 73, so member t is note 60 + t, up to 75. The members go to tracks 0 to 15 in the
    // order written.
    const char* chromatic[] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b", ">c", "c+", "d", "d+"};
    for (const char* n : chromatic)
        sixteen += n;

    // A length is 11520 / (tempo * length) steps, cut down: "t100c" is 28.8 and lasts 28, "c10" is
    // 9.6 and lasts 9. Dots add halves, so "c4.." is 24 + 12 + 6 = 42. A line break is passed over
    // even inside a number, which makes a 1 and a 2 on the next line a twelfth of 8 steps. In a
    // chord a rest takes up a track, so "[cre]" leaves track 1 empty. The last case reaches
    // 178956970 * 12 + 7 = 2147483647, the largest int32_t.
    return {
        {"t120l4o5c", NoteCells(0, 0, 24, 60), {}, 24},
        {"c", NoteCells(0, 0, 24, 60), {}, 24},
        {"c\r\n8", NoteCells(0, 0, 12, 60), {}, 12},
        {"", {}, {}, 1},
        {"\r\n", {}, {}, 1},
        {"cdefgab", scale, {}, 168},
        {"c4.c4..c8", Join({NoteCells(0, 0, 36, 60), NoteCells(0, 36, 42, 60), NoteCells(0, 78, 12, 60)}), {}, 90},
        {"c4.rc", Join({NoteCells(0, 0, 36, 60), NoteCells(0, 60, 24, 60)}), {}, 84},  // the rest has no dot
        {"t100c", NoteCells(0, 0, 28, 60), {}, 28},
        {"t150c", NoteCells(0, 0, 19, 60), {}, 19},
        {"t40l1c", NoteCells(0, 0, 288, 60), {}, 288},
        {"c10", NoteCells(0, 0, 9, 60), {}, 9},
        {"c1.", NoteCells(0, 0, 144, 60), {}, 144},
        {"c16.", NoteCells(0, 0, 9, 60), {}, 9},
        {"c32.", NoteCells(0, 0, 4, 60), {}, 4},
        {"c+4", NoteCells(0, 0, 24, 61), {}, 24},
        {"c4+", NoteCells(0, 0, 24, 61), {}, 24},
        {"c+", NoteCells(0, 0, 24, 61), {}, 24},
        {"c--4.", NoteCells(0, 0, 36, 58), {}, 36},
        {"c1\n2", NoteCells(0, 0, 8, 60), {}, 8},
        {"r+", NoteCells(0, 0, 24, 1), {}, 24},
        {"r", {}, {}, 24},
        {"o4c<c>c", Join({NoteCells(0, 0, 24, 48), NoteCells(0, 24, 24, 36), NoteCells(0, 48, 24, 48)}), {}, 72},
        {"o9b", NoteCells(0, 0, 24, 119), {}, 24},
        {"o4a", NoteCells(0, 0, 24, 57), {}, 24},
        {"[ceg]c", Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 24, 64), NoteCells(2, 0, 24, 67), NoteCells(0, 24, 24, 60)}),
         {}, 48},
        {"[c2{de}g2]",
         Join({NoteCells(0, 0, 48, 60), NoteCells(1, 0, 24, 62), NoteCells(1, 24, 24, 64), NoteCells(2, 0, 48, 67)}), {}, 48},
        {"[{de}c2]", Join({NoteCells(0, 0, 24, 62), NoteCells(0, 24, 24, 64), NoteCells(1, 0, 48, 60)}), {}, 48},
        {"[cre]", Join({NoteCells(0, 0, 24, 60), NoteCells(2, 0, 24, 64)}), {}, 24},
        {"[ce", Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 24, 64)}), {}, 24},
        {"[c{c2", Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 48, 60)}), {}, 48},
        {"o4[c<e]c", Join({NoteCells(0, 0, 24, 48), NoteCells(1, 0, 24, 40), NoteCells(0, 24, 24, 36)}), {}, 48},
        {"[c]l8[d#9e]", Join({NoteCells(0, 0, 24, 60), NoteCells(0, 24, 12, 62), NoteCells(1, 24, 12, 64)}), {{24, 9}}, 36},
        {"[" + sixteen + "]", fullChord, {}, 24},
        {"c10", NoteCells(0, 0, 9, 60), {}, 9},
        {"#5c#7d", Join({NoteCells(0, 0, 24, 60), NoteCells(0, 24, 24, 62)}), {{0, 5}, {24, 7}}, 48},
        {"#c", NoteCells(0, 0, 24, 60), {}, 24},
        {"#5", {}, {{0, 5}}, 1},
        {"cr#3", NoteCells(0, 0, 24, 60), {{48, 3}}, 49},
        {"#2147483647", {}, {{0, 2147483647}}, 1},
        {"l96c", NoteCells(0, 0, 1, 60), {}, 1},
        {"l1" + Repeat("c", 300), wholeNotes, {}, 28800},
        {"t2147483647", {}, {}, 1},
        {"o178956970c+++++++", NoteCells(0, 0, 24, 2147483647), {}, 24},
    };
}

TEST(ParseScore, LaysOutValidScores)
{
    for (const Layout& expected : ValidScores()) {
        SCOPED_TRACE("score \"" + expected.text + "\"");
        ScoreError error = {-1, nullptr};
        ASSERT_TRUE(ParseScoreString(expected.text.c_str(), &error)) << error.message << " at " << error.index;
        EXPECT_EQ(AsSet(GridCells()), AsSet(expected.cells));
        EXPECT_EQ(AsSet(GridMarks()), AsSet(expected.marks));
        EXPECT_EQ(scoreLength, expected.length);
    }
}

// A refused score: where the offending command or member begins, and what stays laid out.
struct Refusal {
    std::string text;
    // A byte index into the text. A number of 0 is reported at its digit, as 1 in "c0"; a number
    // that is too large is reported at its command, as 0 in "c2147483648".
    int32_t index;
    // What was laid out before the refusal is not taken back. Even a chord member of the wrong
    // length stays: "[c4e8]" leaves the e with its 12 steps on track 1.
    std::vector<Cell> cells;
};

std::vector<Refusal> InvalidScores()
{
    std::string sixteen = Repeat("c", 16);
    std::vector<Cell> sixteenCells;
    for (int t = 0; t < 16; ++t) {
        auto note = NoteCells(t, 0, 24, 60);
        sixteenCells.insert(sixteenCells.end(), note.begin(), note.end());
    }
    std::vector<Cell> wholeNotes;
    for (int i = 0; i < 300; ++i) {
        auto note = NoteCells(0, 96 * i, 96, 60);
        wholeNotes.insert(wholeNotes.end(), note.begin(), note.end());
    }
    // 46341 * 46341 is 2147488281 and leaves the 32-bit range; 46340 * 46340 is 2147395600 and
    // fits, but gives far less than one step and is refused for that. "t240l64c" gives 11520 /
    // 15360 = 0.75 of a step. In the timeline cases 300 whole notes fit, so the command after them
    // stands at 2 + 300 = 302.
    return {
        {"t120 l4 o5 c", 4, {}},
        {"C", 0, {}},
        {"c\tc", 1, {}},
        {"c\x80", 1, {}},
        {"cd e", 2, NoteCells(0, 0, 24, 60)},
        {"[c{de}g]", 2, Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 24, 62), NoteCells(1, 24, 24, 64)})},
        {"[c4e8]", 3, Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 12, 64)})},
        {"[cl8e]", 4, Join({NoteCells(0, 0, 24, 60), NoteCells(1, 0, 12, 64)})},
        {"c]", 1, {}},
        {"{c}", 0, {}},
        {"[[c]]", 1, {}},
        {"[c{d{e}}]", 4, NoteCells(0, 0, 24, 60)},
        {"[c{d]", 4, NoteCells(0, 0, 24, 60)},
        {"c}", 1, {}},
        {"c0", 1, {}},
        {"c01", 1, {}},
        {"t0", 1, {}},
        {"t", 0, {}},
        {"l", 0, {}},
        {"o", 0, {}},
        {"lc", 0, {}},
        {"+", 0, {}},
        {"l4+", 2, {}},
        {"1", 0, {}},
        {"c<1", 2, NoteCells(0, 0, 24, 60)},
        {"[1", 1, {}},
        {"l1" + Repeat("c", 301), 302, wholeNotes},
        {"l1" + Repeat("c", 300) + "#1", 302, wholeNotes},
        {"l1" + Repeat("c", 300) + "#", 302, wholeNotes},
        {"l2" + Repeat("c", 600) + "[cc]", 603, {}},  // a chord member past the end
        // More than 16 members: a note, a rest or a run as the seventeenth.
        {"[" + sixteen + "c]", 17, sixteenCells},
        {"[" + sixteen + "r]", 17, sixteenCells},
        {"[" + sixteen + "{c}]", 17, sixteenCells},
        {"[" + sixteen + "c", 17, sixteenCells},
        // Shorter than one step.
        {"t240l64c", 7, {}},
        {"t240l64r", 7, {}},
        {"ct240c64", 5, NoteCells(0, 0, 24, 60)},
        {"[c{t240c64}]", 7, NoteCells(0, 0, 24, 60)},
        // Out of the 32-bit range: numbers, tempo x length, note numbers, the octave.
        {"c2147483648", 0, {}},
        {"t99999999999c", 0, {}},
        {"#2147483648", 0, {}},
        {"c2147483647", 0, {}},
        {"t2147483647c", 11, {}},
        {"t46341l46341c", 12, {}},
        {"t46340l46340c", 12, {}},
        {"o178956971c", 10, {}},
        {"o178956970b", 10, {}},
        {"o178956970c++++++++", 10, {}},
        {"o2147483647>", 11, {}},
    };
}

TEST(ParseScore, RefusesInvalidScoresAtTheOffendingCommand)
{
    for (const Refusal& expected : InvalidScores()) {
        SCOPED_TRACE("score \"" + (expected.text.size() < 60 ? expected.text : expected.text.substr(0, 60) + "...") + "\"");
        ScoreError error = {-1, nullptr};
        EXPECT_FALSE(ParseScoreString(expected.text.c_str(), &error));
        EXPECT_EQ(error.index, expected.index);
        ASSERT_NE(error.message, nullptr);
        EXPECT_GT(std::string(error.message).size(), 0u);
        // An empty list means two things. For a text refused early it says that nothing may be
        // laid out, and that is checked; for one refused at index 200 or later, as after the 600
        // half notes, it says that the cells are not listed, and the comparison is left out.
        if (!expected.cells.empty() || expected.index < 200) {
            EXPECT_EQ(AsSet(GridCells()), AsSet(expected.cells));
        }
        // Holds for each case because no marker in the table is accepted before the refusal: the
        // ones past the end of the timeline and the one with too large a number are themselves the
        // refused commands.
        EXPECT_TRUE(GridMarks().empty());
    }
}

TEST(ParseScore, RefusalSaysWhatToChange)
{
    const std::string rule = "notes and commands are lower-case letters written without spaces";
    // Bytes from 0x80 on are named as a code point only when they form a complete UTF-8 sequence;
    // a cut, overlong or surrogate sequence is named by its first byte, as 0xE3, 0xC0 and 0xED.
    // The literal with U+3000 is written in two pieces because a hex escape takes in every hex
    // digit that follows, and the "d" would become part of it. An upper-case letter gets the "as
    // in" hint only if its lower-case form is a command: C and L do, X does not.
    const struct {
        std::string text;
        int32_t index;
        std::string message;
    } cases[] = {
        {"t120 l4", 4, "character \" \" (a space) not allowed in a score: " + rule},
        {"c\tc", 1, "character 0x09 (a tab) not allowed in a score: " + rule},
        {"o4C", 2, "character \"C\" (an upper-case letter) not allowed in a score: " + rule + ", as in \"c\""},
        {"L8c", 0, "character \"L\" (an upper-case letter) not allowed in a score: " + rule + ", as in \"l\""},
        {"cX", 1, "character \"X\" (an upper-case letter) not allowed in a score: " + rule},
        {"c%", 1, "character \"%\" not allowed in a score"},
        {"c\"", 1, "character '\"' not allowed in a score"},
        {"c\x80", 1, "character 0x80 not allowed in a score"},
        {"c\xe3\x81\x82", 1, "character U+3042 not allowed in a score"},
        {"c\xe3\x80\x80" "d", 1, "character U+3000 IDEOGRAPHIC SPACE not allowed in a score: leave it out"},
        {"\xef\xbd\x83", 0, "character U+FF43 FULLWIDTH LATIN SMALL LETTER C not allowed in a score: write \"c\""},
        {"c\xef\xbc\x98", 1, "character U+FF18 FULLWIDTH DIGIT EIGHT not allowed in a score: write \"8\""},
        {"c\xe2\x99\xaf", 1, "character U+266F MUSIC SHARP SIGN not allowed in a score: a sharp is \"+\", as in \"c+\""},
        {"c\xe3\x80", 1, "character 0xE3 not allowed in a score"},
        {"c\xc0\x80", 1, "character 0xC0 not allowed in a score"},
        {"c\xed\xa0\x80", 1, "character 0xED not allowed in a score"},
        {"l0c", 1, "a length of 0 is not allowed: lengths are 1 (a whole note), 2, 4, 8 and so on"},
        {"c0", 1, "a length of 0 is not allowed: lengths are 1 (a whole note), 2, 4, 8 and so on"},
        {"t0c", 1, "a tempo of 0 is not allowed: the tempo is quarter notes per minute, as in \"t120\""},
        {"o0c", 1, "an octave of 0 is not allowed: octaves are numbered from 1, as in \"o4\""},
        {"#0c", 1, "a marker of 0 is not allowed: markers are numbered from 1, as in \"#1\""},
        {"c99999999", 0, "length 99999999 at t120 is shorter than one step of 1/48 s: at t120 a length is at most 96"},
        {"t240l64c", 7, "length 64 at t240 is shorter than one step of 1/48 s: at t240 a length is at most 48"},
        {"t99999c", 6, "tempo 99999 too fast: at t11520 a whole note lasts one step of 1/48 s"},
        {"c2147483648", 0, "length out of range: a number is at most 2147483647"},
        {"t2147483648", 0, "tempo out of range: a number is at most 2147483647"},
        {"l1" + std::string(301, 'c'), 302, "note ends after the end of the timeline, which holds 600 s"},
        {"c\x7f", 1, "character 0x7F not allowed in a score"},
        // Equal as written, unequal once cut to whole steps: at t76 a quarter is 37 steps and an
        // eighth 18; at t80 a quarter is 36 and an eighth 18, and t72 is as near but slower.
        {"t76[c4{c8c8}]", 6,
         "chord member of 36 steps after one of 37 steps at t76: lengths are whole steps of 1/48 s, cut down "
         "where they do not come out even; at t80 every length in this chord is a whole number of steps"},
        {"t76[{c8c8}c4]", 10,
         "chord member of 37 steps after one of 36 steps at t76: lengths are whole steps of 1/48 s, cut down "
         "where they do not come out even; at t80 every length in this chord is a whole number of steps"},
        // Triplet eighths against a quarter at t100: 9 + 9 + 9 against 28; at t96, 10 each and 30.
        {"t100[c4{c12c12c12}]", 7,
         "chord member of 27 steps after one of 28 steps at t100: lengths are whole steps of 1/48 s, cut down "
         "where they do not come out even; at t96 every length in this chord is a whole number of steps"},
        // A dotted quarter against three eighths at t70: 41 + 20 = 61 against 3 x 20 = 60; at t72,
        // 40 + 20 and 20 each.
        {"t70[c4.{c8c8c8}]", 7,
         "chord member of 60 steps after one of 61 steps at t70: lengths are whole steps of 1/48 s, cut down "
         "where they do not come out even; at t72 every length in this chord is a whole number of steps"},
        // Sevenths of a whole note are whole steps at no tempo: 11520 = 2^8 x 3^2 x 5. At t105 a
        // seventh is 15 steps (15.67), a fourteenth 7 (7.84).
        {"t105[{c14c14}c7]", 13,
         "chord member of 15 steps after one of 14 steps at t105: lengths are whole steps of 1/48 s, cut down "
         "where they do not come out even, and at no tempo is every length in this chord a whole number of "
         "steps"},
        // Unequal as written (3/7 and 10/21 of a whole note): no tempo to suggest.
        {"t100[{c7c7c7}{c3c7}]", 13,
         "chord member of 54 steps after one of 48 steps at t100: the members of a chord are equally long"},
        {"[c4e8]", 3,
         "chord member of 12 steps after one of 24 steps at t120: the members of a chord are equally long"},
        {"t76[c4e8]", 6,
         "chord member of 18 steps after one of 37 steps at t76: the members of a chord are equally long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScoreError error = {-1, nullptr};
        EXPECT_FALSE(ParseScoreString(c.text.c_str(), &error));
        EXPECT_EQ(error.index, c.index);
        ASSERT_NE(error.message, nullptr);
        EXPECT_EQ(std::string(error.message), c.message);
    }
    char message[160];
    // Called directly, since a byte of 0 cannot get here through ParseScoreString, where it ends
    // the text.
    DescribeDisallowedCharacter(0, message, sizeof message);
    EXPECT_EQ(std::string(message), "character 0x00 not allowed in a score");
}

TEST(ParseScore, SharpWrittenAsMarkerIsWarnedAboutAndPlaysAsWritten)
{
    const std::string sharp =
        "\"#\" after a note starts a marker, it does not raise the note: a sharp is written \"+\", as in \"c+\"";
    const struct {
        const char* text;
        // Indexes of the "#" characters that are warned about. A note counts with its accidentals,
        // length and dots; a rest, a line break or another command before the "#" ends that, so
        // "r8#3c" and "c>#1d" give no warning.
        std::vector<int32_t> warned;
    } cases[] = {
        {"o4c#4d", {3}},
        {"c#", {1}},
        {"c+#1d", {2}},
        {"c-4#1", {3}},
        {"c8.#2d", {3}},
        {"c#1d#2e", {1, 4}},
        {"#5c", {}},
        {"r#3c", {}},
        {"r8#3c", {}},
        {"c\n#3d", {}},
        {"c\r\n#3d", {}},
        {"t90#1c", {}},
        {"o4#1c", {}},
        {"c>#1d", {}},
        {"[ce#1g]", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScoreWarnings warnings;
        // A count that no parse gives, so the cases without a warning prove that the parser sets
        // it to 0 itself.
        warnings.count = -1;
        ASSERT_TRUE(ParseScoreString(c.text, nullptr, &warnings));
        ASSERT_EQ(warnings.count, static_cast<int32_t>(c.warned.size()));
        for (size_t i = 0; i < c.warned.size(); ++i) {
            EXPECT_EQ(warnings.list[i].index, c.warned[i]);
            EXPECT_EQ(std::string(warnings.list[i].message), sharp);
        }
    }
    // As written: "o4c#4d" is a plain c, and marker 4 at the d.
    ScoreWarnings warnings;
    ASSERT_TRUE(ParseScoreString("o4c#4d", nullptr, &warnings));
    // The "#" leaves the c at 48, where a sharp would make it 49, and the 4 goes to the marker, so
    // the note keeps the default length of 24 steps.
    EXPECT_EQ(AsSet(GridCells()), AsSet(Join({NoteCells(0, 0, 24, 48), NoteCells(0, 24, 24, 50)})));
    EXPECT_EQ(MarkerTable[24], 4);
    // A refused score keeps the warnings before the refusal; beyond the list only the count grows.
    ScoreError error = {-1, nullptr};
    // The space at index 6 refuses the score, so the "#" behind the e is never reached.
    EXPECT_FALSE(ParseScoreString("c#1d#2 e#3", &error, &warnings));
    EXPECT_EQ(warnings.count, 2);
    ASSERT_TRUE(ParseScoreString(("l16" + Repeat("c#1", 40)).c_str(), &error, &warnings));
    EXPECT_EQ(warnings.count, 40);
    // The list keeps the first warnings and does not overwrite them: entry k, from 0, is the "#"
    // of repetition k, which stands at 3 for "l16", plus 3 * k, plus 1 for the c. A reader has to
    // stop at MaxScoreWarnings as well as at count.
    EXPECT_EQ(warnings.list[MaxScoreWarnings - 1].index, 3 + 3 * (MaxScoreWarnings - 1) + 1);
}

TEST(ParseScore, WarnsAboutValidScoresThatAreLikelyNotWhatWasMeant)
{
    const std::string range = "is outside the drawn keyboards' notes 9 to 96: it plays, but is probably not what "
                              "was meant (the default octave, \"o5\", starts at note 60)";
    // The limits themselves are inside: "o1<a" is note 9 and "o8c" note 96. In "o1<a-a" only the
    // first note, 8, is outside. "o8c+cd" has two outside, 97 and 98, and the first is the one
    // named. A missing bracket is reported at the innermost one still open, the "{" at 3 in
    // "[c2{de".
    const struct {
        const char* text;
        int32_t index;  // -1: no warning
        std::string message;
    } cases[] = {
        {"[ce", 0, "chord still open at the end of the score: its \"]\" is missing"},
        {"c[eg", 1, "chord still open at the end of the score: its \"]\" is missing"},
        {"[c2{de", 3, "run still open at the end of the score: its \"}\" and the chord's \"]\" are missing"},
        {"", 0, "empty score: it holds no note or rest, so nothing plays"},
        {"t90o4\n#1", 0, "empty score: it holds no note or rest, so nothing plays"},
        {"o9c", 2, "note 108 (octave 9) " + range},
        {"o1<g", 3, "note 7 (octave 0) " + range},
        {"o1<a-a", 3, "note 8 (octave 0) " + range},
        {"o8c+cd", 2, "note 97 (octave 8) " + range},
        {"[ceg]", -1, ""},
        {"o1<a", -1, ""},
        {"o8c", -1, ""},
        {"r", -1, ""},
        {"o1r", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScoreWarnings warnings;
        ASSERT_TRUE(ParseScoreString(c.text, nullptr, &warnings));
        if (c.index < 0) {
            EXPECT_EQ(warnings.count, 0);
            continue;
        }
        ASSERT_EQ(warnings.count, 1);  // a note outside the keyboards is warned about once
        EXPECT_EQ(warnings.list[0].index, c.index);
        EXPECT_EQ(std::string(warnings.list[0].message), c.message);
    }
}

TEST(ParseScore, RefusalKeepsTheLengthOfTheLastValidScore)
{
    ASSERT_TRUE(ParseScoreString("cccc", nullptr));
    EXPECT_EQ(scoreLength, 96);
    EXPECT_FALSE(ParseScoreString("c c", nullptr));
    // The refused text has replaced the cells, but the length changes only with a score that is
    // accepted, so it is still the 4 * 24 steps of "cccc".
    EXPECT_EQ(scoreLength, 96);
}

TEST(ParseScore, EveryParseClearsTheTimelineAndStartsFromTheDefaults)
{
    // Changes tempo, octave and length and sets a marker. Octave 3 left over would make the next
    // score's c 36 instead of 60, and marker 4 would still stand at step 0.
    ASSERT_TRUE(ParseScoreString("t60o3l8#4c", nullptr));
    ASSERT_TRUE(ParseScoreString("c", nullptr));
    EXPECT_EQ(AsSet(GridCells()), AsSet(NoteCells(0, 0, 24, 60)));
    EXPECT_TRUE(GridMarks().empty());
}

TEST(ParseScore, TextIsCutAt32767Characters)
{
    // Line breaks are accepted and lay out nothing, so only the upper-case "C" can refuse the
    // text. At index 32767 it is not read; after the pop_back it stands at 32766, the last
    // character that is.
    std::string text(32767, '\n');
    EXPECT_TRUE(ParseScoreString((text + "C").c_str(), nullptr));  // the "C" is cut off
    text.pop_back();
    ScoreError error = {-1, nullptr};
    EXPECT_FALSE(ParseScoreString((text + "C").c_str(), &error));
    EXPECT_EQ(error.index, 32766);
}

TEST(ParseScore, ReadsScoreTextUpToItsEnd)
{
    std::snprintf(scoreParser.scoreText, sizeof scoreParser.scoreText, "%s", "o4a");
    ASSERT_TRUE(ParseScoreText(nullptr));
    EXPECT_EQ(ScoreGrid[0][0], 57);
    EXPECT_EQ(ScoreGrid[23][0], -57);
    // A text filling the whole buffer without its end byte stops at the buffer's end.
    std::memset(scoreParser.scoreText, '\n', sizeof scoreParser.scoreText);
    // With no zero byte in the buffer only its size can end the reading; the line breaks then make
    // an empty score of length 1.
    EXPECT_TRUE(ParseScoreText(nullptr));
    EXPECT_EQ(scoreLength, 1);
}

// Each note of the grid knows its text: letter, accidentals, length and dots, up to the next command.
TEST(ParseScore, RecordsWhereEachNoteIsWritten)
{
    // The range is in bytes with its end exclusive. In "cd+8.e" the second note takes bytes 1 to
    // 4, and its 12 + 6 = 18 steps put the e at step 42. An octave sign is not part of the note:
    // the g of "o4[c8e8]r>g" begins at 10, behind the ">", and sounds at step 12 + 24 = 36.
    const struct {
        const char* text;
        std::vector<std::tuple<int, int, int, int>> notes;  // step, track, begin, end
    } cases[] = {
        {"cd+8.e", {{0, 0, 0, 1}, {24, 0, 1, 5}, {42, 0, 5, 6}}},
        {"c4\nd\r\n", {{0, 0, 0, 2}, {24, 0, 3, 4}}},
        {"o4[c8e8]r>g", {{0, 0, 3, 5}, {0, 1, 5, 7}, {36, 0, 10, 11}}},
        {"[c{d8e8}]", {{0, 0, 1, 2}, {0, 1, 3, 5}, {12, 1, 5, 7}}},
        {"c#1d", {{0, 0, 0, 1}, {24, 0, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ParseScoreString(c.text, nullptr));
        for (const auto& [step, track, begin, end] : c.notes) {
            EXPECT_GT(ScoreGrid[step][track], 0) << "step " << step << " track " << track;
            EXPECT_EQ(ScoreNoteText[step][track].begin, begin) << "step " << step << " track " << track;
            EXPECT_EQ(ScoreNoteText[step][track].end, end) << "step " << step << " track " << track;
        }
    }
}

TEST(ParseScore, LocatesAByteByLineAndColumn)
{
    const char* const text = "ab\ncd\r\nef\rg";
    const struct {
        std::size_t index;
        long line;
        long column;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {3, 2, 1}, {5, 2, 3}, {6, 2, 3}, {7, 3, 1}, {9, 3, 3}, {10, 4, 1}};
    for (const auto& c : cases) {
        // Lines and columns count from 1, so a 0 left here shows a value that was not written.
        long line = 0;
        long column = 0;
        ScoreTextPlace(text, c.index, &line, &column);
        EXPECT_EQ(line, c.line) << "index " << c.index;
        EXPECT_EQ(column, c.column) << "index " << c.index;
    }
}

}  // namespace
