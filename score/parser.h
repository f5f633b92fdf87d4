// The score notation: validation and layout on the 28800-step timeline. Portable.
#pragma once

#include <cstdint>

constexpr int ScoreSteps = 28800;  // 600 s of 1/48 s steps
constexpr int ScoreTracks = 16;
constexpr int ScoreTextSize = 32768;

extern int32_t ScoreGrid[ScoreSteps][ScoreTracks];
extern int32_t MarkerTable[ScoreSteps];
extern char scoreText[ScoreTextSize];

// Where and why a score was refused.
struct ScoreError {
    int32_t index;        // index in the text of the character that begins the offending command
    const char* message;  // a short description
};

// The score's length in steps, as playback ends on it; set by every successful parse.
extern int32_t scoreLength;

// Parses scoreText (zero-terminated). True for a valid score; on refusal, fills error if given.
bool ParseScoreText(ScoreError* error);

// Copies text (cut at 32767 characters) into scoreText and parses it.
bool ParseScoreString(const char* text, ScoreError* error);
