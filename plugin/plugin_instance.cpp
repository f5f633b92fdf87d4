/*
 * Keeps a sound and a running engine in step, and turns the engine's 16-bit frames into audio at
 * the host's rate. Port values and MIDI messages act on the engine and on instance.sound, which is
 * then published for a reader on another thread. RenderEngine fills engineFrames span by span,
 * with PlayMidi between spans, and FinishPiece resamples the piece and moves hostFrame on.
 * OpenInstance has to come before them, as it sizes engineFrames and opens the resampler.
 */
#include "plugin/plugin_instance.h"

#include "app/synth_state.h"
#include "resample/engine_frame.h"
#include "synth/random.h"
#include "synth/spans.h"
#include "ui/midi_rule.h"
#include "ui/panel_layout.h"

namespace {

// The control of the named trackbar with this control id, or -1.
int32_t ControlOfTrackbar(int32_t id)
{
    for (int32_t k = 0; k < TrackbarCount; ++k) {
        if (namedTrackbars[k].id == id)
            return k;
    }
    return -1;
}

void SetControl(PluginInstance& instance, uint32_t c, int32_t value)
{
    // The sound is set first because the trackbar branch reads the position back from it, with the
    // offset already added.
    SetSoundControl(&instance.sound, c, value);
    if (ControlIsTrackbar(c))
        SetTrackbarParameter(instance.engine.synth, namedTrackbars[c].id, instance.sound.position[c]);
    else
        instance.engine.synth.waveform[c - TrackbarCount] = static_cast<uint32_t>(value);
}

// Before an input: the engine brought to its frame when that is inside a buffer, so that the
// input takes effect there.
void PrepareForInput(PluginInstance& instance)
{
    if (instance.bufferFrame > 0 && instance.bufferFrame < BufferFrames)
        PrepareInput(instance.engine);
}

}  // namespace

void SetInstanceSound(PluginInstance& instance, const Sound& sound)
{
    instance.sound = sound;
    for (uint32_t c = 0; c < ControlCount; ++c)
        instance.controlValues[c] = SoundControlValue(sound, c);
    instance.portsTaken = false;
    ApplySound(instance.engine.synth, sound);
    PublishSound(instance.published, sound);
}

bool OpenInstance(PluginInstance& instance, uint32_t hostRate, char* why, std::size_t size)
{
    instance.hostRate = hostRate;
    instance.hostFrame = 0;
    // The product is taken in 64 bits, since 16384 * hostRate no longer fits 32 bits from 262144
    // Hz on. A host at twice SampleRate gets pieces of 32768 frames.
    const uint64_t pieceHostFrames = uint64_t{PieceEngineFramesMost} * hostRate / SampleRate;
    instance.pieceHostFrames = pieceHostFrames > 0 ? static_cast<uint32_t>(pieceHostFrames) : 1;
    // The extra frame leaves room for pieces later in the stream, whose two rounded ends can lie
    // one engine frame further apart than those of a piece from frame 0.
    const std::size_t most = EngineFrameAt(instance.pieceHostFrames, hostRate) + 1;
    instance.engineFrames.assign(2 * most, 0);
    return instance.resampler.Open(hostRate, most, why, size);
}

void ActivateInstance(PluginInstance& instance)
{
    Engine& engine = instance.engine;
    engine.synth = SynthState{};
    ApplySound(engine.synth, instance.sound);
    ResetMidiInput(engine.midiInput);
    RandomSeed(engine.random, instance.seed);
    instance.bufferFrame = BufferFrames;
    char why[160];
    OpenInstance(instance, instance.hostRate, why, sizeof why);
}

void SetControls(PluginInstance& instance, const int32_t values[ControlCount])
{
    // If a restored sound holds 9 and the port still says 5, the 5 is only remembered here; the
    // sound keeps 9 until the port moves, say to 6.
    if (!instance.portsTaken) {
        for (uint32_t c = 0; c < ControlCount; ++c)
            instance.controlValues[c] = values[c];
        instance.portsTaken = true;
        return;
    }
    bool changed = false;
    for (uint32_t c = 0; c < ControlCount; ++c) {
        if (values[c] == instance.controlValues[c])
            continue;
        // Once is enough: the engine renders nothing between the changes, so all of them take
        // effect at the same frame.
        if (!changed)
            PrepareForInput(instance);
        instance.controlValues[c] = values[c];
        SetControl(instance, c, values[c]);
        changed = true;
    }
    if (changed)
        PublishInstanceSound(instance);
}

void PlayMidi(PluginInstance& instance, const uint8_t* bytes, uint32_t size)
{
    // A short message has one to three bytes; one of fewer takes 0 for the rest, as the page's.
    if (size == 0 || size > 3)
        return;
    const uint8_t data1 = size > 1 ? bytes[1] : 0;
    const uint8_t data2 = size > 2 ? bytes[2] : 0;
    PrepareForInput(instance);
    const MidiEffect effect = ApplyMidiMessage(instance.engine, bytes[0], data1, data2);
    // The engine has already taken the message; what follows copies its effect into the sound, so
    // that a save or a later activation keeps it.
    for (int32_t t = 0; t < effect.thumbCount; ++t) {
        const int32_t k = ControlOfTrackbar(effect.thumbIds[t]);
        if (k >= 0)
            instance.sound.position[k] = effect.thumbPositions[t];
    }
    const int32_t row = effect.listId != 0 ? WaveformRowOfList(effect.listId) : -1;
    if (row >= 0)
        instance.sound.waveform[row] = static_cast<uint32_t>(effect.listItem);
    if (effect.repaintKeys) {
        for (int r = FrequencyModulation; r <= AmplitudeModulation; ++r) {
            for (int n = 0; n < NoteCount; ++n)
                instance.sound.keys[r][n] = instance.engine.synth.noteFlags[r][n] != 0;
        }
    }
    PublishInstanceSound(instance);
}

std::size_t PieceEngineFrames(const PluginInstance& instance, uint32_t frames)
{
    // Subtracting two absolute positions keeps rounding from building up: pieces ending at host
    // frames a and b add up to exactly EngineFrameAt(b) - EngineFrameAt(0).
    return EngineFrameAt(instance.hostFrame + frames, instance.hostRate) -
           EngineFrameAt(instance.hostFrame, instance.hostRate);
}

std::size_t EngineFrameInPiece(const PluginInstance& instance, uint32_t f)
{
    return PieceEngineFrames(instance, f);
}

void RenderEngine(PluginInstance& instance, std::size_t from, std::size_t to)
{
    int16_t* out = instance.engineFrames.data() + 2 * from;
    for (std::size_t left = to - from; left > 0;) {
        if (instance.bufferFrame == BufferFrames)
            instance.bufferFrame = 0;
        const int32_t start = instance.bufferFrame;
        // A span stops at the buffer's end. With 100 frames left and 40 to that end, this turn
        // fills 40 and the next starts a new buffer for the other 60, if it is that long.
        const int32_t end = left < static_cast<std::size_t>(BufferFrames - start) ? start + static_cast<int32_t>(left)
                                                                                  : BufferFrames;
        FillSpan(instance.engine, out, start, end);
        out += 2 * (end - start);
        left -= static_cast<std::size_t>(end - start);
        instance.bufferFrame = end;
    }
}

void FinishPiece(PluginInstance& instance, float* left, float* right, uint32_t frames)
{
    // The count depends on hostFrame, which therefore moves on only at the end, after the push.
    instance.resampler.Push(instance.engineFrames.data(), PieceEngineFrames(instance, frames));
    std::size_t ready = instance.resampler.Ready();
    if (ready > frames)
        ready = frames;
    instance.resampler.Pull(left, right, ready);
    // Never short while the resampler keeps its promise; silence where it has failed.
    for (std::size_t i = ready; i < frames; ++i)
        left[i] = right[i] = 0.0f;
    instance.hostFrame += frames;
}

void PublishInstanceSound(PluginInstance& instance)
{
    PublishSound(instance.published, instance.sound);
}
