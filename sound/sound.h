// A sound: what the panel sets, by the names the renderer's options and the sound files use. The
// three waveforms, the fourteen trackbars (a position, or an octave shift that maps onto one) and
// the keys switched on in the FM and AM keyboards. Portable.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "ui/trackbars.h"

// The waveforms' names, in list order: "sine" is Sine, "noise" is Noise.
extern const char* const soundWaveformNames[WaveformCount];

// The waveform named text, or -1.
int32_t FindWaveform(const char* text);

// The names of the three waveform lists, by keyboard row: "wave", "fm-wave", "am-wave".
extern const char* const waveformListNames[RowCount];

// The names of the two lists of keys switched on, by keyboard row: "fm-keys", "am-keys"; the top
// row has none (null).
extern const char* const keyListNames[RowCount];

// A trackbar by name. Its value is its position, or for an octave the shift itself: position =
// value + positionOffset, so its range is the trackbar's own less the offset.
struct NamedTrackbar {
    const char* name;
    int32_t id;
    int32_t positionOffset;
};

extern const NamedTrackbar namedTrackbars[TrackbarCount];

// The named trackbar called name, or -1.
int32_t FindNamedTrackbar(const char* name);

// The range and the start-up value of a named trackbar, in its value's terms.
int32_t NamedTrackbarMinimum(const NamedTrackbar& named);
int32_t NamedTrackbarMaximum(const NamedTrackbar& named);
int32_t NamedTrackbarDefault(const NamedTrackbar& named);

// The longest name and description a sound carries, in bytes of UTF-8.
constexpr int SoundNameLimit = 48;
constexpr int SoundDescriptionLimit = 160;

struct Sound {
    uint32_t waveform[RowCount];
    int32_t position[TrackbarCount];  // trackbar positions, in the order of namedTrackbars
    bool keys[RowCount][NoteCount];   // only the FM and AM rows are used
    // What the sound is called and what it is, for a bank's lists; empty for a sound set by hand.
    // Zero-terminated UTF-8 without control characters. Neither changes what is heard.
    char name[SoundNameLimit + 1];
    char description[SoundDescriptionLimit + 1];
};

// Which fields of a sound were given, as command-line options give them: a waveform, a trackbar,
// a whole list of keys.
struct SoundFieldsGiven {
    bool waveform[RowCount];
    bool position[TrackbarCount];
    bool keys[RowCount];
};

// The fields of given that were given replace those of base; a list of keys replaces the list.
// The name and the description stay those of base.
void OverrideSound(Sound* base, const Sound& given, const SoundFieldsGiven& which);

// The sound of a freshly started synthesizer.
Sound DefaultSound();

// Sets the name or the description, cut at its limit on a whole UTF-8 character.
void SetSoundName(Sound* sound, const char* name);
void SetSoundDescription(Sound* sound, const char* description);

// The same sound to the ear: waveforms, trackbars and keys (names left aside).
bool SameSound(const Sound& a, const Sound& b);

// A sound taken from a panel keeps the name and the description of the sound last shown there
// while it is the same sound: a factory sound saved unchanged is saved under its name, one with a
// control moved as the user's own.
void KeepShownName(Sound* sound, const Sound& shown);

// Sets the state record as the panel would for this sound: waveforms, every trackbar's parameter,
// and the FM and AM keys switched on.
void ApplySound(SynthState& synth, const Sound& sound);
void ApplySound(const Sound& sound);  // on the app's record
