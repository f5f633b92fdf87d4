// Linear attack-decay-sustain-release envelopes of the 16 voices.
#pragma once

// Advances every voice's envelope by one frame at the current sampleClock.
void UpdateEnvelopes();
