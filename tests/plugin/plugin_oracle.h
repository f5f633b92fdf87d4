// What the plugin's tests compare it with: dorvane-render run as a user runs it, on a MIDI log of
// the same messages at the same frames and the same sound as options; and the plugin's output as
// 16-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One short message at an engine frame from the start (4000 frames a step at 192000 Hz).
struct TimedMessage {
    uint64_t frame;
    uint8_t bytes[3];
};

// The log's text: "STEP B B B", or "STEP+FRAME B B B" for a message within its step; a last line
// of an ignored message at endStep, so that the render lasts endStep whole steps.
std::string MidiLogText(const std::vector<TimedMessage>& messages, uint32_t endStep);

// dorvane-render's interleaved samples for the log, with these options ("--seed", "1", ...); empty
// when it fails, with *error saying why.
std::vector<int32_t> RenderLog(const std::vector<TimedMessage>& messages, uint32_t endStep,
                               const std::vector<std::string>& options, std::string* error);

// The plugin's float samples as the 16-bit samples they carry, x * 32768; one that is not a whole
// 16-bit sample is NotASample.
constexpr int32_t NotASample = 1 << 20;
std::vector<int32_t> Samples16(const std::vector<float>& output);

// The same rounded to the nearest 16-bit sample, halves away from zero, for a resampled output.
std::vector<int32_t> Samples16Rounded(const std::vector<float>& output);

// The path of the renderer, set from the test's command line.
extern std::string rendererPath;
