// One pass over the score text, without look-ahead: a command letter makes its command pending,
// the digits, dots and accidentals after it are its argument, and it takes effect when the next
// command character arrives or the text ends. What its messages say is made in parser_messages.cpp.
#include "score/parser.h"

#include <cstring>

#include "score/note_length.h"
#include "score/parser_messages.h"

// The timeline (ScoreGrid, MarkerTable, scoreLength; see parser.h): written by every successful
// parse and by FillScoreTimeline (a MIDI file laid on it, midi_placement.cpp); read by the sequencer
// step by step, and scoreLength by dorvane-render for its length and progress. ScoreNoteText:
// written by the parse beside ScoreGrid; read by the page for the sounding notes' text.
int32_t ScoreGrid[ScoreSteps][ScoreTracks];
int32_t MarkerTable[ScoreSteps];
ScoreTextSpan ScoreNoteText[ScoreSteps][ScoreTracks];
// The parser's text, settings and working state: scoreText written by the front ends before a
// parse (the score box, the page, dorvane-render's score input), the rest by the parse; read by
// the parse and, for the messages' places and texts, by the page and the window.
ScoreParser scoreParser;
int32_t scoreLength;

namespace {

constexpr int64_t Int32Max = 2147483647;
constexpr int64_t Int32Min = -Int32Max - 1;

ScoreParser& p = scoreParser;

bool Fail(int32_t index, const char* message)
{
    p.failure.index = index;
    p.failure.message = message;
    return false;
}

void Warn(int32_t index, const char* message)
{
    if (p.warnings.count < MaxScoreWarnings)
        p.warnings.list[p.warnings.count] = ScoreWarning{index, message};
    if (p.warnings.count < Int32Max)
        p.warnings.count += 1;
}

void Extend(int32_t end)
{
    if (end > p.layoutEnd)
        p.layoutEnd = end;
}

// A whole note's steps / (length x tempo), with its dots. Zero when the product leaves 32 bits.
int32_t NoteSteps(int32_t length, int32_t dotCount, int32_t noteTempo)
{
    const int64_t product = int64_t{length} * noteTempo;
    if (product <= 0 || product > Int32Max)
        return 0;
    return DottedSteps(static_cast<int32_t>(WholeNoteSteps / product), dotCount);
}

// Lays out one note or rest of `steps` steps on `track`, starting at `start`.
void LayOut(int32_t start, int32_t steps)
{
    // The note's text ends before the command that completes it, line breaks left out.
    int32_t end = p.readIndex;
    while (end > p.pendingIndex + 1 && (p.scoreText[end - 1] == '\n' || p.scoreText[end - 1] == '\r'))
        end -= 1;
    ScoreNoteText[start][p.track] = ScoreTextSpan{p.pendingIndex, end};
    ScoreGrid[start][p.track] = p.pendingNote;
    ScoreGrid[start + steps - 1][p.track] = -p.pendingNote;
    Extend(start + steps);
}

// Notes the drawn keyboards span; the score plays the others too.
constexpr int32_t LowestDrawnNote = 9;
constexpr int32_t HighestDrawnNote = 96;

// Counts a note or rest laid out, and warns once about a note the keyboards do not show.
void CountNote()
{
    p.notesLaidOut += 1;
    const bool rest = p.scoreText[p.pendingIndex] == 'r';
    if (rest || p.rangeWarned || (p.pendingNote >= LowestDrawnNote && p.pendingNote <= HighestDrawnNote))
        return;
    p.rangeWarned = true;
    Warn(p.pendingIndex, OutsideKeyboardsMessage(LowestDrawnNote, HighestDrawnNote));
}

bool CompleteNote()
{
    const int32_t length = p.number != 0 ? p.number : p.defaultLength;
    const int32_t steps = NoteSteps(length, p.dots, p.tempo);
    if (steps == 0)
        return Fail(p.pendingIndex, TooShortMessage(length));

    switch (p.mode) {
    case TopLevel:
        if (p.position + steps > ScoreSteps)
            return Fail(p.pendingIndex, "note ends after the end of the timeline, which holds 600 s");
        LayOut(p.position, steps);
        CountNote();
        p.position += steps;
        return true;
    case InChord:
        if (p.track >= ScoreTracks)
            return Fail(p.pendingIndex, "chord with more than 16 members");
        if (p.position + steps > ScoreSteps)
            return Fail(p.pendingIndex, "note ends after the end of the timeline, which holds 600 s");
        p.previousMemberLength = p.memberLength;
        p.memberLength = steps;
        p.previousMemberExact = p.memberExact;
        p.memberExact = ExactSteps(length, p.dots, p.tempo);
        CountChordNote(length, p.dots);
        LayOut(p.position, steps);
        CountNote();
        if (p.track > 0 && steps != p.previousMemberLength)
            return Fail(p.pendingIndex, UnequalMembersMessage(steps, p.previousMemberLength));
        p.track += 1;
        return true;
    case InRun:
        if (p.position + p.memberLength + steps > ScoreSteps)
            return Fail(p.pendingIndex, "note ends after the end of the timeline, which holds 600 s");
        LayOut(p.position + p.memberLength, steps);
        CountNote();
        p.memberLength += steps;
        p.memberExact += ExactSteps(length, p.dots, p.tempo);
        CountChordNote(length, p.dots);
        return true;
    }
    return true;
}

// Gives the pending command its effect.
bool CompletePending()
{
    switch (p.pending) {
    case None:
        return true;
    case Marker:
        if (p.position >= ScoreSteps)
            return Fail(p.pendingIndex, "marker after the end of the timeline");
        MarkerTable[p.position] = p.number;
        if (p.number != 0)
            Extend(p.position + 1);
        return true;
    case Length:
        if (p.number == 0)
            return Fail(p.pendingIndex, "\"l\" without a length");
        p.defaultLength = p.number;
        return true;
    case Octave:
        if (p.number == 0)
            return Fail(p.pendingIndex, "\"o\" without an octave");
        p.octave = p.number;
        return true;
    case Tempo:
        if (p.number == 0)
            return Fail(p.pendingIndex, "\"t\" without a tempo");
        p.tempo = p.number;
        return true;
    case Note:
        return CompleteNote();
    }
    return true;
}

// The semitone of a note letter within its octave, or -1 for any other character.
int Semitone(char c)
{
    switch (c) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
    default: return -1;
    }
}

// Completes what is pending, then makes `command` pending from the current character.
bool Begin(PendingCommand command)
{
    if (!CompletePending())
        return false;
    p.pending = command;
    p.pendingIndex = p.readIndex;
    p.number = 0;
    return true;
}

// Completes what is pending and leaves nothing pending.
bool Close()
{
    if (!CompletePending())
        return false;
    p.pending = None;
    p.number = 0;
    return true;
}

// A note number must stay a 32-bit value whose negation (its release event) is one too.
bool NoteInRange(int64_t note)
{
    return note > Int32Min && note <= Int32Max;
}

bool Digit(char c)
{
    const int32_t digit = c - '0';
    if (p.pending == None)
        return Fail(p.readIndex, "digit without a command");
    if (digit == 0 && p.number == 0)
        return Fail(p.readIndex, ZeroMessage(p.pending));
    const int64_t grown = int64_t{p.number} * 10 + digit;
    if (grown > Int32Max)
        return Fail(p.pendingIndex, OutOfRangeMessage(p.pending));
    p.number = static_cast<int32_t>(grown);
    return true;
}

bool Accidental(int32_t shift)
{
    if (p.pending != Note)
        return Fail(p.readIndex, "accidental without a note");
    const int64_t shifted = int64_t{p.pendingNote} + shift;
    if (!NoteInRange(shifted))
        return Fail(p.pendingIndex, "note number out of range");
    p.pendingNote = static_cast<int32_t>(shifted);
    return true;
}

bool NoteLetter(int semitone)
{
    if (!Begin(Note))
        return false;
    const int64_t note = int64_t{12} * p.octave + semitone;
    if (!NoteInRange(note))
        return Fail(p.pendingIndex, "note number out of range");
    p.pendingNote = static_cast<int32_t>(note);
    p.dots = 0;
    return true;
}

bool ShiftOctave(int32_t shift)
{
    if (!Close())
        return false;
    const int64_t shifted = int64_t{p.octave} + shift;
    if (shifted < Int32Min || shifted > Int32Max)
        return Fail(p.readIndex, "octave out of range");
    p.octave = static_cast<int32_t>(shifted);
    return true;
}

bool Handle(char c)
{
    if (c >= '0' && c <= '9')
        return Digit(c);
    const int semitone = Semitone(c);
    if (semitone >= 0)
        return NoteLetter(semitone);

    switch (c) {
    case '\n':
    case '\r':
        return true;
    case '.':
        p.dots += 1;
        return true;
    case '+':
        return Accidental(1);
    case '-':
        return Accidental(-1);
    case 'r':
        if (!Begin(Note))
            return false;
        p.pendingNote = 0;
        p.dots = 0;
        return true;
    case 'l':
        return Begin(Length);
    case 'o':
        return Begin(Octave);
    case 't':
        return Begin(Tempo);
    case '#': {
        // "c#4" meant as a sharp: the "#" starts marker 4 and the c plays plain.
        const bool afterNote = p.pending == Note && p.scoreText[p.pendingIndex] != 'r' && p.readIndex > 0 &&
                               p.scoreText[p.readIndex - 1] != '\n' && p.scoreText[p.readIndex - 1] != '\r';
        if (!Begin(Marker))
            return false;
        if (afterNote)
            Warn(p.readIndex, "\"#\" after a note starts a marker, it does not raise the note: a sharp is "
                            "written \"+\", as in \"c+\"");
        return true;
    }
    case '<':
        return ShiftOctave(-1);
    case '>':
        return ShiftOctave(1);
    case '[':
        if (p.mode != TopLevel)
            return Fail(p.readIndex, "\"[\" inside a chord");
        if (!Close())
            return false;
        p.mode = InChord;
        p.chordIndex = p.readIndex;
        p.track = 0;
        p.memberLength = 0;
        p.memberExact = 0;
        p.previousMemberExact = 0;
        p.chordDivisors = 1;
        return true;
    case ']':
        if (p.mode != InChord)
            return Fail(p.readIndex, p.mode == InRun ? "\"]\" inside a run" : "\"]\" outside a chord");
        if (!Close())
            return false;
        p.position += p.memberLength;
        p.mode = TopLevel;
        p.track = 0;
        return true;
    case '{':
        if (p.mode != InChord)
            return Fail(p.readIndex, p.mode == InRun ? "\"{\" inside a run" : "\"{\" outside a chord");
        if (!Close())
            return false;
        if (p.track >= ScoreTracks)
            return Fail(p.readIndex, "chord with more than 16 members");
        p.previousMemberLength = p.memberLength;
        p.memberLength = 0;
        p.previousMemberExact = p.memberExact;
        p.memberExact = 0;
        p.mode = InRun;
        p.runIndex = p.readIndex;
        return true;
    case '}':
        if (p.mode != InRun)
            return Fail(p.readIndex, "\"}\" outside a run");
        if (!Close())
            return false;
        p.mode = InChord;
        if (p.track > 0 && p.memberLength != p.previousMemberLength)
            return Fail(p.runIndex, UnequalMembersMessage(p.memberLength, p.previousMemberLength));
        p.track += 1;
        return true;
    default:
        DescribeDisallowedText(p.scoreText, p.readIndex, p.failureText, sizeof p.failureText);
        return Fail(p.readIndex, p.failureText);
    }
}

bool Parse()
{
    if (p.scoreText[0] == '\0')
        return true;
    for (p.readIndex = 0; p.readIndex < ScoreTextSize && p.scoreText[p.readIndex] != '\0'; ++p.readIndex) {
        if (!Handle(p.scoreText[p.readIndex]))
            return false;
    }
    // The end of the text completes what is pending, in whatever bracket it stands.
    if (!CompletePending())
        return false;
    if (p.mode == InChord)
        Warn(p.chordIndex, "chord still open at the end of the score: its \"]\" is missing");
    else if (p.mode == InRun)
        Warn(p.runIndex, "run still open at the end of the score: its \"}\" and the chord's \"]\" are missing");
    return true;
}

}  // namespace

int32_t ScoreNoteSteps(int32_t length, int32_t dots, int32_t tempo)
{
    return NoteSteps(length, dots, tempo);
}

bool ParseScoreText(ScoreError* error, ScoreWarnings* found)
{
    p.tempo = 120;
    p.defaultLength = 4;
    p.octave = 5;
    std::memset(ScoreGrid, 0, sizeof ScoreGrid);
    std::memset(MarkerTable, 0, sizeof MarkerTable);
    p.readIndex = 0;

    p.mode = TopLevel;
    p.pending = None;
    p.number = 0;
    p.dots = 0;
    p.pendingNote = 0;
    p.pendingIndex = 0;
    p.position = 0;
    p.track = 0;
    p.memberLength = 0;
    p.previousMemberLength = 0;
    p.runIndex = 0;
    p.layoutEnd = 0;
    p.memberExact = 0;
    p.previousMemberExact = 0;
    p.chordDivisors = 1;
    p.warnings.count = 0;

    p.chordIndex = 0;
    p.notesLaidOut = 0;
    p.rangeWarned = false;

    const bool valid = Parse();
    if (valid && p.notesLaidOut == 0)
        Warn(0, "empty score: it holds no note or rest, so nothing plays");
    if (found != nullptr)
        *found = p.warnings;
    if (!valid) {
        if (error != nullptr)
            *error = p.failure;
        return false;
    }
    // Playback ends after the last thing laid out, the position after the last character, and
    // at least one step.
    int32_t length = p.position;
    if (p.layoutEnd > length)
        length = p.layoutEnd;
    scoreLength = length > 0 ? length : 1;
    return true;
}

bool ParseScoreString(const char* text, ScoreError* error, ScoreWarnings* warnings)
{
    std::size_t n = 0;
    while (n < ScoreTextSize - 1 && text[n] != '\0')
        ++n;
    std::memcpy(p.scoreText, text, n);
    p.scoreText[n] = '\0';
    return ParseScoreText(error, warnings);
}
