/*
 * Runs one render from the command line to the exit status. Nearly every step returns -1 to go on,
 * or a status of 0 or more that RenderMain returns at once, the message already printed. The
 * sound, MIDI log and score are loaded and checked before OpenOutputs opens where the render goes.
 * Perform then fills the outputs, and FinishOutput closes them and derives the status from their
 * result, stopSignal and the markers.
 */
#include "render/render.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "render/midi_input.h"
#include "render/options.h"
#include "render/midi_log_input.h"
#include "render/perform.h"
#include "render/program.h"
#include "record/wave_io.h"
#include "render/output_path.h"
#include "render/outputs.h"
#include "render/score_input.h"
#include "render/sound_input.h"
#include "synth/random.h"

namespace {

// A freshly started synthesizer with the panel set as asked, seeded once.
void SetUpPanel(const Options& options)
{
    ApplySound(options.sound);
    // Without a given seed the clock's seconds are used, so a render that must be repeatable needs
    // its seed given.
    RandomSeed(options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr)));
}

// The outputs finished with what was rendered, or the file removed when it is not whole: the exit
// status. A file named after the current time is named once it is written.
int FinishOutput(const Options& options, Outputs& outputs, const MarkerOutput& markers)
{
    // Comes first, so a failed output gives ExitFile even when a signal stopped the render as
    // well.
    if (!FinishOutputs(&outputs))
        return ExitFile;
    const char* outputName = outputs.fileName.c_str();
    if (stopSignal != 0) {
        // Counted in the synthesizer's buffers at SampleRate, whatever outputs.fileRate is; the
        // double keeps the fraction of a second.
        const double seconds = outputs.buffers * double{BufferFrames} / SampleRate;
        if (outputs.file != nullptr)
            std::fprintf(stderr,
                         "%s: stopped by %s after %.2f s of sound (%u buffers); %s holds what was rendered\n",
                         programName, SignalName(stopSignal), seconds, static_cast<unsigned>(outputs.buffers),
                         outputName);
        else
            std::fprintf(stderr, "%s: stopped by %s after %.2f s of sound (%u buffers)\n", programName,
                         SignalName(stopSignal), seconds, static_cast<unsigned>(outputs.buffers));
        // The shells' convention for a program ended by a signal: SIGINT, number 2, gives 130.
        return 128 + stopSignal;
    }
    if (!markers.written) {
        std::fprintf(stderr, "%s: cannot write the markers to standard output: %s; %s removed\n", programName,
                     std::strerror(markers.error), outputName);
        if (outputs.file != nullptr)
            RemoveOrdinaryFile(outputName);
        return ExitFile;
    }
    // With no output path given, the user has not chosen the name and learns it here.
    if (options.outputPath == nullptr && outputs.file != nullptr)
        std::fprintf(stderr, "%s: wrote %s\n", programName, outputName);
    return ExitWritten;
}

}  // namespace

int RenderMain(int argc, char** argv)
{
    Options options;
    int status = ParseOptions(argc, argv, &options);
    if (status >= 0)
        return status;
    if (options.help || options.version || options.listSounds)
        return ShowHelpOrVersion(options);
    if ((status = LoadSoundInput(&options)) >= 0)
        return status;
    // -1 from the save means success, and becomes ExitWritten because nothing is left to render.
    if (options.scorePath == nullptr && options.midiLogPath == nullptr)  // only --save-sound
        return (status = SaveSoundOutput(options, false)) >= 0 ? status : ExitWritten;

    // With a MIDI log alone scorePath is null, so it is tested before strcmp, and scoreName is
    // null too.
    const bool fromStdin = options.scorePath != nullptr && std::strcmp(options.scorePath, "-") == 0;
    const char* scoreName = fromStdin ? "<stdin>" : options.scorePath;
    if ((status = RefuseUnusableOutput(options.outputPath, OutputKindName(options), options.scorePath, scoreName,
                                       fromStdin, options.midiLogPath)) >= 0)
        return status;
    if ((status = LoadMidiLog(options.midiLogPath)) >= 0)
        return status;
    Outputs outputs;
    if ((status = ChooseOutputs(options, &outputs)) >= 0)
        return status;
    // Stays empty for a text score, which LoadScore has parsed by the time it returns; bytes in it
    // are a MIDI file that LoadMidi still has to take.
    std::vector<uint8_t> midi;
    if (options.scorePath != nullptr && (status = LoadScore(options.scorePath, scoreName, &midi)) >= 0)
        return status;
    // Whether the input is a MIDI file is known only from its contents, so these options are
    // checked after LoadScore.
    if (midi.empty() && (options.toScore || options.drums)) {
        if (options.scorePath == nullptr)
            return UsageError("%s is for MIDI files, and none is given", options.toScore ? "--to-score" : "--drums");
        if (options.toScore)
            return UsageError("--to-score converts a MIDI file, and %s is a score", scoreName);
        return UsageError("--drums is for MIDI files, and %s is a score", scoreName);
    }
    // After LoadScore, so that a text score with an error ends the run before the sound file is
    // written.
    if ((status = SaveSoundOutput(options, fromStdin)) >= 0)
        return status;
    if (!midi.empty() && (status = LoadMidi(midi, scoreName, options)) >= 0)
        return status;
    SetUpPanel(options);
    if ((status = OpenOutputs(options, &outputs)) >= 0)
        return status;

    // Perform returns no status: how it ended is read from markers, outputs and stopSignal.
    MarkerOutput markers;
    Perform(options, outputs, markers);
    ShowMidiSummary();
    return FinishOutput(options, outputs, markers);
}
