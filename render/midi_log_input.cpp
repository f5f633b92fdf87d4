#include "render/midi_log_input.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/message_text.h"
#include "audio/buffer_cycle.h"
#include "render/midi_log.h"
#include "render/program.h"
#include "render/score_input.h"
#include "score/parser.h"
#include "ui/midi_rule.h"

namespace {

// The --midi-log's messages and the next one to play: written by LoadMidiLog, nextMessage moved
// on by PlayMidiLogStep in each step of the file loop; read by PlayMidiLogStep and MidiLogGoesOn.
std::vector<MidiLogMessage> midiLog;
std::size_t nextMessage = 0;
int32_t currentStep = 0;  // the step PlayMidiLogStep last played, whose buffer is refilled

void PlayMessage(const MidiLogMessage& m)
{
    ApplyMidiMessage(m.bytes[0], m.bytes[1], m.bytes[2]);
}

int32_t NextFrame()
{
    if (nextMessage < midiLog.size() && midiLog[nextMessage].step == currentStep)
        return midiLog[nextMessage].frame;
    return BufferFrames;
}

void PlayFrame(int32_t frame)
{
    for (; nextMessage < midiLog.size() && midiLog[nextMessage].step == currentStep &&
           midiLog[nextMessage].frame <= frame;
         ++nextMessage)
        PlayMessage(midiLog[nextMessage]);
}

}  // namespace

const BufferInputs midiLogFrames = {NextFrame, PlayFrame};

int LoadMidiLog(const char* path)
{
    midiLog.clear();
    nextMessage = 0;
    currentStep = 0;
    ResetMidiInput();
    if (path == nullptr)
        return -1;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", programName, path, std::strerror(errno));
        return ExitFile;
    }
    // One byte more than a log may hold, to notice a larger one.
    std::vector<char> text;
    char chunk[65536];
    errno = 0;
    for (std::size_t n = 1; n > 0 && text.size() <= MidiLogFileLimit;) {
        n = std::fread(chunk, 1, std::min(sizeof chunk, MidiLogFileLimit + 1 - text.size()), file);
        text.insert(text.end(), chunk, chunk + n);
    }
    const bool read = !std::ferror(file);
    const int why = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", programName, path, std::strerror(why));
        return ExitFile;
    }
    if (text.size() > MidiLogFileLimit) {
        std::fprintf(stderr, "%s\n", TooLargeRefusal(path, MidiLogFileLimit, "a MIDI log").c_str());
        return ExitInvalidScore;
    }
    MidiLogError error = {0, 0, nullptr};
    if (ParseMidiLog(text.data(), text.size(), &midiLog, &error))
        return -1;
    // A file of another kind is named instead, binary data at its first zero byte.
    const FileKind kind = KindOfFileStart(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (kind != FileKind::Text) {
        text.push_back('\0');
        const std::size_t at = kind == FileKind::Binary ? std::strlen(text.data()) : 0;
        ScoreTextPlace(text.data(), at, &error.line, &error.column);
        std::fprintf(stderr, "%s:%ld:%ld: error: %s\n", path, error.line, error.column,
                     OtherKindRefusal(kind, "a MIDI log").c_str());
        return ExitInvalidScore;
    }
    std::fprintf(stderr, "%s:%ld:%ld: error: %s\n", path, error.line, error.column, error.message);
    return ExitInvalidScore;
}

void PlayMidiLogStep(int32_t step)
{
    currentStep = step;
    for (; nextMessage < midiLog.size() && (midiLog[nextMessage].step < step ||
                                            (midiLog[nextMessage].step == step && midiLog[nextMessage].frame == 0));
         ++nextMessage)
        PlayMessage(midiLog[nextMessage]);
}

bool MidiLogGoesOn(int32_t step)
{
    if (midiLog.empty())
        return false;
    // A last message inside its step's buffer is heard in that buffer: the log goes on one step
    // more, so that the buffer is taken as the buffers before it are.
    const MidiLogMessage& last = midiLog.back();
    return step <= last.step || (last.frame > 0 && step == last.step + 1);
}
