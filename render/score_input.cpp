#include "render/score_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "render/program.h"
#include "score/midi_file.h"
#include "score/parser.h"

namespace {

// The score text as read, one byte more than the score box takes, to notice a longer one. Written
// and read by the score input alone, before the parse copies it.
char readBuffer[ScoreTextSize + 1];

// Reads the score, at most capacity bytes; false with errno set when it cannot be read. A MIDI file
// is read into midi instead, whole up to one byte past the largest one read.
bool ReadScore(const char* path, char* text, std::size_t capacity, std::size_t* length, std::vector<uint8_t>* midi)
{
    std::FILE* file = nullptr;
    if (std::strcmp(path, "-") == 0) {
        SetBinaryMode(stdin);
        file = stdin;
    } else {
        file = std::fopen(path, "rb");
        if (file == nullptr)
            return false;
    }
    errno = 0;
    *length = std::fread(text, 1, capacity, file);
    if (!std::ferror(file) && LooksLikeMidiFile(reinterpret_cast<const uint8_t*>(text), *length)) {
        // One byte more than a MIDI file may hold is enough for the conversion to refuse it.
        midi->assign(text, text + *length);
        char chunk[65536];
        for (std::size_t n = 1; n > 0 && midi->size() <= MidiFileLimit;) {
            n = std::fread(chunk, 1, std::min(sizeof chunk, MidiFileLimit + 1 - midi->size()), file);
            midi->insert(midi->end(), chunk, chunk + n);
        }
    }
    const bool ok = !std::ferror(file);
    const int why = errno;
    if (file != stdin)
        std::fclose(file);
    errno = why != 0 ? why : EIO;
    return ok;
}

// FILE:LINE:COLUMN: KIND: MESSAGE, for the byte at index.
void Report(const char* name, const char* text, std::size_t index, const char* kind, const char* message)
{
    long line = 0;
    long column = 0;
    ScoreTextPlace(text, index, &line, &column);
    std::fprintf(stderr, "%s:%ld:%ld: %s: %s\n", name, line, column, kind, message);
}

int InvalidScore(const char* name, const char* text, std::size_t index, const char* message)
{
    Report(name, text, index, "error", message);
    return ExitInvalidScore;
}

void ShowWarnings(const char* name, const char* text, const ScoreWarnings& warnings)
{
    const int32_t shown = warnings.count < MaxScoreWarnings ? warnings.count : MaxScoreWarnings;
    for (int32_t i = 0; i < shown; ++i)
        Report(name, text, static_cast<std::size_t>(warnings.list[i].index), "warning", warnings.list[i].message);
    if (warnings.count > shown)
        std::fprintf(stderr, "%s: %d more warnings of the same kind\n", name,
                     static_cast<int>(warnings.count - shown));
}

// A command-line argument that reads as a score rather than a file name: only the notation's
// characters, with a note letter or a rest among them.
bool LooksLikeNotation(const char* text)
{
    bool note = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (std::strchr("cdefgabr", *c) != nullptr)
            note = true;
        else if (std::strchr("lot0123456789.+-<>#[]{}", *c) == nullptr)
            return false;
    }
    return note;
}

// How to render a text that was given where the score file's name goes, in the shell's own words.
void SuggestStandardInput(const char* text)
{
    if (!commandPrompt) {
        std::fprintf(stderr,
                     "%s: SCORE is a file; to render the text '%s' itself, pass it through standard input: "
                     "echo '%s' | %s -o out.wav -\n",
                     programName, text, text, programName);
        return;
    }
    // A command prompt (cmd.exe) keeps quotes, and its echo writes every space up to a "|" or
    // "&&": the text goes bare, right against them. Each side of a pipe reads its command a second
    // time, and would take an escaped "<" or ">" for a redirection: such a text goes through a file,
    // out.txt beside the out.wav that either command writes.
    if (std::strpbrk(text, "<>") == nullptr) {
        std::fprintf(stderr,
                     "%s: SCORE is a file; to render the text '%s' itself, pass it through standard input: "
                     "echo %s| %s.exe -o out.wav -\n",
                     programName, text, text, programName);
        return;
    }
    std::fprintf(stderr, "%s: SCORE is a file; to render the text '%s' itself, write it to a file first: >out.txt echo ",
                 programName, text);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '<' || *c == '>')
            std::fputc('^', stderr);
        std::fputc(*c, stderr);
    }
    std::fprintf(stderr, "&& %s.exe -o out.wav out.txt\n", programName);
}

}  // namespace

std::string OtherKindRefusal(FileKind kind, const char* what)
{
    std::string refusal = FileKindRefusal(kind, what);
    if (kind == FileKind::MidiFile)
        refusal += "; give it as SCORE";
    else if (kind == FileKind::SoundFile)
        refusal += "; give it with --sound";
    return refusal;
}

int LoadScore(const char* path, const char* scoreName, std::vector<uint8_t>* midi)
{
    std::size_t length = 0;
    const bool read = ReadScore(path, readBuffer, sizeof readBuffer - 1, &length, midi);
    if (stopSignal != 0) {
        std::fprintf(stderr, "%s: stopped by %s before rendering; nothing written\n", programName,
                     SignalName(stopSignal));
        return 128 + stopSignal;
    }
    if (!read) {
        const int why = errno;
        std::fprintf(stderr, "%s: cannot read %s: %s\n", programName, scoreName, std::strerror(why));
        // No such file; on Windows, a name with "<" or ">" in it cannot be one.
        if ((why == ENOENT || why == EINVAL) && LooksLikeNotation(path))
            SuggestStandardInput(path);
        return ExitFile;
    }
    if (!midi->empty())
        return -1;
    readBuffer[length] = '\0';
    // A file of another kind is named, not refused at its first odd byte; binary data at its
    // first zero byte.
    const FileKind kind = KindOfFileStart(reinterpret_cast<const uint8_t*>(readBuffer), length);
    if (kind != FileKind::Text)
        return InvalidScore(scoreName, readBuffer, kind == FileKind::Binary ? std::strlen(readBuffer) : 0,
                            OtherKindRefusal(kind, "a score").c_str());
    if (length > ScoreTextSize - 1)
        return InvalidScore(scoreName, readBuffer, ScoreTextSize - 1, "score longer than 32767 characters");

    ScoreError error = {0, ""};
    ScoreWarnings warnings;
    const bool valid = ParseScoreString(readBuffer, &error, &warnings);
    ShowWarnings(scoreName, readBuffer, warnings);
    if (!valid)
        return InvalidScore(scoreName, readBuffer, static_cast<std::size_t>(error.index), error.message);
    return -1;
}
