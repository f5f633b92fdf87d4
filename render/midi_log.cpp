/*
 * Reads a MIDI log line by line and appends one message for each line that holds one, stopping at
 * the first malformed line. ParseMidiLog cuts the text into lines and ReadLine reads one through a
 * LineReader, whose position, left at the fault, gives the error's column. The last message
 * appended is what the next line's step and frame are compared with, so the list comes out in
 * playing order.
 */
#include "render/midi_log.h"

#include <cstring>

#include "app/synth_state.h"
#include "score/parser.h"

namespace {

// The error texts spell out 28799 and 3999 as plain words, so a change of either constant stops
// the build until they are rewritten.
static_assert(ScoreSteps == 28800, "the messages name the last step");
static_assert(BufferFrames == 4000, "the messages name the last frame");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line, text[start, end): a message appended, nothing for a blank or comment line, or an error
// message with its offset in the line.
struct LineReader {
    const char* text;
    std::size_t at;
    std::size_t end;

    // Past the line's end this gives a line feed, which is no digit, blank or hexadecimal digit,
    // so the callers' tests fail there without a bounds check of their own.
    char Peek() const { return at < end ? text[at] : '\n'; }
    void SkipBlanks()
    {
        while (at < end && IsBlank(text[at]))
            ++at;
    }
    bool AtDigit() const { return Peek() >= '0' && Peek() <= '9'; }
    // The digits here as a number below limit into value; false, back at the first digit, once
    // they reach the limit.
    bool ReadNumberBelow(int64_t limit, int64_t* value)
    {
        const std::size_t start = at;
        *value = 0;
        while (AtDigit()) {
            *value = *value * 10 + (Peek() - '0');
            // Tested after each digit, so a long run of digits cannot overflow: below a limit of
            // 28800 the value reaches at most 28799 * 10 + 9 = 287999 before it is refused.
            if (*value >= limit) {
                at = start;
                return false;
            }
            ++at;
        }
        return true;
    }
};

const char* ReadLine(LineReader& r, const MidiLogMessage* previous, std::vector<MidiLogMessage>* messages)
{
    r.SkipBlanks();
    if (r.at == r.end || r.Peek() == '#')
        return nullptr;
    if (!r.AtDigit())
        return "expected a step number, 0 to 28799";
    const std::size_t stepStart = r.at;
    int64_t step = 0;
    if (!r.ReadNumberBelow(ScoreSteps, &step))
        return "step number past the last step of the timeline's 600 s, 28799";
    const int32_t previousStep = previous != nullptr ? previous->step : 0;
    if (step < previousStep) {
        r.at = stepStart;
        return "step number less than the step of the line before";
    }
    MidiLogMessage message = {static_cast<int32_t>(step), {0, 0, 0}, 0};
    if (r.Peek() == '+') {
        ++r.at;
        if (!r.AtDigit())
            return "expected a frame number after '+', 0 to 3999";
        const std::size_t frameStart = r.at;
        int64_t frame = 0;
        if (!r.ReadNumberBelow(BufferFrames, &frame))
            return "frame number past the last frame of the step, 3999";
        // Equal frames pass, so several messages may share one moment and keep the order of their
        // lines.
        if (previous != nullptr && step == previous->step && frame < previous->frame) {
            r.at = frameStart;
            return "frame number less than the frame of the line before, in the same step";
        }
        message.frame = static_cast<int32_t>(frame);
    } else if (previous != nullptr && step == previous->step && previous->frame > 0) {
        // After "5+10", a plain "5" means frame 0 and would go back; after "5+0" or "5" it is
        // accepted.
        r.at = stepStart;
        return "frame 0 (a step without '+') less than the frame of the line before, in the same step";
    }
    for (uint8_t& byte : message.bytes) {
        if (!IsBlank(r.Peek()))
            return "expected a blank, then a byte as two hexadecimal digits";
        r.SkipBlanks();
        const int high = HexValue(r.Peek());
        // The second digit is read past Peek, so it needs its own check against the line's end.
        const int low = r.at + 1 < r.end ? HexValue(r.text[r.at + 1]) : -1;
        if (high < 0 || low < 0)
            return "expected a byte as two hexadecimal digits";
        byte = static_cast<uint8_t>(high * 16 + low);
        r.at += 2;
    }
    const std::size_t afterBytes = r.at;
    r.SkipBlanks();
    // A comment needs a blank before it: "7F #x" is accepted, "7F#x" is refused.
    if (r.at < r.end && (r.Peek() != '#' || r.at == afterBytes))
        return "expected the end of the line after the three bytes";
    // Appended once the whole line has passed, so a malformed line leaves no message. This may
    // move the vector's storage, after which previous must not be used.
    messages->push_back(message);
    return nullptr;
}

}  // namespace

bool ParseMidiLog(const char* text, std::size_t length, std::vector<MidiLogMessage>* messages, MidiLogError* error)
{
    // As an editor saving "UTF-8 with BOM" begins the file.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        *error = {1, 1, "character U+FEFF ZERO WIDTH NO-BREAK SPACE not allowed in a MIDI log: save the log without "
                        "a byte order mark"};
        return false;
    }
    long line = 1;
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && !IsLineEnd(text[end]))
            ++end;
        LineReader reader = {text, start, end};
        const MidiLogMessage* previous = messages->empty() ? nullptr : &messages->back();
        if (const char* message = ReadLine(reader, previous, messages)) {
            *error = {line, static_cast<long>(reader.at - start) + 1, message};
            return false;
        }
        // The line's end: a line feed, a carriage return, or the two together.
        if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n')
            ++end;
        // A last line without a line end puts start one past length, which ends the loop as well.
        start = end + 1;
        ++line;
    }
    return true;
}
