#include "render/sound_input.h"

#include <cstdio>
#include <string>

#include "render/program.h"
#include "render/output_path.h"
#include "sound/sound_file.h"

int LoadSoundInput(Options* options)
{
    if (options->soundPath == nullptr)
        return -1;
    Sound sound = DefaultSound();
    std::string message;
    const SoundFileResult result = ReadSoundFile(options->soundPath, &sound, &message);
    if (result != SoundFileResult::Read) {
        std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
        return result == SoundFileResult::Refused ? ExitUsage : ExitFile;
    }
    OverrideSound(&sound, options->sound, options->given);
    options->sound = sound;
    return -1;
}

int SaveSoundOutput(const Options& options, bool fromStdin)
{
    if (options.saveSoundPath == nullptr)
        return -1;
    if (options.scorePath != nullptr && OutputIsScore(options.saveSoundPath, options.scorePath, fromStdin))
        return UsageError("the sound file '%s' is the score file; name another sound file", options.saveSoundPath);
    std::string message;
    if (!WriteSoundFile(options.saveSoundPath, options.sound, &message)) {
        std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
        return ExitFile;
    }
    return -1;
}
