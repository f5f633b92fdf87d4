// A random sound and a mutation of a sound, drawn from a seed with a generator of their own (never
// the engine's random source, so that renders stay as they were), the same on every front end.
// Both give usable sounds:
//   - heard within the first 100 ms of a note: the attack level at least UsableAttackLevel and the
//     attack at most UsableAttack (0.6 s), so a note is at a sixth of its level or more by then;
//   - the attack at most 1 s (the attack trackbar's whole range);
//   - up to UsableVoices notes at once stay below the ceiling, unless overdrive is drawn (the
//     overdrive trackbar above its middle, a gain above 1);
//   - no silent combination: no level of 0, no slow AM deep enough to hold a note near silence.
// Portable.
#pragma once

#include <cstdint>

#include "sound/sound.h"

constexpr int32_t UsableAttackLevel = 40;  // the attack-level trackbar's position
constexpr int32_t UsableAttack = 60;       // the attack trackbar's position: 0.6 s
constexpr int32_t UsableVoices = 4;        // notes at once below the ceiling

// A random sound, named "Random SEED".
Sound RandomSound(uint32_t seed);

// The sound with a few of its controls moved by small steps, kept usable by the rules above; named
// after it ("Glass Bell, mutation SEED", or "Mutation SEED" for a sound without a name).
Sound MutateSound(const Sound& sound, uint32_t seed);

// Whether overdrive is part of the sound: its gain above 1, so that it may clip on purpose.
bool SoundIsOverdriven(const Sound& sound);
