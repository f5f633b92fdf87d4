// The sound files of dorvane-render: --sound read first, with the options' own fields laid over
// it, and --save-sound written with the sound that the options give. A refused sound file is a
// usage error; one that cannot be read or written is a file error.
#pragma once

#include "render/options.h"

// The --sound file or factory sound, or the --random-sound, if one is given, then --mutate, under
// the options' own fields, into options->sound: -1, else the exit status, the reason reported.
int LoadSoundInput(Options* options);

// The sound written to the --save-sound file, if one is given: -1, else the exit status, the
// reason reported. A path that names the score's file is refused, and nothing is written.
int SaveSoundOutput(const Options& options, bool fromStdin);
