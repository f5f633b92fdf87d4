/*
 * Sends rendered blocks to a file, to standard output, to an audio device, or to a file and a
 * device together. ChooseOutputs checks the options and records the format and file rate without
 * opening anything; OpenOutputs then opens what was chosen, Write passes on each block, and
 * FinishOutputs closes up. The Outputs object carries the state between these steps: a null format
 * means that no file is wanted, and a null file or device is skipped. The choosing and opening
 * steps return -1 to go on, else an exit status with the reason already printed.
 */
#include "render/outputs.h"

#include <cstdio>
#include <cstring>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "audio_output/play.h"
#include "audio_output/wave_output.h"
#include "platform/platform.h"
#include "record/wave_io.h"
#include "render/output_path.h"
#include "render/program.h"
#include "score/parser.h"

// The file's error hides the device's when both have one; null means neither reports any.
const char* Outputs::ErrorText() const
{
    if (file != nullptr && file->ErrorText() != nullptr)
        return file->ErrorText();
    return device != nullptr ? device->ErrorText() : nullptr;
}

// The block must hold BufferFrames frames. Nothing is returned, so a failed write has to be looked
// for through ErrorText.
void Outputs::Write(const int16_t* block)
{
    if (file != nullptr)
        file->Write(block, BufferFrames);
    if (device != nullptr)
        device->Write(block, BufferFrames);
    // Counts blocks, not writes: one block sent to both file and device adds 1.
    ++buffers;
}

namespace {

// --play without -o writes no file.
bool WritesFile(const Options& options)
{
    return options.outputPath != nullptr || !options.play;
}

// --format wins over the path's extension, and with neither the first table entry serves. Null
// means that the name or extension given is unknown.
const OutputFormat* NamedFormat(const Options& options)
{
    if (options.formatName != nullptr)
        return FindOutputFormat(options.formatName);
    return options.outputPath != nullptr ? FormatOfPath(options.outputPath) : &outputFormats[0];
}

}  // namespace

bool ToStandardOutput(const Options& options)
{
    return options.outputPath != nullptr && std::strcmp(options.outputPath, "-") == 0;
}

// Falls back to "sound" for an unknown format, so a message can be worded even when the options
// don't name a usable one.
const char* OutputKindName(const Options& options)
{
    const OutputFormat* format = NamedFormat(options);
    return format == nullptr ? "sound" : format->codec == CodecWave ? "WAV" : format->title;
}

int ChooseOutputs(const Options& options, Outputs* outputs)
{
    const bool file = WritesFile(options);
    // Quality is -1 when not given, so --quality 0 counts as given here.
    if (!file && (options.formatName != nullptr || options.quality >= 0))
        return UsageError("%s is for the file, and --play without -o writes none",
                          options.formatName != nullptr ? "--format" : "--quality");
    const OutputFormat* format = NamedFormat(options);
    // The two null cases are told apart by formatName; past both checks format can be
    // dereferenced.
    if (format == nullptr && options.formatName != nullptr)
        return UsageError("unknown format '%s' (%s)", options.formatName, OutputFormatList());
    if (format == nullptr)
        return UsageError("unknown extension '.%s' of the output '%s' (%s; or name one with --format)",
                          PathExtension(options.outputPath), options.outputPath, OutputFormatList());
    if (options.play && !BuildPlays())
        return UsageError("%s", "--play needs the Linux build of dorvane-render");
    // Leaves outputs->format as it was, which must be null for OpenOutputs to open no file.
    if (!file)
        return -1;
    if (ToStandardOutput(options)) {
        // The header goes first and holds the length, known once the score is read.
        if (format->codec != CodecWave || (options.rate != 0 && options.rate != SampleRate) || options.quality >= 0)
            return UsageError("-o - writes WAV at %u Hz only", static_cast<unsigned>(SampleRate));
        if (options.tail)
            return UsageError("%s", "-o - cannot take --tail: the tail's length is known only once it is rendered, "
                                    "and the header goes first; write to a file");
        if (options.markers)
            return UsageError("%s", "-o - cannot take --markers: both would go to standard output");
        if (IsTerminal(stdout)) {
            std::fprintf(stderr, "%s: -o -: standard output is a terminal; send it to a file or a pipe\n",
                         programName);
            return ExitFile;
        }
        outputs->format = format;
        outputs->fileRate = SampleRate;
        return -1;
    }
    if (options.quality >= 0 && !format->lossy)
        return UsageError("--quality is for the lossy formats (ogg, opus, mp3), not %s", format->title);
    char why[160];
    // A rate of 0 marks failure, with the reason in why; otherwise this is the rate the file gets,
    // which need not be spelled out by --rate.
    const uint32_t rate = RateForFormat(*format, options.rate, why, sizeof why);
    if (rate == 0)
        return UsageError("%s", why);
    // A build that cannot play is reported as a usage error, since another build is needed;
    // otherwise the machine's libsndfile is the limit, and the status is ExitFile.
    if (!BuildWrites(*format, rate)) {
        if (!BuildPlays())
            return UsageError("%s at %u Hz needs the Linux build of dorvane-render; this one writes WAV at "
                              "%u Hz only",
                              format->title, static_cast<unsigned>(rate), static_cast<unsigned>(SampleRate));
        std::fprintf(stderr, "%s: the libsndfile of this machine cannot write %s at %u Hz\n", programName,
                     format->title, static_cast<unsigned>(rate));
        return ExitFile;
    }
    outputs->format = format;
    outputs->fileRate = rate;
    return -1;
}

// Needs a successful ChooseOutputs first, and for standard output the score already read, because
// scoreLength sets the length in the header.
int OpenOutputs(const Options& options, Outputs* outputs)
{
    char why[240];
    if (outputs->format != nullptr && ToStandardOutput(options)) {
        // One buffer for every step the score lasts but the last, as the record box takes them.
        const uint32_t dataBytes = static_cast<uint32_t>(scoreLength > 1 ? scoreLength - 1 : 0) * BufferBytes;
        outputs->file = OpenStreamWaveOutput(SampleRate, dataBytes, why, sizeof why, &outputs->fileName);
        if (outputs->file == nullptr) {
            std::fprintf(stderr, "%s: %s: %s\n", programName, outputs->fileName.c_str(), why);
            return ExitFile;
        }
    } else if (outputs->format != nullptr) {
        outputs->file = OpenFileOutput(*outputs->format, options.outputPath, outputs->fileRate, options.quality, why,
                                       sizeof why, &outputs->fileName);
        if (outputs->file == nullptr) {
            std::string folder;
            // Looked at only after the open has failed, to replace the general reason with the
            // name of the missing folder.
            if (options.outputPath != nullptr && MissingFolder(options.outputPath, &folder))
                std::fprintf(stderr, "%s: %s: cannot create the file: there is no folder '%s'\n", programName,
                             outputs->fileName.c_str(), folder.c_str());
            else
                std::fprintf(stderr, "%s: %s: %s\n", programName, outputs->fileName.c_str(), why);
            return ExitFile;
        }
    }
    if (options.play) {
        uint32_t opened = 0;
        // The device is asked for the --rate value or the default, not for fileRate, which was
        // settled for the file's format.
        const uint32_t rate = options.rate != 0 ? options.rate : SampleRate;
        outputs->device = OpenDeviceOutput(rate, &opened, why, sizeof why);
        if (outputs->device == nullptr) {
            std::fprintf(stderr, "%s: %s\n", programName, why);
            // The file was opened first, so a device failure has to undo it: it is finished before
            // its name is passed on for removal.
            if (outputs->file != nullptr) {
                outputs->file->Finish();
                RemoveOrdinaryFile(outputs->fileName.c_str());
            }
            return ExitFile;
        }
        if (opened != rate)
            std::fprintf(stderr, "%s: playing at %u Hz, the audio output's nearest rate to %u Hz\n", programName,
                         static_cast<unsigned>(opened), static_cast<unsigned>(rate));
        else
            std::fprintf(stderr, "%s: playing at %u Hz\n", programName, static_cast<unsigned>(opened));
    }
    return -1;
}

// Both outputs are finished even if the first fails, so a device error does not leave the file
// unfinished. Each failure prints its own line, and one is enough to return false.
bool FinishOutputs(Outputs* outputs)
{
    bool finished = true;
    if (outputs->device != nullptr && !outputs->device->Finish()) {
        std::fprintf(stderr, "%s: %s\n", programName, outputs->device->ErrorText());
        finished = false;
    }
    if (outputs->file != nullptr && !outputs->file->Finish()) {
        // Finish can fail with no error text, hence the general message, as a null must not reach
        // %s.
        const char* why = outputs->file->ErrorText();
        std::fprintf(stderr, "%s: %s: %s\n", programName, outputs->fileName.c_str(),
                     why != nullptr ? why : "cannot write the file");
        finished = false;
    }
    return finished;
}
