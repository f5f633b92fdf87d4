// The checks of the output's path before anything is opened for writing: never the score itself,
// never a pipe, socket or terminal that cannot take a file whose header is written last.
#pragma once

#include <string>

// -1 if outputPath (null for the record box's own name) is usable, else the exit status, the reason
// reported. formatName names the file's kind in the message ("WAV"); scorePath (or null) and
// scoreName are the score's path and its name in messages, midiLogPath the MIDI log's (or null):
// the output is neither.
int RefuseUnusableOutput(const char* outputPath, const char* formatName, const char* scorePath,
                         const char* scoreName, bool fromStdin, const char* midiLogPath);

// True when path names the score's own file, through any link, or the file that standard input
// reads when the score comes from there.
bool OutputIsScore(const char* path, const char* scorePath, bool fromStdin);

// The folder that the file at path goes in, when there is no such folder: "/nonexistent" for
// "/nonexistent/out.wav". False when it exists, or the path names no folder.
bool MissingFolder(const char* path, std::string* folder);
