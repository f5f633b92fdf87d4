/*
 * Ties the names of waveforms, trackbars and key lists to the numbers the synthesizer uses, and
 * fills, merges, compares and applies sounds through those tables. A sound's position[k] belongs
 * to namedTrackbars[k], so the loops here walk both with one index. Positions are held as the
 * trackbar has them; positionOffset matters only where a value is shown or given by name.
 * ApplySound is the step that carries a sound into the synthesizer's state.
 */
#include "sound/sound.h"

#include <cstring>

#include "app/control_ids.h"

// The index is the waveform's number: FindWaveform returns it and the sound file reader stores it
// as the waveform, so the order must follow the waveform constants.
const char* const soundWaveformNames[WaveformCount] = {"sine",     "square",          "sawtooth",
                                                  "triangle", "sample-and-hold", "noise"};

const char* const waveformListNames[RowCount] = {"wave", "fm-wave", "am-wave"};

const char* const keyListNames[RowCount] = {nullptr, "fm-keys", "am-keys"};

// An octave shift of 0 is stored as its centre, OctaveCentre or AmOctaveCentre; the other controls
// have offset 0, so value and position are equal.
const NamedTrackbar namedTrackbars[TrackbarCount] = {
    {"overdrive", OverdriveId, 0},       {"duty", SquareDutyId, 0},           {"apex", TriangleApexId, 0},
    {"level", VoiceLevelId, 0},          {"octave", VoiceOctaveId, OctaveCentre},
    {"fm-depth", FmDepthId, 0},          {"fm-octave", FmOctaveId, OctaveCentre},
    {"am-depth", AmDepthId, 0},          {"am-octave", AmOctaveId, AmOctaveCentre},
    {"attack-level", AttackLevelId, 0},  {"attack", AttackTimeId, 0},         {"decay", DecayTimeId, 0},
    {"sustain", SustainLevelId, 0},      {"release", ReleaseTimeId, 0},
};

int32_t FindWaveform(const char* text)
{
    for (int32_t i = 0; i < WaveformCount; ++i) {
        if (std::strcmp(text, soundWaveformNames[i]) == 0)
            return i;
    }
    return -1;
}

// The index serves both namedTrackbars and Sound::position. The match is exact, case included, and
// -1 has to be ruled out before indexing.
int32_t FindNamedTrackbar(const char* name)
{
    for (int32_t k = 0; k < TrackbarCount; ++k) {
        if (std::strcmp(name, namedTrackbars[k].name) == 0)
            return k;
    }
    return -1;
}

// The result of FindTrackbar is used at once, so every id in namedTrackbars must be one it finds.
// With an offset of 5, a trackbar minimum of 0 would become the value -5.
int32_t NamedTrackbarMinimum(const NamedTrackbar& named)
{
    return FindTrackbar(named.id)->minimum - named.positionOffset;
}

int32_t NamedTrackbarMaximum(const NamedTrackbar& named)
{
    return FindTrackbar(named.id)->maximum - named.positionOffset;
}

int32_t NamedTrackbarDefault(const NamedTrackbar& named)
{
    return FindTrackbar(named.id)->initialPosition - named.positionOffset;
}

Sound DefaultSound()
{
    // Zeroing switches every key off and leaves the name and description empty; the loops then set
    // what does not start at zero.
    Sound sound = {};
    for (int row = 0; row < RowCount; ++row)
        sound.waveform[row] = Sine;
    for (int k = 0; k < TrackbarCount; ++k)
        sound.position[k] = FindTrackbar(namedTrackbars[k].id)->initialPosition;
    return sound;
}

void OverrideSound(Sound* base, const Sound& given, const SoundFieldsGiven& which)
{
    for (int row = 0; row < RowCount; ++row) {
        if (which.waveform[row])
            base->waveform[row] = given.waveform[row];
        // Keys that are off are copied too, so a given list that is empty clears the base's list.
        if (which.keys[row]) {
            for (int n = 0; n < NoteCount; ++n)
                base->keys[row][n] = given.keys[row][n];
        }
    }
    for (int k = 0; k < TrackbarCount; ++k) {
        if (which.position[k])
            base->position[k] = given.position[k];
    }
}

void ApplySound(SynthState& synth, const Sound& sound)
{
    for (int row = 0; row < RowCount; ++row)
        synth.waveform[row] = sound.waveform[row];
    for (int k = 0; k < TrackbarCount; ++k)
        SetTrackbarParameter(synth, namedTrackbars[k].id, sound.position[k]);
    // Writes 0 as well as 1, so keys left on by an earlier sound go off. Rows outside this range
    // keep their flags, so notes held there are not touched.
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = 0; n < NoteCount; ++n)
            synth.noteFlags[row][n] = sound.keys[row][n] ? 1 : 0;
    }
}

void ApplySound(const Sound& sound)
{
    ApplySound(synth, sound);
}

namespace {

// The limit leaves out the terminator, so into needs limit + 1 bytes, and it must not overlap
// text. If a two-byte character fills bytes 47 and 48 and the limit is 48, text[48] is a
// continuation byte, so the cut moves back to 47 and the whole character is dropped.
void CopyCut(char* into, std::size_t limit, const char* text)
{
    std::size_t length = std::strlen(text);
    if (length > limit) {
        length = limit;
        // Back to the start of the character the limit falls in.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(into, text, length);
    into[length] = '\0';
}

}  // namespace

void SetSoundName(Sound* sound, const char* name)
{
    CopyCut(sound->name, SoundNameLimit, name);
}

void SetSoundDescription(Sound* sound, const char* description)
{
    CopyCut(sound->description, SoundDescriptionLimit, description);
}

// Compares settings, not audio: one trackbar a single position apart is enough to differ. Keys are
// compared only in the rows that ApplySound sets.
bool SameSound(const Sound& a, const Sound& b)
{
    for (int row = 0; row < RowCount; ++row) {
        if (a.waveform[row] != b.waveform[row])
            return false;
    }
    for (int k = 0; k < TrackbarCount; ++k) {
        if (a.position[k] != b.position[k])
            return false;
    }
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = 0; n < NoteCount; ++n) {
            if (a.keys[row][n] != b.keys[row][n])
                return false;
        }
    }
    return true;
}

void KeepShownName(Sound* sound, const Sound& shown)
{
    // When the sounds differ, the sound keeps whatever name and description it already had; they
    // are not cleared here.
    if (SameSound(*sound, shown)) {
        SetSoundName(sound, shown.name);
        SetSoundDescription(sound, shown.description);
    }
}
