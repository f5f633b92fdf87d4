// The factory bank: the sounds of sounds/, embedded at build time, by category, each with its name
// and description. Read once, on first use. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound.h"

struct BankCategory {
    const char* folder;    // its folder in sounds/: "basses"
    const char* english;   // "Basses"
    const char* japanese;  // "ベース" (UTF-8)
};

// The categories in the order the lists show them.
extern const BankCategory bankCategories[];
extern const int32_t bankCategoryCount;

struct BankSound {
    int32_t category;  // index into bankCategories
    const char* stem;  // its file's name less ".json"
    Sound sound;       // with its name and description
};

// The bank's sounds, by category in list order, then by file name.
int32_t BankSize();
const BankSound& BankEntry(int32_t index);

// The sound whose name is name, whatever the case of its letters; -1 when none.
int32_t FindBankSound(const char* name);

// The names of the bank's sounds nearest a mistyped one (at most most, nearest first): those
// within a few edits, whatever the case, and those that hold it; empty when none is near.
std::vector<std::string> NearestBankNames(const char* name, int most = 3);

// The score the bank's sounds are heard with, a melody and a chord.
const char* BankPhrase();
