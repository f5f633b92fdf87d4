// The factory bank and the random sound for the page's sound picker (web/sound_picker.js), from
// the page's own instance of the core: the bank's categories and sounds by index, and a sound's
// file text, which the page opens as it opens a sound file.
#include <cstdint>
#include <string>

#include <emscripten/emscripten.h>

#include "sound/bank.h"
#include "sound/random_sound.h"
#include "sound/sound_file.h"

namespace {

// The last sound file text made, written by DorvaneBankText and DorvaneRandomSoundText and read by
// the page through DorvaneBankTextLength and the address they return.
std::string text;

bool InBank(int32_t index)
{
    return index >= 0 && index < BankSize();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBankSize()
{
    return BankSize();
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBankCategoryCount()
{
    return bankCategoryCount;
}

// Category c's name, in Japanese (UTF-8) when japanese is non-zero, else in English.
EMSCRIPTEN_KEEPALIVE const char* DorvaneBankCategoryName(int32_t c, int32_t japanese)
{
    if (c < 0 || c >= bankCategoryCount)
        return "";
    return japanese != 0 ? bankCategories[c].japanese : bankCategories[c].english;
}

// Sound i's category, name and description; the sounds are in list order, by category.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneBankCategory(int32_t i)
{
    return InBank(i) ? BankEntry(i).category : -1;
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneBankName(int32_t i)
{
    return InBank(i) ? BankEntry(i).sound.name : "";
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneBankDescription(int32_t i)
{
    return InBank(i) ? BankEntry(i).sound.description : "";
}

// Sound i's file text (empty for no sound); its length is DorvaneBankTextLength().
EMSCRIPTEN_KEEPALIVE const char* DorvaneBankText(int32_t i)
{
    text = InBank(i) ? WriteSoundText(BankEntry(i).sound) : std::string();
    return text.c_str();
}

// The file text of the random sound of seed, the one dorvane-render --random-sound draws.
EMSCRIPTEN_KEEPALIVE const char* DorvaneRandomSoundText(uint32_t seed)
{
    text = WriteSoundText(RandomSound(seed));
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneBankTextLength()
{
    return static_cast<int32_t>(text.size());
}

// The score the bank's sounds are heard with.
EMSCRIPTEN_KEEPALIVE const char* DorvaneBankPhrase()
{
    return BankPhrase();
}

}  // extern "C"
