// The score box for the page: the parser's verdict on the text with the line and column of each
// message, as dorvane-render reports them, and the notes sounding at a point of the playback,
// from where the parser recorded each note in the text. The page's own instance of the core runs
// these; the worklet's instance plays.
#include <cstdint>

#include <emscripten/emscripten.h>

#include "score/parser.h"
#include "web/table_field.h"

namespace {

struct ScoreMessage {
    int32_t index;
    int32_t line;
    int32_t column;
    int32_t isError;
    const char* text;
};

// The warnings in the parser's order, then the error if there is one. Written by DorvaneCheckScore;
// read by the page through DorvaneScoreMessage*, DorvaneScoreWarningsBeyond.
ScoreMessage messages[MaxScoreWarnings + 1];
int32_t messageCount = 0;
int32_t warningsBeyond = 0;  // warnings past the list: counted only

void AddMessage(int32_t index, bool isError, const char* text)
{
    long line = 0;
    long column = 0;
    ScoreTextPlace(scoreParser.scoreText, static_cast<std::size_t>(index), &line, &column);
    messages[messageCount++] = ScoreMessage{index, static_cast<int32_t>(line), static_cast<int32_t>(column),
                                            isError ? 1 : 0, text};
}

// The steps followed so far, and the text of the note each track sounds; begin -1 for none.
// Written by DorvaneFollowScore as the page follows the worklet's steps; read by
// DorvaneSoundingText.
int32_t followedSteps = 0;
ScoreTextSpan sounding[ScoreTracks];

void ForgetSounding()
{
    followedSteps = 0;
    for (ScoreTextSpan& span : sounding)
        span = ScoreTextSpan{-1, -1};
}

}  // namespace

extern "C" {

// Parses the text in DorvaneScoreText() as "Play" does; 1 for a valid score. The messages are
// then read with DorvaneScoreMessage*(), and the playback is followed from its start.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneCheckScore()
{
    scoreParser.scoreText[ScoreTextSize - 1] = '\0';
    ScoreError error = {0, nullptr};
    ScoreWarnings warnings = {};
    const bool valid = ParseScoreText(&error, &warnings);
    messageCount = 0;
    const int32_t listed = warnings.count < MaxScoreWarnings ? warnings.count : MaxScoreWarnings;
    for (int32_t i = 0; i < listed; ++i)
        AddMessage(warnings.list[i].index, false, warnings.list[i].message);
    warningsBeyond = warnings.count - listed;
    if (!valid)
        AddMessage(error.index, true, error.message);
    ForgetSounding();
    return valid ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreMessageCount()
{
    return messageCount;
}

// Field 0 the byte index in the text, 1 its line, 2 its column (from 1), 3 1 for the error.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreMessageField(int32_t i, int32_t field)
{
    return TableField(messageCount, i, field, [](int32_t k) {
        const ScoreMessage& m = messages[k];
        return Fields(m.index, m.line, m.column, m.isError);
    });
}

// The message, zero-terminated UTF-8, valid until the next check.
EMSCRIPTEN_KEEPALIVE const char* DorvaneScoreMessageText(int32_t i)
{
    return TableEntry(messageCount, i, [](int32_t k) { return messages[k].text; });
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreWarningsBeyond()
{
    return warningsBeyond;
}

// The playback of the last checked score after `steps` steps performed: each track's note starts
// at its start event and ends at its release event. Returns the number of tracks sounding, whose
// text DorvaneSoundingText() gives. Following goes forward; fewer steps than before start over.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneFollowScore(int32_t steps)
{
    if (steps < followedSteps)
        ForgetSounding();
    if (steps > ScoreSteps)
        steps = ScoreSteps;
    for (; followedSteps < steps; ++followedSteps) {
        for (int t = 0; t < ScoreTracks; ++t) {
            const int32_t v = ScoreGrid[followedSteps][t];
            if (v > 0)
                sounding[t] = ScoreNoteText[followedSteps][t];
            else if (v < 0)
                sounding[t] = ScoreTextSpan{-1, -1};
        }
    }
    int32_t count = 0;
    for (const ScoreTextSpan& span : sounding)
        count += span.begin >= 0 ? 1 : 0;
    return count;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreTrackCount()
{
    return ScoreTracks;
}

// Track t's sounding note: field 0 the byte index where its text begins, 1 where it ends; -1 for
// a track that sounds nothing.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundingText(int32_t t, int32_t field)
{
    return TableField(
        ScoreTracks, t, field, [](int32_t k) { return Fields(sounding[k].begin, sounding[k].end); }, -1);
}

}  // extern "C"
