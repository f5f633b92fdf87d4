/*
 * Maps control numbers to ranges, symbols and fields of a Sound, splitting at TrackbarCount
 * between trackbars and waveform lists, so that the plugin and the Turtle generator agree on every
 * port.
 */
#include "plugin/plugin_ports.h"

#include <cmath>
#include <cstdio>

ControlRange ControlValueRange(uint32_t c)
{
    if (ControlIsTrackbar(c)) {
        const NamedTrackbar& named = namedTrackbars[c];
        return {NamedTrackbarMinimum(named), NamedTrackbarMaximum(named), NamedTrackbarDefault(named)};
    }
    const int row = static_cast<int>(c) - TrackbarCount;
    return {0, WaveformCount - 1, static_cast<int32_t>(DefaultSound().waveform[row])};
}

void ControlSymbol(uint32_t c, char* text, std::size_t size)
{
    const char* name = ControlIsTrackbar(c) ? namedTrackbars[c].name : waveformListNames[c - TrackbarCount];
    std::snprintf(text, size, "%s", name);
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '-')
            *p = '_';
    }
}

int32_t ControlValue(uint32_t c, float value)
{
    const ControlRange range = ControlValueRange(c);
    // NaN fails both comparisons below, so it is caught first. Those comparisons also keep
    // infinities and huge values away from lround; in between, 2.5 becomes 3.
    if (std::isnan(value))
        return range.initial;
    if (value <= static_cast<float>(range.minimum))
        return range.minimum;
    if (value >= static_cast<float>(range.maximum))
        return range.maximum;
    return static_cast<int32_t>(std::lround(value));
}

int32_t SoundControlValue(const Sound& sound, uint32_t c)
{
    // The inverse of SetSoundControl: with an offset of 2, position 5 reads as 3, and setting 3
    // stores 5 again.
    if (ControlIsTrackbar(c))
        return sound.position[c] - namedTrackbars[c].positionOffset;
    return static_cast<int32_t>(sound.waveform[c - TrackbarCount]);
}

void SetSoundControl(Sound* sound, uint32_t c, int32_t value)
{
    if (ControlIsTrackbar(c))
        sound->position[c] = value + namedTrackbars[c].positionOffset;
    else
        sound->waveform[c - TrackbarCount] = static_cast<uint32_t>(value);
}
