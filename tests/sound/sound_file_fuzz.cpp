// Arbitrary bytes as a sound file: the reader accepts them or refuses them with a message naming
// the file, without touching the sound it refuses, and briefly; what it accepts writes out as a
// file that reads back to the same sound and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/sound.h"
#include "sound/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Sound sound = DefaultSound();
    sound.keys[FrequencyModulation][60] = true;
    const Sound before = sound;
    std::string message;
    if (!ReadSoundText(text, size, "f.json", &sound, &message)) {
        if (message.rfind("f.json: ", 0) != 0 || message.size() <= 8 || std::memcmp(&sound, &before, sizeof sound) != 0)
            std::abort();
        // Names and values are shown cut short: the reader's own refusals stay short however long
        // the file's names are.
        if (message.rfind("f.json: not valid JSON: ", 0) != 0 && message.size() > 400)
            std::abort();
        return 0;
    }
    for (int row = 0; row < RowCount; ++row) {
        if (sound.waveform[row] >= WaveformCount)
            std::abort();
    }
    const std::string written = WriteSoundText(sound);
    Sound again = DefaultSound();
    if (!ReadSoundText(written.data(), written.size(), "f.json", &again, &message) ||
        !SameSound(again, sound) || std::strcmp(again.name, sound.name) != 0 ||
        std::strcmp(again.description, sound.description) != 0 || WriteSoundText(again) != written)
        std::abort();
    return 0;
}
