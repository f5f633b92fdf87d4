// The parser's messages beyond its fixed texts: what a refusal or warning says from where the parse
// stands, and what an editor needs to show it.
#include "score/parser_messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/message_text.h"

namespace {

// Short name for the one shared parser state. The functions that use it read the current tempo,
// octave and pending note directly, so call them before the parse moves on or resets those fields.
ScoreParser& p = scoreParser;

// Euclid's method: for 12 and 8 the remainders are 4 and then 0, so 4 comes back. With b = 0 the
// result is a unchanged.
int64_t GreatestCommonDivisor(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The tempo nearest the current one at which every length written in the chord is a whole number
// of steps, the faster of two equally near; 0 if there is none.
int32_t NearestWholeTempo()
{
    // A count of 0 means no tempo can work, and testing it first keeps the modulo from dividing by
    // zero. A multiple that does not divide a whole note's steps, such as 7 into 11520, rules out
    // every tempo too.
    if (p.chordDivisors == 0 || WholeNoteSteps % p.chordDivisors != 0)
        return 0;
    const int64_t most = WholeNoteSteps / p.chordDivisors;  // every such tempo divides this
    int32_t nearest = 0;
    for (int64_t t = 1; t <= most; ++t) {
        if (most % t != 0)
            continue;
        // Tempos are tried in rising order, so `<=` lets the later, faster one win a tie. With
        // chordDivisors 12 the candidates divide 960; at t140 both 120 and 160 are 20 away, and
        // 160 is returned.
        if (nearest == 0 || std::llabs(t - p.tempo) <= std::llabs(int64_t{nearest} - p.tempo))
            nearest = static_cast<int32_t>(t);
    }
    return nearest;
}

}  // namespace

// The note's length in steps before any truncation: a whole note's steps / (length x tempo), times 2 - 1/2^dots.
double ExactSteps(int32_t length, int32_t dotCount, int32_t noteTempo)
{
    // Converting to double before multiplying keeps a long length number times a high tempo from
    // overflowing 32 bits. Length 4 at t120 gives 11520 / 480 = 24 steps, and one dot makes it 36.
    const double whole = static_cast<double>(WholeNoteSteps) / (static_cast<double>(length) * noteTempo);
    // Beyond 64 dots the subtracted part is far below what a double can resolve next to 2.0, so
    // the cap changes no result.
    return whole * (2.0 - std::ldexp(1.0, -(dotCount < 64 ? dotCount : 64)));
}

// A note of the chord: a tempo T gives it a whole number of steps, halves of dots included,
// when T x length x 2^dots divides a whole note's steps at tempo 1; for every note of the chord at once when T x their
// least common multiple does.
void CountChordNote(int32_t length, int32_t dotCount)
{
    // Zero is sticky: once a note has ruled out every tempo, later notes of the chord cannot bring
    // one back. The count therefore has to start a chord at a nonzero value, 1 being the neutral
    // one for a least common multiple.
    if (p.chordDivisors == 0)
        return;
    int64_t divisor = length;
    // Doubling stops as soon as the product passes a whole note's steps, so a long row of dots can
    // neither overflow the 64-bit value nor keep the loop busy.
    for (int32_t i = 0; i < dotCount && divisor <= WholeNoteSteps; ++i)
        divisor *= 2;
    if (divisor > WholeNoteSteps) {
        p.chordDivisors = 0;
        return;
    }
    // Least common multiple, dividing before multiplying to keep the product small: 12 with a
    // dotted quarter's 4 x 2 = 8 gives 12 / 4 * 8 = 24.
    p.chordDivisors = p.chordDivisors / GreatestCommonDivisor(p.chordDivisors, divisor) * divisor;
    if (p.chordDivisors > WholeNoteSteps)
        p.chordDivisors = 0;
}

// Picks one of three texts: the lengths differ as written, they differ only by truncation and a
// tempo cures it, or no tempo does. The result points into failureText, which TooShortMessage also
// writes, so it holds only until the next such message.
const char* UnequalMembersMessage(int32_t steps, int32_t expected)
{
    char* const text = p.failureText;
    // Taking the size this way relies on failureText being an array; through a pointer it would be
    // the size of the pointer.
    const std::size_t size = sizeof p.failureText;
    const double larger = p.memberExact > p.previousMemberExact ? p.memberExact : p.previousMemberExact;
    // The lengths before truncation decide whether the notation itself is unequal. They are
    // doubles, so the tolerance, scaled to the larger one, keeps rounding from passing for a
    // difference.
    if (std::fabs(p.memberExact - p.previousMemberExact) > 1e-9 * larger) {
        std::snprintf(text, size,
                      "chord member of %d steps after one of %d steps at t%d: the members of a chord "
                      "are equally long",
                      static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo));
        return text;
    }
    // Here the lengths are equal and only the cutting differs. At t125 a quarter is 23.04 steps,
    // cut to 23, while two eighths of 11.52 are cut to 11 each, 22 together. Their divisors'
    // multiple is 8, and the divisor of 1440 nearest 125 is 120, so t120 is suggested.
    const int32_t nearest = NearestWholeTempo();
    if (nearest > 0) {
        std::snprintf(text, size,
                      "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                      "1/%d s, cut down where they do not come out even; at t%d every length in this "
                      "chord is a whole number of steps",
                      static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo),
                      StepsPerSecond, static_cast<int>(nearest));
        return text;
    }
    std::snprintf(text, size,
                  "chord member of %d steps after one of %d steps at t%d: lengths are whole steps of "
                  "1/%d s, cut down where they do not come out even, and at no tempo is every length "
                  "in this chord a whole number of steps",
                  static_cast<int>(steps), static_cast<int>(expected), static_cast<int>(p.tempo),
                  StepsPerSecond);
    return text;
}

const char* TooShortMessage(int32_t length)
{
    // Above this tempo the division in the other branch would give 0, a useless "at most 0", so
    // the tempo is blamed instead of the length. At t120 the other branch reports 11520 / 120 = 96
    // as the largest length.
    if (p.tempo > WholeNoteSteps)
        std::snprintf(p.failureText, sizeof p.failureText,
                      "tempo %d too fast: at t%d a whole note lasts one step of 1/%d s", static_cast<int>(p.tempo),
                      static_cast<int>(WholeNoteSteps), StepsPerSecond);
    else
        std::snprintf(p.failureText, sizeof p.failureText,
                      "length %d at t%d is shorter than one step of 1/%d s: at t%d a length is at most %d",
                      static_cast<int>(length), static_cast<int>(p.tempo), StepsPerSecond,
                      static_cast<int>(p.tempo), static_cast<int>(WholeNoteSteps / p.tempo));
    return p.failureText;
}

const char* OutsideKeyboardsMessage(int32_t lowest, int32_t highest)
{
    // The warning has a buffer of its own, so writing it leaves a text in failureText intact.
    std::snprintf(p.rangeWarningText, sizeof p.rangeWarningText,
                  "note %d (octave %d) is outside the drawn keyboards' notes %d to %d: it plays, but is "
                  "probably not what was meant (the default octave, \"o5\", starts at note 60)",
                  static_cast<int>(p.pendingNote), static_cast<int>(p.octave), static_cast<int>(lowest),
                  static_cast<int>(highest));
    return p.rangeWarningText;
}

// Returns fixed literals, which no later message overwrites, unlike the texts built in the
// parser's buffers.
const char* ZeroMessage(PendingCommand pending)
{
    switch (pending) {
    // A number after a note is that note's length, so both commands share one text.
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

const char* OutOfRangeMessage(PendingCommand pending)
{
    switch (pending) {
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

// The order of the tests matters: space, tab, capitals and the double quote are taken out before
// the general printable range. What remains, control characters and bytes from 0x7F up, is shown
// as a hexadecimal value.
void DescribeDisallowedCharacter(unsigned char c, char* text, std::size_t size)
{
    const char* const rule = "notes and commands are lower-case letters written without spaces";
    if (c == ' ') {
        std::snprintf(text, size, "character \" \" (a space) not allowed in a score: %s", rule);
    } else if (c == '\t') {
        std::snprintf(text, size, "character 0x09 (a tab) not allowed in a score: %s", rule);
    } else if (c >= 'A' && c <= 'Z') {
        const char lower = static_cast<char>(c - 'A' + 'a');
        // Only letters that mean something in a score get the lower-case hint: "C" suggests "c",
        // while "H" gets the rule alone.
        if (std::strchr("cdefgabrlot", lower) != nullptr)
            std::snprintf(text, size,
                          "character \"%c\" (an upper-case letter) not allowed in a score: %s, as in \"%c\"", c,
                          rule, lower);
        else
            std::snprintf(text, size, "character \"%c\" (an upper-case letter) not allowed in a score: %s", c, rule);
    } else if (c == '"') {
        // Quoted with apostrophes, since the general form would print three double quotes in a
        // row.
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
// Searched by code point, so the order of rows is free, but a code point should appear once: the
// search runs to the end and a later row would win.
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
    // An ASCII byte gets -1 on purpose, which sends it to the single-byte description along with
    // anything that fails to decode. The length passed ends at the text's terminator.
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
            // The leading space belongs to the name, so a character without one reads "U+00E9 not
            // allowed" with a single space.
            std::snprintf(name, sizeof name, " %s", known.name);
            instead = known.instead;
        }
    }
    // Full-width letters and digits, as a Japanese input method types them.
    char halfWidth[64];
    // The offset from the range's first letter picks the ASCII one: U+FF43 is 2 past U+FF41, hence
    // "C" in the name and "c" in the advice. `instead` then points into halfWidth, which must live
    // until the final message is written.
    if (c >= 0xFF41 && c <= 0xFF5A) {
        std::snprintf(name, sizeof name, " FULLWIDTH LATIN SMALL LETTER %c", static_cast<char>('A' + (c - 0xFF41)));
        std::snprintf(halfWidth, sizeof halfWidth, "write \"%c\"", static_cast<char>('a' + (c - 0xFF41)));
        instead = halfWidth;
    } else if (c >= 0xFF21 && c <= 0xFF3A) {
        std::snprintf(name, sizeof name, " FULLWIDTH LATIN CAPITAL LETTER %c", static_cast<char>('A' + (c - 0xFF21)));
        // The advice is lower-case even for a capital, because an upper-case letter would be
        // refused in turn.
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

// Line and column start at 1, and the column counts bytes, not characters. The index must not lie
// past the text's terminator.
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
