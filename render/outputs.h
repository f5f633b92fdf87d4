// Where a render's sound goes, chosen from the options: the file (its format by --format or the
// extension, at --rate), the audio device for --play, or both; opened before the first buffer and
// finished after the last.
#pragma once

#include <memory>
#include <string>

#include "audio_output/audio_output.h"
#include "render/options.h"

struct Outputs {
    const OutputFormat* format = nullptr;  // the file's, when there is a file
    uint32_t fileRate = 0;
    std::unique_ptr<AudioOutput> file;
    std::string fileName;
    std::unique_ptr<AudioOutput> device;
    int32_t buffers = 0;  // buffers written

    // Null while all is well, else what failed first.
    const char* ErrorText() const;

    // One buffer of the synthesizer to each output.
    void Write(const int16_t* block);
};

// Whether the file goes to standard output (-o -).
bool ToStandardOutput(const Options& options);

// The file's kind in messages before the options are checked: "WAV", "FLAC (16-bit, lossless)", or
// "sound" for a name no format has.
const char* OutputKindName(const Options& options);

// The file's format and rate from --format, the extension, --rate and --quality, checked against
// each other and against what this build writes: -1 when they fit, else the exit status (reported).
int ChooseOutputs(const Options& options, Outputs* outputs);

// Opens the file, unless --play alone was asked, then the audio device: -1 when they are open,
// else the exit status, reported, with no file left behind.
int OpenOutputs(const Options& options, Outputs* outputs);

// The outputs finished: false, the reason reported, when one failed (a WAV file is then removed,
// the other formats keep what was encoded whole).
bool FinishOutputs(Outputs* outputs);
