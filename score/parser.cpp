// One pass over the score text, without look-ahead: a command letter makes its command pending,
// the digits, dots and accidentals after it are its argument, and it takes effect when the next
// command character arrives or the text ends.
#include "score/parser.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t ScoreGrid[ScoreSteps][ScoreTracks];
int32_t MarkerTable[ScoreSteps];
char scoreText[ScoreTextSize];
int32_t scoreLength;

namespace {

enum ParseMode : int32_t { TopLevel = 0, InChord = 1, InRun = 2 };

enum PendingCommand : int32_t { None = 0, Note, Length, Octave, Tempo, Marker };

constexpr int64_t Int32Max = 2147483647;
constexpr int64_t Int32Min = -Int32Max - 1;

// A whole note at tempo 1: 4 quarter notes of 60 s at 48 steps per second.
constexpr int64_t WholeNoteSteps = 11520;

// Settings: start values at every parse, last values kept after it.
int32_t tempo = 120;
int32_t defaultLength = 4;
int32_t octave = 5;

int32_t readIndex;

// Working state of one parse.
ParseMode mode;
PendingCommand pending;
int32_t number;
int32_t dots;
int32_t pendingNote;
int32_t pendingIndex;  // where the pending command (or the chord member it belongs to) begins
int32_t position;
int32_t track;
int32_t memberLength;
int32_t previousMemberLength;
int32_t runIndex;  // where the open run's "{" stands
int32_t layoutEnd;  // the step after the latest laid-out note, rest or marker
// For the message on chord members of different lengths: the lengths before truncation to whole
// steps of the member so far and of the one before it, and the least common multiple of the
// divisors of the chord's notes times 2 for each dot (0 once it exceeds a whole note's steps).
double memberExact;
double previousMemberExact;
int64_t chordDivisors;

ScoreError failure;
char failureText[320];
ScoreWarnings warnings;

bool Fail(int32_t index, const char* message)
{
    failure.index = index;
    failure.message = message;
    return false;
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool FailWith(int32_t index, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failureText, sizeof failureText, format, arguments);
    va_end(arguments);
    return Fail(index, failureText);
}

void Warn(int32_t index, const char* message)
{
    if (warnings.count < MaxScoreWarnings)
        warnings.list[warnings.count] = ScoreWarning{index, message};
    if (warnings.count < Int32Max)
        warnings.count += 1;
}

void Extend(int32_t end)
{
    if (end > layoutEnd)
        layoutEnd = end;
}

// 11520 / (length x tempo) steps, and half of that again for the first dot, half of the
// half for the second, and so on, every half truncated. Zero when the product leaves 32 bits.
int32_t NoteSteps(int32_t length, int32_t dotCount, int32_t noteTempo)
{
    const int64_t product = int64_t{length} * noteTempo;
    if (product <= 0 || product > Int32Max)
        return 0;
    int32_t steps = static_cast<int32_t>(WholeNoteSteps / product);
    int32_t part = steps;
    for (int32_t i = 0; i < dotCount && part > 0; ++i) {
        part /= 2;
        steps += part;
    }
    return steps;
}

// The note's length in steps before any truncation: 11520 / (length x tempo), times 2 - 1/2^dots.
double ExactSteps(int32_t length, int32_t dotCount, int32_t noteTempo)
{
    const double whole = static_cast<double>(WholeNoteSteps) / (static_cast<double>(length) * noteTempo);
    return whole * (2.0 - std::ldexp(1.0, -(dotCount < 64 ? dotCount : 64)));
}

int64_t GreatestCommonDivisor(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// A note of the chord: a tempo T gives it a whole number of steps, halves of dots included,
// when T x length x 2^dots divides 11520; for every note of the chord at once when T x their
// least common multiple does.
void CountChordNote(int32_t length, int32_t dotCount)
{
    if (chordDivisors == 0)
        return;
    int64_t divisor = length;
    for (int32_t i = 0; i < dotCount && divisor <= WholeNoteSteps; ++i)
        divisor *= 2;
    if (divisor > WholeNoteSteps) {
        chordDivisors = 0;
        return;
    }
    chordDivisors = chordDivisors / GreatestCommonDivisor(chordDivisors, divisor) * divisor;
    if (chordDivisors > WholeNoteSteps)
        chordDivisors = 0;
}

// The tempo nearest the current one at which every length written in the chord is a whole number
// of steps, the faster of two equally near; 0 if there is none.
int32_t NearestWholeTempo()
{
    if (chordDivisors == 0 || WholeNoteSteps % chordDivisors != 0)
        return 0;
    const int64_t most = WholeNoteSteps / chordDivisors;  // every such tempo divides this
    int32_t nearest = 0;
    for (int64_t t = 1; t <= most; ++t) {
        if (most % t != 0)
            continue;
        if (nearest == 0 || std::llabs(t - tempo) <= std::llabs(int64_t{nearest} - tempo))
            nearest = static_cast<int32_t>(t);
    }
    return nearest;
}

// A chord member of `steps` steps after one of `expected`: musically equal lengths that came out
// differently once cut to whole steps, or lengths that differ as written.
bool MemberLengthFailure(int32_t index, int32_t steps, int32_t expected)
{
    const double larger = memberExact > previousMemberExact ? memberExact : previousMemberExact;
    if (std::fabs(memberExact - previousMemberExact) > 1e-9 * larger)
        return FailWith(index,
                        "chord member of %d steps after one of %d steps at t%d: the members of a chord "
                        "are equally long",
                        static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(tempo));
    const int32_t nearest = NearestWholeTempo();
    if (nearest > 0)
        return FailWith(index,
                        "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                        "1/48 s, cut down where they do not come out even; at t%d every length in this "
                        "chord is a whole number of steps",
                        static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(tempo),
                        static_cast<int>(nearest));
    return FailWith(index,
                    "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                    "1/48 s, cut down where they do not come out even, and at no tempo is every length "
                    "in this chord a whole number of steps",
                    static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(tempo));
}

// Lays out one note or rest of `steps` steps on `track`, starting at `start`.
void LayOut(int32_t start, int32_t steps)
{
    ScoreGrid[start][track] = pendingNote;
    ScoreGrid[start + steps - 1][track] = -pendingNote;
    Extend(start + steps);
}

bool CompleteNote()
{
    const int32_t length = number != 0 ? number : defaultLength;
    if (int64_t{length} * tempo > Int32Max)
        return Fail(pendingIndex, "tempo times length out of range");
    const int32_t steps = NoteSteps(length, dots, tempo);
    if (steps == 0)
        return Fail(pendingIndex, "note or rest shorter than one step");

    switch (mode) {
    case TopLevel:
        if (position + steps > ScoreSteps)
            return Fail(pendingIndex, "note ends after the end of the timeline");
        LayOut(position, steps);
        position += steps;
        return true;
    case InChord:
        if (track >= ScoreTracks)
            return Fail(pendingIndex, "chord with more than 16 members");
        if (position + steps > ScoreSteps)
            return Fail(pendingIndex, "note ends after the end of the timeline");
        previousMemberLength = memberLength;
        memberLength = steps;
        previousMemberExact = memberExact;
        memberExact = ExactSteps(length, dots, tempo);
        CountChordNote(length, dots);
        LayOut(position, steps);
        if (track > 0 && steps != previousMemberLength)
            return MemberLengthFailure(pendingIndex, steps, previousMemberLength);
        track += 1;
        return true;
    case InRun:
        if (position + memberLength + steps > ScoreSteps)
            return Fail(pendingIndex, "note ends after the end of the timeline");
        LayOut(position + memberLength, steps);
        memberLength += steps;
        memberExact += ExactSteps(length, dots, tempo);
        CountChordNote(length, dots);
        return true;
    }
    return true;
}

// Gives the pending command its effect.
bool CompletePending()
{
    switch (pending) {
    case None:
        return true;
    case Marker:
        if (position >= ScoreSteps)
            return Fail(pendingIndex, "marker after the end of the timeline");
        MarkerTable[position] = number;
        if (number != 0)
            Extend(position + 1);
        return true;
    case Length:
        if (number == 0)
            return Fail(pendingIndex, "\"l\" without a length");
        defaultLength = number;
        return true;
    case Octave:
        if (number == 0)
            return Fail(pendingIndex, "\"o\" without an octave");
        octave = number;
        return true;
    case Tempo:
        if (number == 0)
            return Fail(pendingIndex, "\"t\" without a tempo");
        tempo = number;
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
    pending = command;
    pendingIndex = readIndex;
    number = 0;
    return true;
}

// Completes what is pending and leaves nothing pending.
bool Close()
{
    if (!CompletePending())
        return false;
    pending = None;
    number = 0;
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
    if (pending == None)
        return Fail(readIndex, "digit without a command");
    if (digit == 0 && number == 0)
        return Fail(readIndex, "number beginning with 0");
    const int64_t grown = int64_t{number} * 10 + digit;
    if (grown > Int32Max)
        return Fail(pendingIndex, "number out of range");
    number = static_cast<int32_t>(grown);
    return true;
}

bool Accidental(int32_t shift)
{
    if (pending != Note)
        return Fail(readIndex, "accidental without a note");
    const int64_t shifted = int64_t{pendingNote} + shift;
    if (!NoteInRange(shifted))
        return Fail(pendingIndex, "note number out of range");
    pendingNote = static_cast<int32_t>(shifted);
    return true;
}

bool NoteLetter(int semitone)
{
    if (!Begin(Note))
        return false;
    const int64_t note = int64_t{12} * octave + semitone;
    if (!NoteInRange(note))
        return Fail(pendingIndex, "note number out of range");
    pendingNote = static_cast<int32_t>(note);
    dots = 0;
    return true;
}

bool ShiftOctave(int32_t shift)
{
    if (!Close())
        return false;
    const int64_t shifted = int64_t{octave} + shift;
    if (shifted < Int32Min || shifted > Int32Max)
        return Fail(readIndex, "octave out of range");
    octave = static_cast<int32_t>(shifted);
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
        dots += 1;
        return true;
    case '+':
        return Accidental(1);
    case '-':
        return Accidental(-1);
    case 'r':
        if (!Begin(Note))
            return false;
        pendingNote = 0;
        dots = 0;
        return true;
    case 'l':
        return Begin(Length);
    case 'o':
        return Begin(Octave);
    case 't':
        return Begin(Tempo);
    case '#': {
        // "c#4" meant as a sharp: the "#" starts marker 4 and the c plays plain.
        const bool afterNote = pending == Note && scoreText[pendingIndex] != 'r' && readIndex > 0 &&
                               scoreText[readIndex - 1] != '\n' && scoreText[readIndex - 1] != '\r';
        if (!Begin(Marker))
            return false;
        if (afterNote)
            Warn(readIndex, "\"#\" after a note starts a marker, it does not raise the note: a sharp is "
                            "written \"+\", as in \"c+\"");
        return true;
    }
    case '<':
        return ShiftOctave(-1);
    case '>':
        return ShiftOctave(1);
    case '[':
        if (mode != TopLevel)
            return Fail(readIndex, "\"[\" inside a chord");
        if (!Close())
            return false;
        mode = InChord;
        track = 0;
        memberLength = 0;
        memberExact = 0;
        previousMemberExact = 0;
        chordDivisors = 1;
        return true;
    case ']':
        if (mode != InChord)
            return Fail(readIndex, mode == InRun ? "\"]\" inside a run" : "\"]\" outside a chord");
        if (!Close())
            return false;
        position += memberLength;
        mode = TopLevel;
        track = 0;
        return true;
    case '{':
        if (mode != InChord)
            return Fail(readIndex, mode == InRun ? "\"{\" inside a run" : "\"{\" outside a chord");
        if (!Close())
            return false;
        if (track >= ScoreTracks)
            return Fail(readIndex, "chord with more than 16 members");
        previousMemberLength = memberLength;
        memberLength = 0;
        previousMemberExact = memberExact;
        memberExact = 0;
        mode = InRun;
        runIndex = readIndex;
        return true;
    case '}':
        if (mode != InRun)
            return Fail(readIndex, "\"}\" outside a run");
        if (!Close())
            return false;
        mode = InChord;
        if (track > 0 && memberLength != previousMemberLength)
            return MemberLengthFailure(runIndex, memberLength, previousMemberLength);
        track += 1;
        return true;
    default:
        DescribeDisallowedCharacter(static_cast<unsigned char>(c), failureText, sizeof failureText);
        return Fail(readIndex, failureText);
    }
}

bool Parse()
{
    if (scoreText[0] == '\0')
        return true;
    for (readIndex = 0; readIndex < ScoreTextSize && scoreText[readIndex] != '\0'; ++readIndex) {
        if (!Handle(scoreText[readIndex]))
            return false;
    }
    // The end of the text completes what is pending, in whatever bracket it stands.
    return CompletePending();
}

}  // namespace

bool ParseScoreText(ScoreError* error, ScoreWarnings* found)
{
    tempo = 120;
    defaultLength = 4;
    octave = 5;
    std::memset(ScoreGrid, 0, sizeof ScoreGrid);
    std::memset(MarkerTable, 0, sizeof MarkerTable);
    readIndex = 0;

    mode = TopLevel;
    pending = None;
    number = 0;
    dots = 0;
    pendingNote = 0;
    pendingIndex = 0;
    position = 0;
    track = 0;
    memberLength = 0;
    previousMemberLength = 0;
    runIndex = 0;
    layoutEnd = 0;
    memberExact = 0;
    previousMemberExact = 0;
    chordDivisors = 1;
    warnings.count = 0;

    const bool valid = Parse();
    if (found != nullptr)
        *found = warnings;
    if (!valid) {
        if (error != nullptr)
            *error = failure;
        return false;
    }
    // Playback ends after the last thing laid out, the position after the last character, and
    // at least one step.
    int32_t length = position;
    if (layoutEnd > length)
        length = layoutEnd;
    scoreLength = length > 0 ? length : 1;
    return true;
}

bool ParseScoreString(const char* text, ScoreError* error, ScoreWarnings* warnings)
{
    std::size_t n = 0;
    while (n < ScoreTextSize - 1 && text[n] != '\0')
        ++n;
    std::memcpy(scoreText, text, n);
    scoreText[n] = '\0';
    return ParseScoreText(error, warnings);
}

void DescribeDisallowedCharacter(unsigned char c, char* text, std::size_t size)
{
    const char* const rule = "notes and commands are lower-case letters written without spaces";
    if (c == ' ') {
        std::snprintf(text, size, "character \" \" (a space) not allowed in a score: %s", rule);
    } else if (c == '\t') {
        std::snprintf(text, size, "character 0x09 (a tab) not allowed in a score: %s", rule);
    } else if (c >= 'A' && c <= 'Z') {
        const char lower = static_cast<char>(c - 'A' + 'a');
        if (std::strchr("cdefgabrlot", lower) != nullptr)
            std::snprintf(text, size,
                          "character \"%c\" (an upper-case letter) not allowed in a score: %s, as in \"%c\"", c,
                          rule, lower);
        else
            std::snprintf(text, size, "character \"%c\" (an upper-case letter) not allowed in a score: %s", c, rule);
    } else if (c == '"') {
        std::snprintf(text, size, "character '\"' not allowed in a score");
    } else if (c > ' ' && c < 0x7F) {
        std::snprintf(text, size, "character \"%c\" not allowed in a score", c);
    } else {
        std::snprintf(text, size, "character 0x%02X not allowed in a score", static_cast<unsigned>(c));
    }
}
