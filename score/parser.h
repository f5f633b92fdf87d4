// The score notation: validation and layout on the 28800-step timeline. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ScoreSteps = 28800;  // 600 s of 1/48 s steps
constexpr int ScoreTracks = 16;
constexpr int ScoreTextSize = 32768;

// ScoreGrid[step][track]: 0 no event; n > 0 start note n on the track's voice; n < 0 release it.
extern int32_t ScoreGrid[ScoreSteps][ScoreTracks];
// MarkerTable[step]: 0 no marker; m shows "#m" when the step is performed.
extern int32_t MarkerTable[ScoreSteps];
extern char scoreText[ScoreTextSize];

// Where and why a score was refused.
struct ScoreError {
    int32_t index;        // index in the text of the character that begins the offending command
    const char* message;  // what is wrong and, where it helps, what to write instead; valid until
                          // the next parse
};

// Places where a valid score may not play as meant, such as "c#": "#" starts a marker, it does
// not raise the note. The score plays as written; the window ignores these.
constexpr int MaxScoreWarnings = 16;
struct ScoreWarning {
    int32_t index;        // index in the text of the character warned about
    const char* message;
};
struct ScoreWarnings {
    int32_t count;  // all of them; the first MaxScoreWarnings are in list
    ScoreWarning list[MaxScoreWarnings];
};

// The score's length in steps, as playback ends on it; set by every successful parse (at least 1),
// left as it was by a refused one. 0 before any parse: playback then runs the whole timeline.
extern int32_t scoreLength;

// Parses scoreText (zero-terminated). True for a valid score; on refusal, fills error if given.
// The warnings up to the end or the refusal go to warnings, if given.
// Clears ScoreGrid and MarkerTable first; a refusal keeps what was laid out before it.
bool ParseScoreText(ScoreError* error, ScoreWarnings* warnings = nullptr);

// Copies text (cut at 32767 characters) into scoreText and parses it.
bool ParseScoreString(const char* text, ScoreError* error, ScoreWarnings* warnings = nullptr);

// The message for a byte a score may not hold: the byte as written, or its code when it is not
// printable, and what to write instead for a space, a tab or an upper-case letter.
void DescribeDisallowedCharacter(unsigned char c, char* text, std::size_t size);
