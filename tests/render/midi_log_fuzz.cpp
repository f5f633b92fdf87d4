// Arbitrary bytes as a MIDI log: the reader accepts them or points at a place inside them, and
// what it accepts is in order (steps, and frames within a step) and plays through the MIDI rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/synth_state.h"
#include "render/midi_log.h"
#include "score/parser.h"
#include "ui/midi_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<MidiLogMessage> messages;
    MidiLogError error = {0, 0, nullptr};
    if (!ParseMidiLog(text, size, &messages, &error)) {
        long lines = 1;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'));
        if (error.message == nullptr || error.line < 1 || error.line > lines || error.column < 1 ||
            static_cast<size_t>(error.column) > size + 1)
            std::abort();
        return 0;
    }
    synth = SynthState{};
    ResetMidiInput();
    int32_t previous = 0;
    int32_t previousFrame = 0;
    for (const MidiLogMessage& m : messages) {
        if (m.step < previous || m.step >= ScoreSteps || m.frame < 0 || m.frame >= BufferFrames ||
            (m.step == previous && m.frame < previousFrame))
            std::abort();
        previous = m.step;
        previousFrame = m.frame;
        ApplyMidiMessage(m.bytes[0], m.bytes[1], m.bytes[2]);
    }
    return 0;
}
