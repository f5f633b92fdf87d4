// The MIDI file reader on small hand-made files: what each kind of event does, and where each kind
// of malformed file is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "score/midi_file.h"
#include "score/midi_score.h"
#include "tests/score/midi_bytes.h"

namespace {

// channel, key, start tick, end tick
using Note = std::tuple<int, int, uint64_t, uint64_t>;

// The notes keep the order of the event list, so comparing with an expected vector checks that
// order too. A note-off shows only as the endTick of the note it ended.
std::vector<Note> NotesOf(const MidiFile& file)
{
    std::vector<Note> notes;
    for (const MidiEvent& e : file.events) {
        if (e.kind == MidiNote)
            notes.emplace_back(e.channel, e.value, e.tick, e.endTick);
    }
    return notes;
}

// An accepted file and what reading it must give. Ticks count from the start of the file, while
// the events are built with deltas: On(10, 60) followed by Off(10, 60) is a note from tick 10 to
// 20.
struct ReadCase {
    const char* name;
    Bytes bytes;
    std::vector<Note> notes;
    // The last event of any track counts, End of Track included. In the format 1 case the last
    // note ends at 5 + 30 = 35 and End(5) follows, which makes 40.
    uint64_t lastTick;
};

TEST(MidiFileReader, ReadsEachKindOfEvent)
{
    // In the running status case the bytes 62, 100 take the 0x90 before them, and the deltas 0, 0,
    // 48, 48 put the two velocity 0 events at ticks 48 and 96. The skipped events carry payload
    // bytes such as 0x90 and 0xFF, so a reader that looked into the payload would start a wrong
    // event there.
    const ReadCase cases[] = {
        {"format 0, one note", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Off(96, 60), End()}))}),
         {{0, 60, 0, 96}}, 96},
        {"format 1, notes on two tracks",
         Cat({Header(1, 2, 96), Track(Cat({On(10, 60), Off(10, 60), End()})),
              Track(Cat({On(5, 64, 3), Off(30, 64, 3), End(5)}))}),
         {{3, 64, 5, 35}, {0, 60, 10, 20}}, 40},
        {"running status, a velocity 0 note-on ends a note",
         Cat({Header(0, 1, 96),
              Track(Cat({Ev(0, {0x90, 60, 100}), Ev(0, {62, 100}), Ev(48, {60, 0}), Ev(48, {62, 0}), End()}))}),
         {{0, 60, 0, 48}, {0, 62, 0, 96}}, 96},
        {"meta, sysex and escape events skipped by their lengths, running status kept across them",
         Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0x90, 60, 100}), Ev(0, {0xF0, 3, 0x7E, 0x90, 0xF7}),
                                           Ev(0, {0xF7, 2, 0xFF, 0xFF}), Ev(0, {0xFF, 0x01, 3, 0x90, 0x80, 0xFF}),
                                           Ev(10, {60, 0}), End()}))}),
         {{0, 60, 0, 10}}, 10},
        {"program change and channel pressure take one data byte",
         Cat({Header(0, 1, 96),
              Track(Cat({Ev(0, {0xC0, 5}), Ev(0, {0xD0, 7}), On(0, 60), Ev(1, {0xE0, 0, 64}), Off(1, 60), End()}))}),
         {{0, 60, 0, 2}}, 2},
        {"a note-off ends the oldest note of its key on its channel",
         Cat({Header(0, 1, 96), Track(Cat({On(0, 60), On(10, 60), On(0, 60, 1), Off(10, 60), Off(10, 60),
                                           Off(10, 60, 1), End()}))}),
         {{0, 60, 0, 20}, {0, 60, 10, 30}, {1, 60, 10, 40}}, 40},
        {"at one tick, tracks in file order: the second track's note-off ends the first's note",
         Cat({Header(1, 2, 96), Track(Cat({On(10, 60), End()})), Track(Cat({Off(10, 60), End(90)}))}),
         {{0, 60, 10, 10}}, 100},
        {"at one tick, an earlier track's note-off comes before a later track's note-on",
         Cat({Header(1, 2, 96), Track(Cat({Off(10, 60), End()})), Track(Cat({On(10, 60), End(90)}))}),
         {{0, 60, 10, 100}}, 100},
        {"a note never ended ends at the file's last event, on any track",
         Cat({Header(1, 2, 96), Track(Cat({On(0, 60), End(20)})), Track(Cat({End(500)}))}),
         {{0, 60, 0, 500}}, 500},
        {"a note-off without a note is ignored",
         Cat({Header(0, 1, 96), Track(Cat({Off(0, 61), On(0, 60), Off(5, 60), Off(5, 60), End()}))}),
         {{0, 60, 0, 5}}, 10},
        {"a chunk of another kind is skipped", Cat({Header(0, 1, 96), Chunk("XYZW", {1, 2, 3}),
                                                   Track(Cat({On(0, 60), Off(1, 60), End()}))}),
         {{0, 60, 0, 1}}, 1},
        {"bytes after End of Track are ignored",
         Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Off(1, 60), End(), {0xF4, 0xF4}}))}), {{0, 60, 0, 1}}, 1},
        {"a track ending without End of Track",
         Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Off(7, 60)}))}), {{0, 60, 0, 7}}, 7},
        {"no tracks at all", Header(1, 0, 96), {}, 0},
        {"a longer header chunk", Cat({{'M', 'T', 'h', 'd'}, Be(8, 4), Be(0, 2), Be(1, 2), Be(96, 2), {9, 9},
                                       Track(Cat({On(0, 60), Off(1, 60), End()}))}),
         {{0, 60, 0, 1}}, 1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile file;
        MidiFileError error = {0, nullptr};
        ASSERT_TRUE(ReadMidiFile(c.bytes.data(), c.bytes.size(), &file, &error)) << error.offset << ": " << error.message;
        EXPECT_EQ(NotesOf(file), c.notes);
        EXPECT_EQ(file.lastTick, c.lastTick);
    }
}

int32_t StepOf(const Bytes& bytes, uint64_t tick)
{
    MidiFile file;
    MidiFileError error;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(ReadMidiFile(bytes.data(), bytes.size(), &file, &error));
    MidiClock clock;
    // The clock has to be built from the file before a tick can be asked for. It also answers for
    // ticks after the last event: the first check below asks for tick 96 of a file that ends at
    // tick 1.
    MakeMidiClock(file, &clock);
    return MidiTickStep(clock, tick);
}

TEST(MidiFileReader, TimeFollowsTheTempoMapOrTheSmpteRate)
{
    const Bytes note = Track(Cat({On(0, 60), Off(1, 60), End()}));
    // 120 per minute until the first change: 96 ticks are half a second.
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 96), note}), 96), 24);
    // A tempo on the second track applies to the first from its tick on: 48 ticks at 0.5 s a
    // quarter, then 1 s a quarter.
    const Bytes mapped = Cat({Header(1, 2, 96), note, Track(Cat({SetTempo(48, 1000000), End()}))});
    EXPECT_EQ(StepOf(mapped, 48), 12);
    // The 96 ticks after the change are one quarter of 1 s, 48 steps. Applying the new tempo from
    // tick 0 would give 72 instead.
    EXPECT_EQ(StepOf(mapped, 144), 12 + 48);
    // Two changes at one tick: the later holds.
    const Bytes twice = Cat({Header(1, 2, 96), Track(Cat({SetTempo(0, 250000), End()})),
                             Track(Cat({SetTempo(0, 2000000), End()}))});
    EXPECT_EQ(StepOf(twice, 96), 96);
    // Halves round up: a tick of 1/96 s is half a step.
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 96), Track(Cat({SetTempo(0, 1000000), End()}))}), 1), 1);
    // One microsecond less per quarter makes the tick 0.4999995 of a step, just under the half, so
    // it goes down to 0.
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 96), Track(Cat({SetTempo(0, 999999), End()}))}), 1), 0);
    // SMPTE: 25 frames of 40 ticks, 1000 ticks a second; -29 is 30000/1001 frames a second, so
    // 300 ticks of 10 a frame last 1.001 s, and 1499 of them 5.0016... s.
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 0xE728), note}), 1000), 48);
    // The high byte E3 is -29 and the low byte 0A the 10 ticks a frame. 1.001 s are 48.048 steps;
    // a flat 29 frames a second would give 49.66 and so step 50.
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 0xE30A), note}), 300), 48);
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 0xE30A), note}), 1499), 240);
    EXPECT_EQ(StepOf(Cat({Header(0, 1, 0xE20A), note}), 1500), 240);  // 30 frames a second
    // Far beyond the timeline, without wrapping.
    const int32_t far = StepOf(Cat({Header(0, 1, 1), Track(Cat({SetTempo(0, 0xFFFFFF), End()}))}), ~uint64_t{0} >> 1);
    // A tick lasts 16.777215 s here and tick 2^63 - 1 is asked for, so the true step is far
    // outside int32_t. The answer has to stay above 28800, the 600 s of the timeline at 48 steps a
    // second, so that it still reads as past the end.
    EXPECT_GT(far, 28800);
    EXPECT_LT(far, 28900);
}

// Shared by both tables of refused files. The offset counts from the first byte of the file, not
// of the chunk, and names the byte where the fault begins; for a truncated event that is the end
// of its track, one past the last byte there is.
struct ErrorCase {
    const char* name;
    Bytes bytes;
    std::size_t offset;
    const char* message;  // the start of the message
};

// 8 bytes of chunk header and three events of 4 bytes each, 20 in all. The offsets below count on
// this size, as in 14 + 2 * 20 for the missing third chunk.
const Bytes okTrack = Track(Cat({On(0, 60), Off(96, 60), End()}));

TEST(MidiFileReader, RefusesEachMalformedFileAtItsByte)
{
    // The first track's chunk starts at 14, its length field at 18 and its events at 22. An event
    // {60, 100} therefore has its delta at 22 and the refused byte at 23; after a 7-byte tempo
    // event the same byte stands at 30. A length that reaches too far is reported at the length
    // field, a number that is too long at its own first byte.
    const ErrorCase cases[] = {
        {"header chunk cut off", {'M', 'T', 'h', 'd', 0, 0}, 6, "header chunk cut off"},
        {"header shorter than 6 bytes", Cat({{'M', 'T', 'h', 'd'}, Be(5, 4), Be(0, 2), Be(1, 2), Be(96, 1)}), 4,
         "header chunk shorter"},
        {"header length past the end", Cat({{'M', 'T', 'h', 'd'}, Be(6, 4), Be(0, 2)}), 4, "header chunk length past"},
        {"format 2", Cat({Header(2, 1, 96), okTrack}), 8, "format 2"},
        {"format 3", Cat({Header(3, 1, 96), okTrack}), 8, "unknown format"},
        {"fewer track chunks than the header says", Cat({Header(1, 3, 96), okTrack, okTrack}), 14 + 2 * 20,
         "fewer track chunks"},
        {"a chunk header cut off", Cat({Header(1, 2, 96), okTrack, {'M', 'T', 'r'}}), 14 + 20 + 3, "chunk header cut off"},
        {"a division of 0", Cat({Header(0, 1, 0), okTrack}), 12, "division of 0 ticks per quarter"},
        {"0 ticks per frame", Cat({Header(0, 1, 0xE700), okTrack}), 13, "division of 0 ticks per frame"},
        {"a chunk length past the end of the file",
         Cat({Header(0, 1, 96), {'M', 'T', 'r', 'k'}, Be(20, 4), On(0, 60)}), 18, "chunk length past"},
        {"an alien chunk's length past the end of the file",
         Cat({Header(0, 1, 96), {'J', 'U', 'N', 'K'}, Be(2, 4), {0}}), 18, "chunk length past"},
        {"running status with no status before it", Cat({Header(0, 1, 96), Track(Cat({Ev(0, {60, 100}), End()}))}), 23,
         "running status with no status"},
        {"running status after only a meta event", Cat({Header(0, 1, 96), Track(Cat({SetTempo(0, 500000), Ev(0, {60, 100})}))}),
         30, "running status with no status"},
        {"a variable-length number longer than 4 bytes",
         Cat({Header(0, 1, 96), Track(Cat({On(0, 60), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {0x80, 60, 0}}))}), 26,
         "variable-length number longer than 4 bytes"},
        {"a meta length longer than 4 bytes",
         Cat({Header(0, 1, 96), Track(Cat({{0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00}}))}), 25,
         "variable-length number longer than 4 bytes"},
        {"status F1 in a track", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Ev(0, {0xF1, 0x00}), End()}))}), 27,
         "status byte F1 to F6 or F8 to FE"},
        {"status F6 in a track", Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0xF6}), End()}))}), 23,
         "status byte F1 to F6 or F8 to FE"},
        {"status F8 in a track", Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0xF8}), End()}))}), 23,
         "status byte F1 to F6 or F8 to FE"},
        {"status FE in a track", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Ev(3, {0xFE}), End()}))}), 27,
         "status byte F1 to F6 or F8 to FE"},
        {"a data byte of 128 or more", Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0x90, 60, 0x90}), End()}))}), 25,
         "data byte of 128 or more"},
        {"a first data byte of 128 or more", Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0xC0, 0xC0}), End()}))}), 24,
         "data byte of 128 or more"},
        {"an event cut off after its status", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Ev(0, {0x90})}))}), 28,
         "truncated event"},
        {"an event cut off in its data", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Ev(0, {0x90, 60})}))}), 29,
         "truncated event"},
        {"a delta cut off", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), {0x81}}))}), 27, "truncated event"},
        {"a meta event cut off before its length", Cat({Header(0, 1, 96), Track(Cat({On(0, 60), {0x00, 0xFF, 0x2F}}))}),
         29, "truncated event"},
        {"a meta length past the end of the track",
         Cat({Header(0, 1, 96), Track(Cat({Ev(0, {0xFF, 0x01, 5, 'a', 'b'})})), okTrack}), 25,
         "length past the end of the track"},
        {"a sysex length past the end of the track",
         Cat({Header(0, 1, 96), Track(Cat({On(0, 60), Ev(0, {0xF0, 0x83, 0x00, 1})}))}), 28,
         "length past the end of the track"},
        {"the first fault of the file is the one reported",
         Cat({Header(1, 2, 96), Track(Cat({Ev(0, {0xF8})})), Track(Cat({Ev(0, {60})}))}), 23, "status byte"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile file;
        MidiFileError error = {0, nullptr};
        ASSERT_FALSE(ReadMidiFile(c.bytes.data(), c.bytes.size(), &file, &error));
        EXPECT_EQ(error.offset, c.offset);
        // Only as many characters are compared as the table gives. substr stops at the end of a
        // shorter message, which then compares unequal.
        EXPECT_EQ(std::string(error.message).substr(0, std::strlen(c.message)), c.message) << error.message;
        // Refusal is all or nothing: a note-on read before the faulty byte, as in the status F1
        // case, must not leave an event behind.
        EXPECT_TRUE(file.events.empty());
    }
}

// A valid file of two tracks, at known offsets: the header 0-13, the first track's chunk from 14
// (its length field at 18, its events from 22), the second's after it.
const Bytes validFile = Cat({Header(1, 2, 96), Track(Cat({SetTempo(0, 400000), Meter(0, 3, 2), End()})),
                             Track(Cat({On(0, 60), Ev(0, {64, 90}), Off(96, 60), Ev(0, {0x80, 64, 0}), End(10)}))});

// Overwrites bytes from the given offset on and keeps the size. The vector is taken by value, so
// validFile stays intact for the next case, and an offset past the end throws instead of writing
// outside.
Bytes Changed(Bytes bytes, std::size_t at, std::initializer_list<uint8_t> with)
{
    for (uint8_t b : with)
        bytes.at(at++) = b;
    return bytes;
}

Bytes Truncated(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(MidiFileReader, RefusesTruncationsAndCorruptionsOfAValidFileAtTheirByte)
{
    // Header 14, chunk header 8, tempo event 7, meter event 8, End of Track 4: offset 41. From
    // there + 8 is the track's first delta, + 9 the status 0x90, + 10 the key, + 13 and + 14 the
    // running-status pair and + 15 the next delta.
    const std::size_t second = 14 + 8 + 7 + 8 + 4;  // the second track chunk
    // Checks the sum against the bytes first; with a wrong sum the cases would change other bytes
    // than their names say.
    ASSERT_EQ(std::memcmp(&validFile[second], "MTrk", 4), 0);
    // Shortening the first track from 19 to 18 bytes moves its end from 41 to 40, where the length
    // byte of End of Track is then missing. Each of the four bytes 0x81 announces a further one,
    // so that delta would need a fifth byte.
    const ErrorCase cases[] = {
        {"cut inside the header", Truncated(validFile, 11), 4, "header chunk length past"},
        {"cut inside the first track", Truncated(validFile, 30), 18, "chunk length past"},
        {"cut after the first track", Truncated(validFile, second), second, "fewer track chunks"},
        {"cut inside the second chunk's header", Truncated(validFile, second + 6), second + 6, "chunk header cut off"},
        {"cut inside the second track", Truncated(validFile, validFile.size() - 1), second + 4, "chunk length past"},
        {"the magic changed", Changed(validFile, 1, {'t'}), 0, "not a Standard MIDI File"},
        {"format 2", Changed(validFile, 9, {2}), 8, "format 2"},
        {"three tracks said", Changed(validFile, 11, {3}), validFile.size(), "fewer track chunks"},
        {"division 0", Changed(validFile, 12, {0, 0}), 12, "division of 0"},
        {"first track one byte shorter", Changed(validFile, 21, {static_cast<uint8_t>(validFile[21] - 1)}), 40,
         "truncated event"},
        {"first track far longer", Changed(validFile, 20, {0x10}), 18, "chunk length past"},
        {"a note-on's data byte of 128", Changed(validFile, second + 10, {0xBC}), second + 10, "data byte"},
        {"a running-status data byte of 128", Changed(validFile, second + 14, {0xC0}), second + 14, "data byte"},
        {"a status byte of F5", Changed(validFile, second + 9, {0xF5}), second + 9, "status byte F1"},
        {"a delta too long", Changed(validFile, second + 15, {0x81, 0x81, 0x81, 0x81}), second + 15,
         "variable-length number"},
        {"the first status lost to running status", Changed(validFile, second + 9, {60}), second + 9,
         "running status"},
        {"the tempo's length past the track", Changed(validFile, 25, {0x7F}), 25, "length past the end of the track"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile file;
        MidiFileError error = {0, nullptr};
        ASSERT_FALSE(ReadMidiFile(c.bytes.data(), c.bytes.size(), &file, &error));
        EXPECT_EQ(error.offset, c.offset) << error.message;
        EXPECT_EQ(std::string(error.message).substr(0, std::strlen(c.message)), c.message) << error.message;
    }
    // Every shorter file is refused, at a byte within it or at its end.
    MidiFile file;
    MidiFileError error;
    // The uncut file has to be accepted first; otherwise the refusals below could come from the
    // file itself and say nothing about the cut.
    ASSERT_TRUE(ReadMidiFile(validFile.data(), validFile.size(), &file, &error));
    // From 4 on the magic is whole, and the last round leaves out just one byte. A cut between the
    // two chunks is covered too, where the bytes left are well-formed and only the header's track
    // count shows the loss.
    for (std::size_t size = 4; size < validFile.size(); ++size) {
        const Bytes cut = Truncated(validFile, size);
        EXPECT_FALSE(ReadMidiFile(cut.data(), cut.size(), &file, &error)) << size;
        // Equal is allowed: cut right after the first track, at 41, the file is refused at offset
        // 41, its end.
        EXPECT_LE(error.offset, size);
    }
}

}  // namespace
