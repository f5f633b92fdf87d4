// One instance of the instrument, without the LV2 glue (lv2_plugin.cpp): its sound, its engine
// and the frames it plays out. The glue hands it the control values of each block, the MIDI
// messages at their frames and the frames between them.
#pragma once

#include <cstdint>

#include "audio/buffer_cycle.h"
#include "plugin/plugin_ports.h"
#include "plugin/sound_snapshot.h"
#include "sound/sound.h"

struct PluginInstance {
    Sound sound;                       // as the ports and the MIDI controllers left it
    int32_t controlValues[ControlCount];  // the control ports' values as last seen
    uint32_t seed;                     // of the random source, at each activation
    int16_t buffer[BufferSamples];     // the engine's buffer being played out
    int32_t bufferUsed;                // its frames played out
    SoundSnapshot published;           // the sound for the state's save
    bool portsTaken;                   // the next block takes the ports' values as they stand
};

// The instance on this sound. The control ports' values in the next block are taken as they stand,
// without setting anything: a restored sound is not undone by ports that still hold other values.
void SetInstanceSound(PluginInstance& instance, const Sound& sound);

// A freshly started engine on the instance's sound, its random source seeded from the instance's seed.
void ActivateInstance(PluginInstance& instance);

// The control ports' values at the start of a block: each that changed since the last block sets
// its trackbar or list, through the panel's rule, until a MIDI controller moves it.
void SetControls(PluginInstance& instance, const int32_t values[ControlCount]);

// One MIDI event's bytes, through the MIDI rule; anything but a short message is ignored.
void PlayMidi(PluginInstance& instance, const uint8_t* bytes, uint32_t size);

// The next frames of sound, each sample the engine's 16-bit sample / 32768.
void RenderInstance(PluginInstance& instance, float* left, float* right, uint32_t frames);

// The sound as it stands, for the state's save (from the audio thread).
void PublishInstanceSound(PluginInstance& instance);
