/*
 * Defines the one state record that controls, score and sound share.
 */
#include "app/synth_state.h"

SynthState synth;
