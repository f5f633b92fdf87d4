// MIDI files on the score timeline: the placement rule, and its score text, which the parser lays
// out into exactly the cells that the direct fill writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "score/midi_file.h"
#include "score/midi_score.h"
#include "score/parser.h"
#include "tests/score/midi_bytes.h"

namespace {

int32_t directGrid[ScoreSteps][ScoreTracks];
int32_t directMarkers[ScoreSteps];

// Reads and places the file, fills the timeline, and checks that the text lays out the same.
MidiScore Place(const Bytes& bytes, bool drums = false, std::string* text = nullptr)
{
    MidiFile file;
    MidiFileError error;
    EXPECT_TRUE(ReadMidiFile(bytes.data(), bytes.size(), &file, &error)) << error.message;
    MidiScore score;
    PlaceMidiFile(file, drums, &score);
    FillScoreTimeline(score);
    std::memcpy(directGrid, ScoreGrid, sizeof directGrid);
    std::memcpy(directMarkers, MarkerTable, sizeof directMarkers);
    const int32_t directLength = scoreLength;
    std::string written;
    WriteScoreText(score, &written);
    ScoreError scoreError = {0, ""};
    EXPECT_TRUE(ParseScoreString(written.c_str(), &scoreError)) << scoreError.index << ": " << scoreError.message;
    EXPECT_EQ(std::memcmp(directGrid, ScoreGrid, sizeof directGrid), 0) << written;
    EXPECT_EQ(std::memcmp(directMarkers, MarkerTable, sizeof directMarkers), 0) << written;
    EXPECT_EQ(scoreLength, directLength) << written;
    if (text != nullptr)
        *text = written;
    return score;
}

Bytes OneTrack(const Bytes& events, uint32_t division = 96)
{
    return Cat({Header(0, 1, division), Track(Cat({events, End()}))});
}

TEST(MidiScore, QuarterNotesAtTempo120AreCdef)
{
    std::string text;
    const MidiScore score =
        Place(OneTrack(Cat({On(0, 72), Off(96, 72), On(0, 74), Off(96, 74), On(0, 76), Off(96, 76), On(0, 77), Off(96, 77)})),
              false, &text);
    EXPECT_EQ(text, "cdef");
    EXPECT_EQ(directGrid[0][0], 60);
    EXPECT_EQ(directGrid[23][0], -60);
    EXPECT_EQ(directGrid[24][0], 62);
    EXPECT_EQ(scoreLength, 96);
    EXPECT_EQ(score.summary.notes, 4);
    EXPECT_EQ(score.summary.tracks, 1);
}

TEST(MidiScore, EveryLengthUpTo218StepsCanBeWrittenAndLongerOnesAreShortened)
{
    for (int32_t steps = 1; steps <= 218; ++steps)
        EXPECT_EQ(LongestWritableSteps(steps), steps);
    int32_t gap = 219;
    while (LongestWritableSteps(gap) == gap)
        ++gap;
    ASSERT_LT(gap, 400);
    EXPECT_LT(LongestWritableSteps(gap), gap);
    // A note of that many steps at 120 per minute (a quarter note is 24 steps, 4 ticks one step)
    // is laid out as the longest writable length not longer.
    const MidiScore score = Place(OneTrack(Cat({On(0, 60), Off(static_cast<uint32_t>(gap * 4), 60)})));
    ASSERT_EQ(score.notes.size(), 1u);
    EXPECT_EQ(score.notes[0].steps, LongestWritableSteps(gap));
    EXPECT_EQ(directGrid[LongestWritableSteps(gap) - 1][0], -48);
}

TEST(MidiScore, ANoteLastsAtLeastTwoSteps)
{
    const MidiScore score = Place(OneTrack(Cat({On(0, 60), Off(0, 60), On(1, 62), Off(4, 62)})));
    ASSERT_EQ(score.notes.size(), 2u);
    EXPECT_EQ(score.notes[0].steps, 2);
    EXPECT_EQ(score.notes[1].start, 0);  // a tick is 1/192 s: step round(0.25) = 0
    EXPECT_EQ(score.notes[1].track, 1);  // track 0 still holds the first note
    EXPECT_EQ(score.notes[1].steps, 2);  // round(5/4) - 0 = 1, made 2
}

TEST(MidiScore, EachNoteTakesTheLowestFreeTrackAndASeventeenthIsDropped)
{
    Bytes events;
    for (uint8_t k = 0; k < 17; ++k)
        events = Cat({events, On(0, static_cast<uint8_t>(40 + k))});
    events = Cat({events, Off(96, 40)});  // the first ends at step 24; the others at the end
    // Track 0 is free again after step 23: a note at step 24 takes it, one at step 23 does not.
    events = Cat({events, On(0, 90), Off(4, 90)});
    const MidiScore score = Place(OneTrack(events));
    EXPECT_EQ(score.summary.notes, 17);
    EXPECT_EQ(score.summary.dropped, 1);
    EXPECT_EQ(score.summary.tracks, 16);
    EXPECT_EQ(score.notes.back().track, 0);
    EXPECT_EQ(score.notes.back().start, 24);
    EXPECT_EQ(directGrid[0][15], 40 + 15 - 12);

    const MidiScore early = Place(OneTrack(Cat({On(0, 60), Off(96, 60), On(0, 62), Off(96, 62)}), 100));
    // 96 ticks of 100 are 23.04 steps: the first note ends at step 23 and so does its last step
    // 22; the second starts at 23 on the same track.
    EXPECT_EQ(early.notes[1].start, 23);
    EXPECT_EQ(early.notes[1].track, 0);
}

TEST(MidiScore, DrumsOutOfRangeAndCutAreCountedOnceInThatOrder)
{
    // At 1 s a quarter (60 per minute, 96 ticks): 600 s are 57600 ticks.
    const Bytes file = Cat({Header(0, 1, 96),
                            Track(Cat({SetTempo(0, 1000000),
                                       On(0, 36, 9), Off(10, 36, 9),          // a drum
                                       On(0, 10, 9), Off(10, 10, 9),          // a drum out of range
                                       On(0, 12), Off(10, 12),                // out of range
                                       On(0, 13), Off(10, 13),                // note 1
                                       On(57460, 60), Off(1000, 60),          // from 599 s on, past 600 s
                                       On(0, 5), Off(10, 5),                  // out of range and late
                                       On(0, 62), Off(10, 62),                // after 600 s: cut
                                       On(0, 35, 9), Off(1, 35, 9), End()}))});  // a late drum
    const MidiScore score = Place(file);
    EXPECT_EQ(score.summary.drums, 3);
    EXPECT_EQ(score.summary.outOfRange, 2);
    EXPECT_EQ(score.summary.cut, 1);
    EXPECT_EQ(score.summary.notes, 2);
    ASSERT_EQ(score.notes.size(), 2u);
    EXPECT_EQ(score.notes[0].note, 1);
    // The note sounding at the end is released on the timeline's last step.
    EXPECT_EQ(score.notes[1].start + score.notes[1].steps, ScoreSteps);
    EXPECT_EQ(directGrid[ScoreSteps - 1][0], -48);
    EXPECT_EQ(scoreLength, ScoreSteps);

    const MidiScore withDrums = Place(file, true);
    EXPECT_EQ(withDrums.summary.drums, 0);
    EXPECT_EQ(withDrums.summary.outOfRange, 3);
    EXPECT_EQ(withDrums.summary.cut, 2);
    EXPECT_EQ(withDrums.summary.notes, 3);
    EXPECT_EQ(withDrums.notes[0].note, 24);
}

TEST(MidiScore, BarsGetMarkersWhereTheyBeginAndOnAfterANoteAcrossTheBarLine)
{
    // 3/4 at 120 per minute: a bar is 72 steps. Notes at steps 0-23, then two held from 24 and 48
    // to 95 across bar 2's line at 72, then 96-167 across bar 3's at 144, then 168-191.
    const Bytes file = OneTrack(Cat({Meter(0, 3, 2), On(0, 60), Off(96, 60), On(0, 64), On(96, 67), Off(192, 64),
                                     Off(0, 67), On(0, 60), Off(288, 60), On(0, 62), Off(96, 62)}));
    std::string text;
    const MidiScore score = Place(file, false, &text);
    ASSERT_EQ(score.markers.size(), 3u);
    EXPECT_EQ(score.markers[0].step, 0);
    EXPECT_EQ(score.markers[0].number, 1);
    EXPECT_EQ(score.markers[1].step, 96);
    EXPECT_EQ(score.markers[1].number, 2);
    EXPECT_EQ(score.markers[2].step, 168);
    EXPECT_EQ(score.markers[2].number, 3);
    EXPECT_EQ(directMarkers[168], 3);
    // One chord of runs in bar 1, plain notes after; a marker never right after a note.
    EXPECT_NE(text.find("#1[{"), std::string::npos) << text;
    EXPECT_NE(text.find("]\n#2"), std::string::npos) << text;
    EXPECT_NE(text.find("\n#3"), std::string::npos) << text;
    // Without a time signature there are none.
    EXPECT_TRUE(Place(OneTrack(Cat({On(0, 60), Off(960, 60)}))).markers.empty());
}

TEST(MidiScore, AnEmptyFileIsAnEmptyScore)
{
    std::string text = "x";
    const MidiScore score = Place(Cat({Header(1, 0, 96)}), false, &text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(scoreLength, 1);
    EXPECT_EQ(score.summary.notes, 0);
}

TEST(MidiScore, TheSummaryLine)
{
    MidiSummary s;
    s.notes = 5;
    s.tracks = 2;
    s.dropped = 1;
    s.drums = 3;
    s.outOfRange = 4;
    s.cut = 6;
    char text[256];
    FormatMidiSummary("song.mid", s, text, sizeof text);
    EXPECT_STREQ(text, "song.mid: 5 notes on 2 tracks; 1 dropped (more than 16 at once); 3 drum notes skipped; 4 out of "
                       "range; 6 cut at 600 s");
}

TEST(MidiScore, AConversionNamesTheFileWholeHoweverLong)
{
    const std::string name = std::string(2000, 'd') + "/song.mid";
    const Bytes good = OneTrack(Cat({On(0, 72), Off(96, 72)}));
    MidiConversion conversion;
    ASSERT_TRUE(ConvertMidiFile(name.c_str(), good.data(), good.size(), false, &conversion));
    EXPECT_EQ(conversion.summary, name + ": 1 notes on 1 tracks; 0 dropped (more than 16 at once); 0 drum notes "
                                         "skipped; 0 out of range; 0 cut at 600 s");
    const Bytes broken(good.begin(), good.end() - 2);
    EXPECT_FALSE(ConvertMidiFile(name.c_str(), broken.data(), broken.size(), false, &conversion));
    EXPECT_EQ(conversion.refusal, name + ": byte 18: chunk length past the end of the file");
    Bytes large = good;
    large.resize(MidiFileLimit + 1);
    EXPECT_FALSE(ConvertMidiFile(name.c_str(), large.data(), large.size(), false, &conversion));
    EXPECT_EQ(conversion.refusal, name + ": larger than 16 MiB (16777216 bytes), the most a MIDI file may hold");
    EXPECT_EQ(conversion.text, "");
    large.resize(MidiFileLimit);
    EXPECT_TRUE(ConvertMidiFile(name.c_str(), large.data(), large.size(), false, &conversion)) << conversion.refusal;
}

}  // namespace
