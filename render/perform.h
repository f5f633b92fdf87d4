// The file loop of dorvane-render: "Play", then one buffer after another into the outputs until
// playback ends by itself and the MIDI log's last step has played, then the tail if asked; the
// markers printed as their steps play, and a progress line on a terminal.
#pragma once

#include "render/options.h"
#include "render/outputs.h"

// How writing the markers went.
struct MarkerOutput {
    bool written = true;
    int error = 0;  // errno of the first failed write
};

// Plays the loaded score and MIDI log into the outputs: every buffer the record box would take,
// all but the one of the step that ends the performance, then the tail if asked. Stops early for
// a signal, a failed write of an output or of the markers.
void Perform(const Options& options, Outputs& outputs, MarkerOutput& markers);
