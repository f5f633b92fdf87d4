// One pass over the score text, without look-ahead: a command letter makes its command pending,
// the digits, dots and accidentals after it are its argument, and it takes effect when the next
// command character arrives or the text ends.
#include "score/parser.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/message_text.h"

// The timeline (ScoreGrid, MarkerTable, scoreLength; see parser.h): written by every successful
// parse and by FillScoreTimeline (a MIDI file laid on it, midi_score.cpp); read by the sequencer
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

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool FailWith(int32_t index, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(p.failureText, sizeof p.failureText, format, arguments);
    va_end(arguments);
    return Fail(index, p.failureText);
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

// A whole note's steps / (length x tempo), and half of that again for the first dot, half of the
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

// The note's length in steps before any truncation: a whole note's steps / (length x tempo), times 2 - 1/2^dots.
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
// when T x length x 2^dots divides a whole note's steps at tempo 1; for every note of the chord at once when T x their
// least common multiple does.
void CountChordNote(int32_t length, int32_t dotCount)
{
    if (p.chordDivisors == 0)
        return;
    int64_t divisor = length;
    for (int32_t i = 0; i < dotCount && divisor <= WholeNoteSteps; ++i)
        divisor *= 2;
    if (divisor > WholeNoteSteps) {
        p.chordDivisors = 0;
        return;
    }
    p.chordDivisors = p.chordDivisors / GreatestCommonDivisor(p.chordDivisors, divisor) * divisor;
    if (p.chordDivisors > WholeNoteSteps)
        p.chordDivisors = 0;
}

// The tempo nearest the current one at which every length written in the chord is a whole number
// of steps, the faster of two equally near; 0 if there is none.
int32_t NearestWholeTempo()
{
    if (p.chordDivisors == 0 || WholeNoteSteps % p.chordDivisors != 0)
        return 0;
    const int64_t most = WholeNoteSteps / p.chordDivisors;  // every such tempo divides this
    int32_t nearest = 0;
    for (int64_t t = 1; t <= most; ++t) {
        if (most % t != 0)
            continue;
        if (nearest == 0 || std::llabs(t - p.tempo) <= std::llabs(int64_t{nearest} - p.tempo))
            nearest = static_cast<int32_t>(t);
    }
    return nearest;
}

// A chord member of `steps` steps after one of `expected`: musically equal lengths that came out
// differently once cut to whole steps, or lengths that differ as written.
bool MemberLengthFailure(int32_t index, int32_t steps, int32_t expected)
{
    const double larger = p.memberExact > p.previousMemberExact ? p.memberExact : p.previousMemberExact;
    if (std::fabs(p.memberExact - p.previousMemberExact) > 1e-9 * larger)
        return FailWith(index,
                        "chord member of %d steps after one of %d steps at t%d: the members of a chord "
                        "are equally long",
                        static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo));
    const int32_t nearest = NearestWholeTempo();
    if (nearest > 0)
        return FailWith(index,
                        "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                        "1/%d s, cut down where they do not come out even; at t%d every length in this "
                        "chord is a whole number of steps",
                        static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo),
                        StepsPerSecond, static_cast<int>(nearest));
    return FailWith(index,
                    "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                    "1/%d s, cut down where they do not come out even, and at no tempo is every length "
                    "in this chord a whole number of steps",
                    static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo),
                    StepsPerSecond);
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
    std::snprintf(p.rangeWarningText, sizeof p.rangeWarningText,
                  "note %d (octave %d) is outside the drawn keyboards' notes %d to %d: it plays, but is "
                  "probably not what was meant (the default octave, \"o5\", starts at note 60)",
                  static_cast<int>(p.pendingNote), static_cast<int>(p.octave), LowestDrawnNote, HighestDrawnNote);
    Warn(p.pendingIndex, p.rangeWarningText);
}

bool CompleteNote()
{
    const int32_t length = p.number != 0 ? p.number : p.defaultLength;
    const int32_t steps = NoteSteps(length, p.dots, p.tempo);
    if (steps == 0 && p.tempo > WholeNoteSteps)
        return FailWith(p.pendingIndex, "tempo %d too fast: at t%d a whole note lasts one step of 1/%d s",
                        static_cast<int>(p.tempo), static_cast<int>(WholeNoteSteps), StepsPerSecond);
    if (steps == 0)
        return FailWith(p.pendingIndex,
                        "length %d at t%d is shorter than one step of 1/%d s: at t%d a length is at most %d",
                        static_cast<int>(length), static_cast<int>(p.tempo), StepsPerSecond,
                        static_cast<int>(p.tempo), static_cast<int>(WholeNoteSteps / p.tempo));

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
            return MemberLengthFailure(p.pendingIndex, steps, p.previousMemberLength);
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

// A number may not begin with 0: what a 0 there would have meant.
const char* ZeroMessage()
{
    switch (p.pending) {
    case Note:
    case Length:
        return "a length of 0 is not allowed: lengths are 1 (a whole note), 2, 4, 8 and so on";
    case Tempo:
        return "a tempo of 0 is not allowed: the tempo is quarter notes per minute, as in \"t120\"";
    case Octave:
        return "an octave of 0 is not allowed: octaves are numbered from 1, as in \"o4\"";
    case Marker:
        return "a marker of 0 is not allowed: markers are numbered from 1, as in \"#1\"";
    case None:
        break;
    }
    return "number beginning with 0";
}

// The command whose number has left the 32-bit range.
const char* OutOfRangeMessage()
{
    switch (p.pending) {
    case Note:
    case Length:
        return "length out of range: a number is at most 2147483647";
    case Tempo:
        return "tempo out of range: a number is at most 2147483647";
    case Octave:
        return "octave out of range: a number is at most 2147483647";
    case Marker:
        return "marker number out of range: a number is at most 2147483647";
    case None:
        break;
    }
    return "number out of range: a number is at most 2147483647";
}

bool Digit(char c)
{
    const int32_t digit = c - '0';
    if (p.pending == None)
        return Fail(p.readIndex, "digit without a command");
    if (digit == 0 && p.number == 0)
        return Fail(p.readIndex, ZeroMessage());
    const int64_t grown = int64_t{p.number} * 10 + digit;
    if (grown > Int32Max)
        return Fail(p.pendingIndex, OutOfRangeMessage());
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
            return MemberLengthFailure(p.runIndex, p.memberLength, p.previousMemberLength);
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

namespace {

// Characters likely to slip into a score from a word processor or a Japanese input method.
struct CharacterName {
    uint32_t codePoint;
    const char* name;
    const char* instead;  // what to write instead, or null
};
constexpr CharacterName likelyCharacters[] = {
    {0x00A0, "NO-BREAK SPACE", "leave it out"},
    {0x2013, "EN DASH", "a flat is \"-\""},
    {0x2019, "RIGHT SINGLE QUOTATION MARK", nullptr},
    {0x201C, "LEFT DOUBLE QUOTATION MARK", nullptr},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK", nullptr},
    {0x2212, "MINUS SIGN", "a flat is \"-\""},
    {0x266D, "MUSIC FLAT SIGN", "a flat is \"-\", as in \"b-\""},
    {0x266F, "MUSIC SHARP SIGN", "a sharp is \"+\", as in \"c+\""},
    {0x3000, "IDEOGRAPHIC SPACE", "leave it out"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE", "save the score without a byte order mark"},
    {0xFF03, "FULLWIDTH NUMBER SIGN", "write \"#\""},
    {0xFF0B, "FULLWIDTH PLUS SIGN", "write \"+\""},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS", "write \"-\""},
    {0xFF0E, "FULLWIDTH FULL STOP", "write \".\""},
    {0xFF1C, "FULLWIDTH LESS-THAN SIGN", "write \"<\""},
    {0xFF1E, "FULLWIDTH GREATER-THAN SIGN", "write \">\""},
    {0xFF3B, "FULLWIDTH LEFT SQUARE BRACKET", "write \"[\""},
    {0xFF3D, "FULLWIDTH RIGHT SQUARE BRACKET", "write \"]\""},
    {0xFF5B, "FULLWIDTH LEFT CURLY BRACKET", "write \"{\""},
    {0xFF5D, "FULLWIDTH RIGHT CURLY BRACKET", "write \"}\""},
};

}  // namespace

void DescribeDisallowedText(const char* text, int32_t index, char* message, std::size_t size)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text) + index;
    const int64_t code = at[0] >= 0x80 ? DecodeUtf8(at, std::strlen(text + index)) : -1;
    if (code < 0) {
        DescribeDisallowedCharacter(at[0], message, size);
        return;
    }
    const uint32_t c = static_cast<uint32_t>(code);
    char name[64] = "";
    const char* instead = nullptr;
    for (const CharacterName& known : likelyCharacters) {
        if (known.codePoint == c) {
            std::snprintf(name, sizeof name, " %s", known.name);
            instead = known.instead;
        }
    }
    // Full-width letters and digits, as a Japanese input method types them.
    char halfWidth[64];
    if (c >= 0xFF41 && c <= 0xFF5A) {
        std::snprintf(name, sizeof name, " FULLWIDTH LATIN SMALL LETTER %c", static_cast<char>('A' + (c - 0xFF41)));
        std::snprintf(halfWidth, sizeof halfWidth, "write \"%c\"", static_cast<char>('a' + (c - 0xFF41)));
        instead = halfWidth;
    } else if (c >= 0xFF21 && c <= 0xFF3A) {
        std::snprintf(name, sizeof name, " FULLWIDTH LATIN CAPITAL LETTER %c", static_cast<char>('A' + (c - 0xFF21)));
        std::snprintf(halfWidth, sizeof halfWidth, "write \"%c\"", static_cast<char>('a' + (c - 0xFF21)));
        instead = halfWidth;
    } else if (c >= 0xFF10 && c <= 0xFF19) {
        static const char* const digitNames[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR",
                                                 "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
        std::snprintf(name, sizeof name, " FULLWIDTH DIGIT %s", digitNames[c - 0xFF10]);
        std::snprintf(halfWidth, sizeof halfWidth, "write \"%c\"", static_cast<char>('0' + (c - 0xFF10)));
        instead = halfWidth;
    }
    if (instead != nullptr)
        std::snprintf(message, size, "character U+%04X%s not allowed in a score: %s", static_cast<unsigned>(c), name,
                      instead);
    else
        std::snprintf(message, size, "character U+%04X%s not allowed in a score", static_cast<unsigned>(c), name);
}

void ScoreTextPlace(const char* text, std::size_t index, long* line, long* column)
{
    *line = 1;
    *column = 1;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) {
            *line += 1;
            *column = 1;
        } else if (text[i] != '\r') {
            *column += 1;
        }
    }
}
