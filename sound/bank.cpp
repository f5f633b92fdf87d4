/*
 * Serves the built-in sounds by index and by name. The embedded files are parsed into one list on
 * first use, and every lookup goes through that list, so an index stays valid for the whole run.
 * Names are compared without regard to case, either for an exact match or by edit distance for
 * suggestions.
 */
#include "sound/bank.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/message_text.h"
#include "sound/bank_files.h"
#include "sound/sound_file.h"

// The position of a row is the category number stored in each sound, and the bank is filled in
// this order, so moving a row renumbers the sounds.
const BankCategory bankCategories[] = {
    {"basses", "Basses", "ベース"},
    {"leads", "Leads", "リード"},
    {"keys", "Keys and organs", "キーボード・オルガン"},
    {"pads", "Pads", "パッド"},
    {"bells", "Bells and FM tones", "ベル・FM"},
    {"plucks", "Plucks", "プラック"},
    {"chip", "Chip sounds", "チップ音"},
    {"percussion", "Noise and percussion", "ノイズ・打楽器"},
    {"effects", "Effects", "効果音"},
};
const int32_t bankCategoryCount = static_cast<int32_t>(sizeof bankCategories / sizeof bankCategories[0]);

namespace {

// The bank as read from the embedded files: filled on first use, then only read. A file that is not
// a sound of a known category is left out (the bank's tests refuse such a file).
std::vector<BankSound>& Bank()
{
    static std::vector<BankSound> bank = [] {
        std::vector<BankSound> read;
        for (int32_t category = 0; category < bankCategoryCount; ++category) {
            for (int32_t i = 0; i < bankFileCount; ++i) {
                const BankFile& file = bankFiles[i];
                if (std::strcmp(file.folder, bankCategories[category].folder) != 0)
                    continue;
                BankSound entry{category, file.stem, DefaultSound()};
                std::string message;
                // A file that does not parse is skipped and its message dropped, so the bank can
                // hold fewer sounds than there are files.
                if (ReadSoundText(reinterpret_cast<const char*>(file.bytes), file.length, file.stem, &entry.sound,
                                  &message))
                    read.push_back(entry);
            }
        }
        return read;
    }();
    return bank;
}

std::string Folded(const char* text)
{
    std::string folded(text);
    // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
    // above 0x7F can be.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

int32_t BankSize()
{
    return static_cast<int32_t>(Bank().size());
}

// The index is not checked; it must be from 0 to BankSize() - 1.
const BankSound& BankEntry(int32_t index)
{
    return Bank()[static_cast<std::size_t>(index)];
}

// Returns the first match in bank order, or -1 if there is none.
int32_t FindBankSound(const char* name)
{
    const std::string wanted = Folded(name);
    for (int32_t i = 0; i < BankSize(); ++i) {
        if (Folded(BankEntry(i).sound.name) == wanted)
            return i;
    }
    return -1;
}

std::vector<std::string> NearestBankNames(const char* name, int most)
{
    const std::string wanted = Folded(name);
    const int limit = NearDistanceLimit(wanted.size());
    std::vector<std::pair<int, int32_t>> near;  // distance, index
    for (int32_t i = 0; i < BankSize(); ++i) {
        const std::string candidate = Folded(BankEntry(i).sound.name);
        int distance = EditDistance(wanted.c_str(), candidate.c_str());
        // A part of a name ("bell") is near every name that holds it.
        if (wanted.size() >= 3 && candidate.find(wanted) != std::string::npos)
            distance = std::min(distance, limit);
        if (distance <= limit)
            near.emplace_back(distance, i);
    }
    // The stable sort keeps bank order among equal distances. Names that merely contain the text
    // were capped at the limit, so closer spellings come before them.
    std::stable_sort(near.begin(), near.end(),
                     [](const std::pair<int, int32_t>& a, const std::pair<int, int32_t>& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && static_cast<int>(i) < most; ++i)
        names.emplace_back(BankEntry(near[i].second).sound.name);
    return names;
}

const char* BankPhrase()
{
    return bankPhrase;
}
