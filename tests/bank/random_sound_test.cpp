// Random sounds and mutations, drawn by the thousand and played on the engine: each one heard
// within 100 ms, below its ceiling with four notes at once unless overdrive is drawn, out of its
// attack within 1 s; and each one's file, damaged at random, read or refused cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/synth_state.h"
#include "sound/bank.h"
#include "sound/random_sound.h"
#include "sound/sound_file.h"
#include "synth/random.h"
#include "synth/renderer.h"

namespace {

constexpr int Rate = 192000;

int32_t Control(const Sound& sound, const char* name)
{
    const int32_t k = FindNamedTrackbar(name);
    return sound.position[k] - namedTrackbars[k].positionOffset;
}

// What the guide says the level trackbar sets: the ceiling, 32767 x 2^((P - 100) / 10).
double Ceiling(const Sound& sound)
{
    return 32767.0 * std::pow(2.0, (Control(sound, "level") - 100) / 10.0);
}

struct Heard {
    double firstRms = 0;      // of one note's first 100 ms
    int peak = 0;             // of four notes at once, held to the end of their decay and released
    int attackFrames = 0;     // until the first of the four left its attack, to the buffer
};

double Decibels(double rms)
{
    return 20.0 * std::log10(rms / 32767.0 + 1e-300);
}

Heard Play(const Sound& sound)
{
    Heard heard;
    std::vector<int16_t> buffer(2 * BufferFrames);

    synth = SynthState{};
    RandomSeed(1);
    ApplySound(sound);
    StartVoice(synth.voices[0], 60);
    double sum = 0;
    for (int done = 0; done < Rate / 10; done += BufferFrames) {
        RenderFrames(buffer.data(), BufferFrames);
        for (int i = 0; i < BufferFrames; ++i)
            sum += double(buffer[2 * i]) * buffer[2 * i];
    }
    heard.firstRms = std::sqrt(sum / (Rate / 10));

    synth = SynthState{};
    RandomSeed(1);
    ApplySound(sound);
    const int32_t chord[] = {60, 64, 67, 71};
    for (int v = 0; v < 4; ++v)
        StartVoice(synth.voices[v], chord[v]);
    // Held through attack and decay (each at most 1 s) and a little of the sustain.
    const int held = (Control(sound, "attack") + Control(sound, "decay")) * Rate / 100 + Rate / 4;
    heard.attackFrames = -1;
    for (int done = 0; done < held + Rate / 5; done += BufferFrames) {
        if (done >= held && synth.voices[0].stage != Release) {
            for (int v = 0; v < 4; ++v)
                ReleaseVoice(synth.voices[v]);
        }
        RenderFrames(buffer.data(), BufferFrames);
        // Known to the buffer: the attack ended by the end of the first buffer past it.
        if (heard.attackFrames < 0 && synth.voices[0].stage != Attack)
            heard.attackFrames = done + BufferFrames;
        for (int i = 0; i < BufferFrames; ++i) {
            const int magnitude = std::abs(int(buffer[2 * i]));
            heard.peak = magnitude > heard.peak ? magnitude : heard.peak;
        }
    }
    return heard;
}

void ExpectUsable(const Sound& sound, const std::string& what)
{
    const Heard heard = Play(sound);
    EXPECT_GT(Decibels(heard.firstRms), -50.0) << what << ": not heard in the first 100 ms";
    EXPECT_GE(heard.attackFrames, 0) << what;
    EXPECT_LE(heard.attackFrames, Rate + BufferFrames) << what << ": an attack longer than 1 s";
    if (!SoundIsOverdriven(sound)) {
        EXPECT_LT(heard.peak, std::floor(Ceiling(sound))) << what << ": four notes reach the ceiling";
    }
    EXPECT_GT(std::strlen(sound.name), 0u) << what;
}

TEST(RandomSound, AThousandDrawsAreUsable)
{
    int overdriven = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        const Sound sound = RandomSound(seed);
        overdriven += SoundIsOverdriven(sound) ? 1 : 0;
        ExpectUsable(sound, "random sound " + std::to_string(seed) + "\n" + WriteSoundText(sound));
        if (HasFailure())
            return;
    }
    // Overdrive is drawn now and then, not never and not mostly.
    EXPECT_GT(overdriven, 50);
    EXPECT_LT(overdriven, 300);
}

TEST(RandomSound, AThousandMutationsAreUsable)
{
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        // Factory sounds, random ones and mutations of mutations, in turn.
        Sound base = seed % 3 == 0   ? BankEntry(static_cast<int32_t>(seed / 3 % BankSize())).sound
                     : seed % 3 == 1 ? RandomSound(seed + 5000)
                                     : MutateSound(MutateSound(DefaultSound(), seed), seed + 1);
        const Sound sound = MutateSound(base, seed);
        ExpectUsable(sound, "mutation " + std::to_string(seed) + " of " + base.name + "\n" + WriteSoundText(sound));
        EXPECT_FALSE(SoundIsOverdriven(sound) && !SoundIsOverdriven(base)) << "mutation " << seed;
        if (HasFailure())
            return;
    }
}

TEST(RandomSound, TheSameSeedTheSameSoundAndADifferentOneOtherwise)
{
    EXPECT_EQ(WriteSoundText(RandomSound(7)), WriteSoundText(RandomSound(7)));
    EXPECT_NE(WriteSoundText(RandomSound(7)), WriteSoundText(RandomSound(8)));
    const Sound bell = BankEntry(FindBankSound("glass bell")).sound;
    EXPECT_EQ(WriteSoundText(MutateSound(bell, 3)), WriteSoundText(MutateSound(bell, 3)));
    EXPECT_FALSE(SameSound(MutateSound(bell, 3), bell));
    EXPECT_STREQ(MutateSound(bell, 3).name, "Glass Bell, mutation 3");
    EXPECT_STREQ(RandomSound(7).name, "Random 7");
    // Every front end draws the same: the texts of the first thousand, folded into one number (FNV-1a),
    // are the same in every build that runs this test (native, Windows under Wine).
    uint64_t fold = 1469598103934665603ull;
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        for (const std::string& text : {WriteSoundText(RandomSound(seed)), WriteSoundText(MutateSound(RandomSound(seed), seed))}) {
            for (unsigned char c : text)
                fold = (fold ^ c) * 1099511628211ull;
        }
    }
    EXPECT_EQ(fold, 15477470335236018863ull);
}

// Draws leave the engine's own random source where it was: a render after them is the render before.
TEST(RandomSound, TheEngineRandomSourceIsUntouched)
{
    RandomSeed(99);
    const RandomState before = RandomGetState();
    for (uint32_t seed = 0; seed < 50; ++seed)
        MutateSound(RandomSound(seed), seed);
    const RandomState after = RandomGetState();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// The reader fed the files of random sounds and mutations, each damaged at random: bytes changed,
// left out, put in and repeated. It reads a file, and then writes it back as it reads it again, or
// refuses it with a message naming the file and leaves the sound as it was.
TEST(RandomSound, DamagedFilesOfRandomSoundsAreReadOrRefusedCleanly)
{
    uint64_t state = 12345;
    auto next = [&state](uint64_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % below;
    };
    const char pieces[] = "{}[],:\"0123456789-.e \\n";
    int read = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        std::string text = WriteSoundText(seed % 2 == 0 ? RandomSound(seed) : MutateSound(RandomSound(seed), seed));
        const int damages = 1 + static_cast<int>(next(4));
        for (int d = 0; d < damages && !text.empty(); ++d) {
            const std::size_t at = next(text.size());
            switch (next(4)) {
            case 0: text[at] = pieces[next(sizeof pieces - 1)]; break;
            case 1: text.erase(at, 1 + next(8)); break;
            case 2: text.insert(at, 1, static_cast<char>(next(256))); break;
            default: text.insert(at, text.substr(at, 1 + next(16))); break;
            }
        }
        Sound sound = DefaultSound();
        SetSoundName(&sound, "kept");
        const Sound before = sound;
        std::string message;
        if (ReadSoundText(text.data(), text.size(), "r.json", &sound, &message)) {
            ++read;
            const std::string written = WriteSoundText(sound);
            Sound again = DefaultSound();
            ASSERT_TRUE(ReadSoundText(written.data(), written.size(), "r.json", &again, &message)) << message;
            EXPECT_TRUE(SameSound(again, sound)) << text;
            EXPECT_EQ(WriteSoundText(again), written) << text;
        } else {
            EXPECT_EQ(message.rfind("r.json: ", 0), 0u) << message;
            EXPECT_TRUE(SameSound(sound, before)) << text;
            EXPECT_STREQ(sound.name, "kept") << text;
        }
    }
    // Some damage leaves a valid file (a digit for a digit), most does not.
    EXPECT_GT(read, 10);
    EXPECT_LT(read, 900);
}

}  // namespace
