#include "render/perform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "app/synth_state.h"
#include "audio/buffer_cycle.h"
#include "audio/playback_host.h"
#include "platform/platform.h"
#include "render/midi_log_input.h"
#include "render/program.h"
#include "score/parser.h"
#include "score/sequencer.h"

namespace {

// The most buffers --tail adds.
constexpr int TailBuffers = TailSeconds * BuffersPerSecond;

void PrintMarker(const char* text)
{
    std::printf("%d %s\n", static_cast<int>(synth.sequencerStep), text);
}

bool AllVoicesIdle()
{
    for (const Voice& voice : synth.voices) {
        if (voice.stage != Idle)
            return false;
    }
    return true;
}

// The line on a terminal that tells how far the render is: the position, the total and the
// speed, brought up to date once a second of sound.
class Progress {
public:
    Progress(bool shown, int32_t totalBuffers, bool tail)
        : show(shown), total(totalBuffers), withTail(tail), start(std::chrono::steady_clock::now())
    {
    }

    void Show(int32_t buffers)
    {
        if (!show || buffers % BuffersPerSecond != 0)
            return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double seconds = double(buffers) / BuffersPerSecond;
        std::fprintf(stderr, "\r%s: %d s of %d s%s rendered, %.1fx real time ", programName,
                     static_cast<int>(seconds), static_cast<int>((total + BuffersPerSecond / 2) / BuffersPerSecond),
                     withTail ? " and the tail" : "", elapsed > 0 ? seconds / elapsed : 0.0);
        shownOnce = true;
    }

    void Clear()
    {
        if (show && shownOnce)
            std::fprintf(stderr, "\r%*s\r", 72, "");
    }

private:
    bool show;
    int32_t total;
    bool withTail;
    bool shownOnce = false;
    std::chrono::steady_clock::time_point start;
};

void CheckMarkers(MarkerOutput& markers)
{
    if (markers.written && !StandardOutputWritten()) {
        markers.written = false;
        markers.error = errno;
    }
}

}  // namespace

void Perform(const Options& options, Outputs& outputs, MarkerOutput& markers)
{
    static int16_t block[BufferSamples];
    // The progress line goes to standard error when that is a terminal.
    Progress progress(IsTerminal(stderr), scoreLength - 1, options.tail);
    auto goOn = [&]() {
        if (options.markers)
            CheckMarkers(markers);
        return stopSignal == 0 && markers.written && outputs.ErrorText() == nullptr;
    };
    // The outputs take what the record box would, or with --tail every buffer.
    const RecordedBuffers recorded = options.tail ? RecordedBuffers::Every : RecordedBuffers::WhileScorePlays;
    StartPlaybackHost(options.markers ? PrintMarker : nullptr);
    if (options.scorePath != nullptr)
        BeginPlayback();
    int32_t step = 0;
    auto performing = [&]() { return synth.sequencerRunning != 0 || MidiLogGoesOn(step); };
    bool going = performing();
    while (going && goOn()) {
        PlayMidiLogStep(step);
        RefillPlaybackWithInputs(block, midiLogFrames);
        ++step;
        going = performing();
        // Once the score has ended, the buffers of the MIDI log's steps are taken too, except that
        // of its last step, as the record box leaves out the step that ends playback.
        if (BufferRecorded(recorded) || going)
            outputs.Write(block);
        progress.Show(outputs.buffers);
    }
    for (int n = 1; options.tail && n < TailBuffers && !AllVoicesIdle() && goOn(); ++n) {
        RefillPlayback(block);
        outputs.Write(block);
        progress.Show(outputs.buffers);
    }
    progress.Clear();
    CheckMarkers(markers);
    StopPlaybackHost();
}
