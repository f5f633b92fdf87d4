// The factory sounds' files as the build embedded them from sounds/ (cmake/embed_sounds.cmake):
// the one copy every front end reads. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

struct BankFile {
    const char* folder;  // the category's folder: "basses"
    const char* stem;    // the file's name less ".json": "round-bass"
    const unsigned char* bytes;
    std::size_t length;
};

extern const BankFile bankFiles[];
extern const int32_t bankFileCount;

// The score every factory sound is heard with: a melody, then a chord.
extern const char* const bankPhrase;
