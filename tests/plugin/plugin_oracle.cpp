/*
 * Renders a list of timed MIDI messages with the external renderer and turns its output, and the
 * plugin's, into vectors of integers that can be compared element by element. RenderLog writes the
 * text from MidiLogText into a fresh temporary folder, runs the program through the shell, reads
 * the WAV file back and removes the folder before it looks at the exit status. The two Samples16
 * functions bring float output to the same 16-bit scale, one demanding exact values and the other
 * rounding.
 */
#include "tests/plugin/plugin_oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

std::string rendererPath;

namespace {

// A shell word in single quotes.
std::string Quoted(const std::string& word)
{
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string text = "'";
    for (char ch : word)
        text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return text + "'";
}

std::string TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/dorvane-plugin-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy. A failure
    // gives an empty string, which RenderLog checks for.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    return mkdtemp(path.data()) != nullptr ? std::string(path.data()) : std::string();
}

uint32_t Le32(const std::string& b, size_t at)
{
    // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise spread its sign over the higher bits. The caller makes sure that four bytes are
    // there.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

std::string MidiLogText(const std::vector<TimedMessage>& messages, uint32_t endStep)
{
    std::ostringstream text;
    char line[64];
    for (const TimedMessage& m : messages) {
        // Frame 12345 is step 3, frame 345, written as "3+345"; frame 12000 is just "3".
        const unsigned step = unsigned(m.frame / 4000);
        const unsigned frame = unsigned(m.frame % 4000);
        if (frame == 0)
            std::snprintf(line, sizeof line, "%u %02X %02X %02X\n", step, m.bytes[0], m.bytes[1], m.bytes[2]);
        else
            std::snprintf(line, sizeof line, "%u+%u %02X %02X %02X\n", step, frame, m.bytes[0], m.bytes[1], m.bytes[2]);
        text << line;
    }
    std::snprintf(line, sizeof line, "%u FE 00 00\n", endStep);
    text << line;
    return text.str();
}

std::vector<int32_t> RenderLog(const std::vector<TimedMessage>& messages, uint32_t endStep,
                               const std::vector<std::string>& options, std::string* error)
{
    const std::string folder = TemporaryFolder();
    if (folder.empty()) {
        *error = "cannot make a temporary folder";
        return {};
    }
    const std::string log = folder + "/performance.log";
    const std::string wav = folder + "/out.wav";
    // The unnamed stream is closed at the end of this statement, so the log is complete on disk
    // before the renderer starts.
    std::ofstream(log) << MidiLogText(messages, endStep);
    std::string command = Quoted(rendererPath);
    for (const std::string& option : options)
        command += " " + Quoted(option);
    command += " --midi-log " + Quoted(log) + " -o " + Quoted(wav) + " 2>" + Quoted(folder + "/stderr.txt");
    const int status = std::system(command.c_str());
    // Everything is read into memory before the files go; rmdir removes only an empty folder, so
    // the three files are deleted first.
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream errors(folder + "/stderr.txt");
    const std::string errorText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    std::remove(wav.c_str());
    std::remove((folder + "/stderr.txt").c_str());
    rmdir(folder.c_str());
    if (status != 0) {
        *error = command + ": status " + std::to_string(status) + ": " + errorText;
        return {};
    }
    // The chunks after "RIFF" size "WAVE": the samples are the "data" chunk's.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Le32(bytes, at + 4);
        // A data chunk counts only if its declared size fits in the file; a truncated one ends in
        // the error below.
        if (bytes.compare(at, 4, "data") == 0 && at + 8 + size <= bytes.size()) {
            std::vector<int32_t> samples(size / 2);
            // Low byte first; the cast to int16_t restores the sign, so FF FF becomes 65535 and
            // then -1.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(uint16_t(uint8_t(bytes[at + 8 + 2 * i]) | uint8_t(bytes[at + 9 + 2 * i]) << 8));
            return samples;
        }
        // RIFF pads chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    *error = "no data chunk in the renderer's WAV file";
    return {};
}

std::vector<int32_t> Samples16(const std::vector<float>& output)
{
    std::vector<int32_t> samples;
    samples.reserve(output.size());
    for (float x : output) {
        const double scaled = double(x) * 32768.0;
        // 0.5 gives 16384, while 1.0 gives 32768, one too many, and so NotASample. That value lies
        // outside the 16-bit range and can never match a rendered sample.
        samples.push_back(scaled == std::floor(scaled) && scaled >= -32768 && scaled <= 32767 ? int32_t(scaled)
                                                                                               : NotASample);
    }
    return samples;
}

std::vector<int32_t> Samples16Rounded(const std::vector<float>& output)
{
    std::vector<int32_t> samples;
    samples.reserve(output.size());
    for (float x : output) {
        const double scaled = std::round(double(x) * 32768.0);
        // Full scale is clamped here instead of marked: 1.0 becomes 32767.
        samples.push_back(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : int32_t(scaled));
    }
    return samples;
}
