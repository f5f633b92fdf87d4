// The engine record: all that a render or an input changes, handed to the engine and the input
// rules by reference. The window, the renderer and the page keep one, appEngine, with static
// storage; a plugin keeps one per instance. Two records share nothing that either writes.
// Portable: no platform headers here.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "synth/block_storage.h"
#include "synth/random.h"
#include "synth/spans.h"

// What the pedal keeps: whether it is down, and per note how many releases wait for it. Beside
// it, per note, the slots whose voices a note-on started and no note-off has released yet, one bit
// a slot (bit s for slot s): a note-off releases the lowest of those that still sounds the note,
// so that a score playing the same note sounds on; only where none does, the first sounding voice
// of the note, as the computer keyboard's key-up.
struct MidiInputState {
    int32_t pedalDown;
    int32_t heldReleases[NoteCount];
    uint32_t heldSlots[NoteCount];
};

struct Engine {
    SynthState synth;
    RandomGenerator random;  // the random waveforms' source
    MidiInputState midiInput = {};  // the MIDI rule's pedal and held notes (ui/midi_rule.h)
    BuildStorage storage = {};  // the block renderer's working storage
    BufferSpans spans = {};  // the current buffer as rendered in spans (synth/spans.h)
};

// The engine of the window, dorvane-render and the page. `synth` (app/synth_state.h) and
// `midiInput` (ui/midi_rule.h) name its parts; the entry points without an engine argument work
// on it.
extern Engine appEngine;
