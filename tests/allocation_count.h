// Counts every allocation the program makes while counting is on: operator new and the C library's
// malloc family, whichever library calls them (libsoxr allocates with malloc and realloc). Link
// allocation_count.cpp into a test program of its own: it replaces those functions for the whole
// program, forwarding each to the next definition (the C library's, or the sanitizer's).
#pragma once

void StartCountingAllocations();

// The allocations since StartCountingAllocations.
long StopCountingAllocations();
