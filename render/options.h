// The command line of dorvane-render: one table of its options, which both checks them and prints
// the usage text, so that every range shown is the range checked.
#pragma once

#include <cstdint>

#include "audio_output/output_format.h"
#include "sound/sound.h"

struct Options {
    const char* scorePath = nullptr;
    const char* midiLogPath = nullptr;  // a MIDI log played with the score, or instead of one
    const char* outputPath = nullptr;
    Sound sound = DefaultSound();
    SoundFieldsGiven given = {};  // the fields of sound that options set, over a sound file's
    const char* soundPath = nullptr;      // --sound: a file, or else a factory sound's name
    const char* saveSoundPath = nullptr;  // --save-sound
    bool randomSound = false;             // --random-sound SEED
    uint32_t randomSoundSeed = 0;
    bool mutate = false;                  // --mutate SEED
    uint32_t mutateSeed = 0;
    bool seedGiven = false;
    uint32_t seed = 0;
    bool tail = false;
    bool markers = false;
    const char* formatName = nullptr;  // --format, else the output's extension names the format
    uint32_t rate = 0;                 // --rate, 0 when not given
    int quality = -1;                  // --quality, -1 when not given
    bool play = false;                 // --play
    bool toScore = false;  // a MIDI file printed as score text instead
    bool drums = false;    // a MIDI file's percussion channel played
    bool help = false;
    bool version = false;
    bool listSounds = false;  // --list-sounds
};

// The most --tail adds after the last step, in seconds.
constexpr int TailSeconds = 10;

// Fills options from the command line; returns -1 when it is usable, else the exit status (a
// usage error already reported).
int ParseOptions(int argc, char** argv, Options* options);

// Not a step: the help text, the version or the factory sounds, as options asks; the exit status.
int ShowHelpOrVersion(const Options& options);
