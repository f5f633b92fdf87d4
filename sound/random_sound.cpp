#include "sound/random_sound.h"

#include <cstdio>
#include <string>

namespace {

// SplitMix64: small, fast, and the same on every platform; whole numbers only.
struct Draw {
    uint64_t state;

    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A whole number from low to high, both included.
    int32_t Range(int32_t low, int32_t high)
    {
        return low + static_cast<int32_t>(Next() % static_cast<uint64_t>(high - low + 1));
    }

    // True percent times in a hundred.
    bool Chance(int32_t percent) { return Range(1, 100) <= percent; }
};

// A separate stream for each use, so that a random sound and a mutation of the same seed differ.
Draw Seeded(uint32_t seed, uint64_t stream)
{
    return Draw{(static_cast<uint64_t>(seed) << 8) ^ stream};
}

int32_t Index(const char* name)
{
    return FindNamedTrackbar(name);
}

// A control in its value's terms (an octave as its shift), within the trackbar's range.
int32_t Get(const Sound& sound, const char* name)
{
    const NamedTrackbar& named = namedTrackbars[Index(name)];
    return sound.position[Index(name)] - named.positionOffset;
}

void Set(Sound* sound, const char* name, int32_t value)
{
    const NamedTrackbar& named = namedTrackbars[Index(name)];
    const int32_t low = NamedTrackbarMinimum(named);
    const int32_t high = NamedTrackbarMaximum(named);
    value = value < low ? low : value > high ? high : value;
    sound->position[Index(name)] = value + named.positionOffset;
}

int32_t KeysOn(const Sound& sound, int row)
{
    int32_t count = 0;
    for (int n = LowestKey; n <= HighestKey; ++n)
        count += sound.keys[row][n] ? 1 : 0;
    return count;
}

// 1000 times 2 to the power j / 10, for j = 0 to 10, rounded down: a gain in tenths of an octave
// without floating point, so that every platform draws the same level. Rounded down, a gain taken
// from it is never smaller than the true one.
constexpr int64_t tenthOctaves[11] = {1000, 1071, 1148, 1231, 1319, 1414, 1515, 1624, 1741, 1866, 2000};

// The highest overdrive position (at most the middle, a gain of 1 or less) that keeps
// UsableVoices notes at the sound's highest envelope level, through its AM at its deepest, below
// nine tenths of its ceiling. Both trackbars step by tenths of an octave: ten overdrive positions,
// one level position.
int32_t OverdriveBelowCeiling(const Sound& sound)
{
    const int64_t level = Get(sound, "attack-level") > Get(sound, "sustain") ? Get(sound, "attack-level")
                                                                              : Get(sound, "sustain");
    const int64_t am = Get(sound, "am-depth") * KeysOn(sound, AmplitudeModulation);
    // The loudest mix as a share of full scale, times 10^4: voices x level % x (100 + AM %).
    const int64_t peak = UsableVoices * level * (100 + am);
    // The gain 1000 / divisor wanted: peak / 10^4 x 1000 / divisor < 0.9.
    int32_t tenths = 0;
    while (tenths < 100 && peak * 1000 >= int64_t{9000} * (tenthOctaves[tenths % 10] << (tenths / 10)))
        ++tenths;
    // The ceiling below full scale: as many tenths of an octave more.
    tenths += 100 - (Get(sound, "level") < 100 ? Get(sound, "level") : 100);
    const int32_t position = 500 - 10 * tenths;
    return position > 0 ? position : 0;
}

// The rules every drawn or mutated sound keeps, applied last.
void KeepUsable(Sound* sound, bool overdriven)
{
    if (Get(*sound, "attack-level") < UsableAttackLevel)
        Set(sound, "attack-level", UsableAttackLevel);
    if (Get(*sound, "attack") > UsableAttack)
        Set(sound, "attack", UsableAttack);
    if (!overdriven) {
        const int32_t most = OverdriveBelowCeiling(*sound);
        if (Get(*sound, "overdrive") > most)
            Set(sound, "overdrive", most);
    }
}

void Name(Sound* sound, const std::string& name, const std::string& description)
{
    SetSoundName(sound, name.c_str());
    SetSoundDescription(sound, description.c_str());
}

}  // namespace

bool SoundIsOverdriven(const Sound& sound)
{
    return Get(sound, "overdrive") > 500;
}

Sound RandomSound(uint32_t seed)
{
    Draw draw = Seeded(seed, 0x52414E44u);  // "RAND"
    Sound sound = DefaultSound();

    // The voice: the four plain waveforms most often, the random ones now and then.
    static const int32_t waves[] = {Sine, Sine, Square, Square, Sawtooth, Sawtooth, Triangle, Triangle,
                                    SampleAndHold, Noise};
    sound.waveform[Play] = static_cast<uint32_t>(waves[draw.Range(0, 9)]);
    Set(&sound, "duty", draw.Range(5, 95));
    Set(&sound, "apex", draw.Range(5, 95));
    Set(&sound, "octave", sound.waveform[Play] == Noise ? draw.Range(0, 4) : draw.Range(-2, 1));

    // The envelope: a pluck, a held note or a slow swell.
    switch (draw.Range(0, 2)) {
    case 0:
        Set(&sound, "attack", draw.Range(0, 3));
        Set(&sound, "decay", draw.Range(5, 60));
        Set(&sound, "sustain", draw.Range(0, 20));
        Set(&sound, "release", draw.Range(2, 40));
        break;
    case 1:
        Set(&sound, "attack", draw.Range(0, 15));
        Set(&sound, "decay", draw.Range(0, 50));
        Set(&sound, "sustain", draw.Range(40, 100));
        Set(&sound, "release", draw.Range(2, 50));
        break;
    default:
        Set(&sound, "attack", draw.Range(20, UsableAttack));
        Set(&sound, "decay", draw.Range(0, 60));
        Set(&sound, "sustain", draw.Range(50, 100));
        Set(&sound, "release", draw.Range(30, 100));
        break;
    }
    Set(&sound, "attack-level", draw.Range(UsableAttackLevel + 20, 100));

    // FM: none, a vibrato from a low key, or a fixed tone at audio rate for bells and growls.
    static const int32_t modulatorWaves[] = {Sine, Sine, Triangle, Square, Sawtooth, SampleAndHold};
    const int32_t fm = draw.Range(0, 3);
    if (fm == 1) {
        sound.keys[FrequencyModulation][draw.Range(LowestKey, 20)] = true;
        sound.waveform[FrequencyModulation] = static_cast<uint32_t>(modulatorWaves[draw.Range(0, 2)]);
        Set(&sound, "fm-octave", draw.Range(-3, -1));
        Set(&sound, "fm-depth", draw.Range(5, 40));
    } else if (fm >= 2) {
        sound.keys[FrequencyModulation][draw.Range(40, 90)] = true;
        if (draw.Chance(30))
            sound.keys[FrequencyModulation][draw.Range(40, 90)] = true;
        sound.waveform[FrequencyModulation] = static_cast<uint32_t>(modulatorWaves[draw.Range(0, 5)]);
        Set(&sound, "fm-octave", 0);
        Set(&sound, "fm-depth", draw.Range(50, 1200));
    }

    // AM: none, a tremolo no deeper than 60 % from a smooth wave, or a ring at audio rate.
    const int32_t am = draw.Range(0, 4);
    if (am == 1 || am == 2) {
        sound.keys[AmplitudeModulation][draw.Range(LowestKey, 20)] = true;
        sound.waveform[AmplitudeModulation] = static_cast<uint32_t>(draw.Chance(50) ? Sine : Triangle);
        Set(&sound, "am-octave", draw.Range(-5, -2));
        Set(&sound, "am-depth", draw.Range(10, 60));
    } else if (am == 3) {
        sound.keys[AmplitudeModulation][draw.Range(50, 90)] = true;
        sound.waveform[AmplitudeModulation] = static_cast<uint32_t>(modulatorWaves[draw.Range(0, 5)]);
        Set(&sound, "am-octave", 0);
        Set(&sound, "am-depth", draw.Range(20, 100));
    }

    // Overdrive, now and then: a gain above 1 into a ceiling a little lower.
    const bool overdriven = draw.Chance(15);
    if (overdriven) {
        Set(&sound, "overdrive", draw.Range(550, 800));
        Set(&sound, "level", draw.Range(85, 100));
    }
    KeepUsable(&sound, overdriven);
    char text[64];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(seed));
    Name(&sound, std::string("Random ") + text, std::string("A random sound, drawn from seed ") + text);
    return sound;
}

Sound MutateSound(const Sound& base, uint32_t seed)
{
    Draw draw = Seeded(seed, 0x4D555441u);  // "MUTA"
    Sound sound = base;
    // The controls a mutation moves, and the largest step of each.
    struct Step {
        const char* name;
        int32_t most;
    };
    static const Step steps[] = {
        {"duty", 8},     {"apex", 8},     {"fm-depth", 60}, {"am-depth", 8}, {"attack-level", 8},
        {"attack", 6},   {"decay", 10},   {"sustain", 10},  {"release", 10}, {"octave", 1},
    };
    constexpr int32_t stepCount = static_cast<int32_t>(sizeof steps / sizeof steps[0]);
    const int32_t moves = draw.Range(2, 4);
    for (int32_t m = 0; m < moves; ++m) {
        const Step& step = steps[draw.Range(0, stepCount - 1)];
        int32_t by = draw.Range(1, step.most);
        if (draw.Chance(50))
            by = -by;
        // An FM depth moves by a step in proportion to where it stands, so a vibrato stays one.
        if (std::string(step.name) == "fm-depth")
            by = by * (Get(sound, "fm-depth") / 100 + 1) / 4;
        // No slow AM deeper than 60 %: a mutation does not make a tremolo a gate.
        if (std::string(step.name) == "am-depth" && Get(sound, "am-octave") < 0 &&
            Get(sound, "am-depth") + by > 60 && by > 0)
            by = 0;
        Set(&sound, step.name, Get(sound, step.name) + by);
    }
    // A sound that was not overdriven is not made so.
    KeepUsable(&sound, SoundIsOverdriven(base));
    char text[64];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(seed));
    if (base.name[0] != '\0')
        Name(&sound, std::string(base.name) + ", mutation " + text,
             std::string(base.name) + " with a few controls moved a little (mutation " + text + ")");
    else
        Name(&sound, std::string("Mutation ") + text, std::string("A sound with a few controls moved a little (mutation ") + text + ")");
    return sound;
}
