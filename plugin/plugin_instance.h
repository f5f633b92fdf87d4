// One instance of the instrument, without the LV2 glue (lv2_plugin.cpp): its sound, its engine
// and the frames it plays out at the host's rate. The glue hands it the control values of each
// block, then the block in pieces of at most pieceHostFrames, each with its MIDI messages at their
// engine frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/buffer_cycle.h"
#include "plugin/plugin_ports.h"
#include "plugin/sound_snapshot.h"
#include "resample/resampler.h"
#include "sound/sound.h"
#include "synth/engine.h"

// About the most engine frames of one piece of a block: the host frames of a piece are as many as
// give this many engine frames, at least one.
constexpr uint32_t PieceEngineFramesMost = 16384;

struct PluginInstance {
    Engine engine;                     // the instance's own: nothing of it is shared
    Sound sound;                       // as the ports and the MIDI controllers left it
    int32_t controlValues[ControlCount];  // the control ports' values as last seen
    uint32_t seed;                     // of the random source, at each activation
    int32_t bufferFrame;               // where the engine stands in its buffer; BufferFrames between two
    SoundSnapshot published;           // the sound for the state's save
    bool portsTaken;                   // the next block takes the ports' values as they stand
    uint32_t hostRate;
    uint32_t pieceHostFrames;          // the most host frames of a piece
    Resampler resampler;               // from the engine's frames to the host's rate
    std::vector<int16_t> engineFrames;  // one piece's engine frames, interleaved
    uint64_t hostFrame;                // the host frames played since the activation
};

// Everything allocated for the host's rate; false with why filled in where it cannot be played.
bool OpenInstance(PluginInstance& instance, uint32_t hostRate, char* why, std::size_t size);

// The instance on this sound. The control ports' values in the next block are taken as they stand,
// without setting anything: a restored sound is not undone by ports that still hold other values.
void SetInstanceSound(PluginInstance& instance, const Sound& sound);

// A freshly started engine on the instance's sound, its random source seeded from the instance's
// seed, and the resampler's stream started again (allocates).
void ActivateInstance(PluginInstance& instance);

// The control ports' values at the start of a block: each that changed since the last block sets
// its trackbar or list, through the panel's rule, until a MIDI controller moves it.
void SetControls(PluginInstance& instance, const int32_t values[ControlCount]);

// One MIDI event's bytes, through the MIDI rule, at the frame where the engine stands; anything but
// a short message is ignored.
void PlayMidi(PluginInstance& instance, const uint8_t* bytes, uint32_t size);

// The engine frames of a piece of frames host frames: from the engine frame of the piece's first
// host frame to that of the host frame after its last.
std::size_t PieceEngineFrames(const PluginInstance& instance, uint32_t frames);

// The engine frame, from the piece's first, of host frame f of the piece.
std::size_t EngineFrameInPiece(const PluginInstance& instance, uint32_t f);

// The piece's engine frames from engine frame `from` to `to` (from its first), into engineFrames.
void RenderEngine(PluginInstance& instance, std::size_t from, std::size_t to);

// The piece's engine frames, all rendered, to the host's rate: frames host frames into left and
// right, each sample the engine's 16-bit sample / 32768, resampled.
void FinishPiece(PluginInstance& instance, float* left, float* right, uint32_t frames);

// The sound as it stands, for the state's save (from the audio thread).
void PublishInstanceSound(PluginInstance& instance);
