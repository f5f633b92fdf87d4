/*
 * Builds the sound that the render plays and, if asked, writes it to a file. LoadSoundInput starts
 * from a file, a factory sound, a random one or the default, mutates it if told to, lays the given
 * options over it and stores the result in options->sound. SaveSoundOutput writes that same field,
 * so it has to run afterwards.
 */
#include "render/sound_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/program.h"
#include "render/output_path.h"
#include "sound/bank.h"
#include "sound/random_sound.h"
#include "sound/sound_file.h"

namespace {

// Whether --sound names a file that is not there and so may be a factory sound's name: nothing
// opens under it and it has no folder and no ".json" of a file's name.
bool MayBeFactoryName(const char* name)
{
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // The length test keeps the pointer from landing before the start of a short name.
    if (length >= 5 && std::strcmp(name + length - 5, ".json") == 0)
        return false;
    std::FILE* file = std::fopen(name, "rb");
    if (file != nullptr) {
        std::fclose(file);
        return false;
    }
    // A file that exists but cannot be opened, for lack of permission say, is not looked up as a
    // factory name but goes to ReadSoundFile, whose failure is reported.
    return errno == ENOENT;
}

// "no sound file or factory sound 'glas bel'; did you mean 'Glass Bell'?"
int UnknownSound(const char* name)
{
    const std::vector<std::string> nearest = NearestBankNames(name);
    std::string hint;
    // Each separator closes the quote before it and opens the next: names A, B and C give "; did
    // you mean 'A', 'B' or 'C", and the last quote is closed below.
    for (std::size_t i = 0; i < nearest.size(); ++i)
        hint += (i == 0 ? "; did you mean '" : i + 1 == nearest.size() ? "' or '" : "', '") + nearest[i];
    if (!hint.empty())
        hint += "'?";
    return UsageError("no sound file or factory sound '%s'%s (--list-sounds lists the factory sounds)", name,
                      hint.c_str());
}

}  // namespace

int LoadSoundInput(Options* options)
{
    // With none of the three, options->sound stays as it was.
    if (options->soundPath == nullptr && !options->randomSound && !options->mutate)
        return -1;
    if (options->soundPath != nullptr && options->randomSound)
        return UsageError("%s", "--sound and --random-sound both give the sound: give one of them");
    Sound sound = DefaultSound();
    std::string message;
    if (options->randomSound) {
        sound = RandomSound(options->randomSoundSeed);
    } else if (options->soundPath == nullptr) {
        // --mutate alone: the default sound mutated.
    } else if (MayBeFactoryName(options->soundPath)) {
        const int32_t found = FindBankSound(options->soundPath);
        if (found < 0)
            return UnknownSound(options->soundPath);
        sound = BankEntry(found).sound;
    } else {
        const SoundFileResult result = ReadSoundFile(options->soundPath, &sound, &message);
        if (result != SoundFileResult::Read) {
            std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
            return result == SoundFileResult::Refused ? ExitUsage : ExitFile;
        }
    }
    // Mutated before the options are laid over it, so that a field the user gave keeps its exact
    // value.
    if (options->mutate)
        sound = MutateSound(sound, options->mutateSeed);
    // options->sound still holds the given fields here, which is why the new sound is built in a
    // local and assigned last.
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
