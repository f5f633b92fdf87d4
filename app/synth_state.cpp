/*
 * Defines one engine and binds two references to state inside it.
 */
#include "synth/engine.h"

Engine appEngine;
SynthState& synth = appEngine.synth;
MidiInputState& midiInput = appEngine.midiInput;
