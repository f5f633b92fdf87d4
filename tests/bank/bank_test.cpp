// The factory bank as the core reads it from the files embedded at build time.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "score/parser.h"
#include "sound/bank.h"
#include "sound/bank_files.h"
#include "sound/sound_file.h"

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(Bank, EveryEmbeddedFileIsANamedSoundOfACategory)
{
    ASSERT_GE(bankFileCount, 32);
    EXPECT_EQ(BankSize(), bankFileCount);  // none refused, none of an unknown category
    std::set<std::string> names;
    int32_t category = 0;
    int32_t used[64] = {};
    for (int32_t i = 0; i < BankSize(); ++i) {
        const BankSound& entry = BankEntry(i);
        EXPECT_GE(entry.category, category) << entry.stem;  // by category, in list order
        category = entry.category;
        ++used[entry.category];
        EXPECT_GT(std::strlen(entry.sound.name), 0u) << entry.stem;
        EXPECT_GT(std::strlen(entry.sound.description), 0u) << entry.stem;
        EXPECT_TRUE(names.insert(Lower(entry.sound.name)).second) << entry.sound.name << " given twice";
        // The file is in the written form: a factory sound saved again is the same file.
        const BankFile* file = nullptr;
        for (int32_t f = 0; f < bankFileCount; ++f) {
            if (std::strcmp(bankFiles[f].stem, entry.stem) == 0)
                file = &bankFiles[f];
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(WriteSoundText(entry.sound), std::string(reinterpret_cast<const char*>(file->bytes), file->length))
            << entry.stem;
    }
    for (int32_t c = 0; c < bankCategoryCount; ++c)
        EXPECT_GE(used[c], 3) << bankCategories[c].folder;
}

TEST(Bank, NamesAreFoundWhateverTheirCase)
{
    const int32_t bell = FindBankSound("Glass Bell");
    ASSERT_GE(bell, 0);
    EXPECT_STREQ(BankEntry(bell).stem, "glass-bell");
    EXPECT_EQ(FindBankSound("glass bell"), bell);
    EXPECT_EQ(FindBankSound("GLASS BELL"), bell);
    EXPECT_EQ(FindBankSound("Glass Bel"), -1);
    EXPECT_EQ(FindBankSound(""), -1);
}

TEST(Bank, AMistypedNameGivesTheNearestOnes)
{
    struct Case {
        const char* typed;
        std::vector<std::string> nearest;
    };
    const Case cases[] = {
        {"glas bell", {"Glass Bell"}},
        {"Sqare Lead", {"Square Lead", "Saw Lead"}},  // nearest first
        {"bell", {"Glass Bell", "Ring Bell", "Tubular Bell"}},  // held in each, in list order
        {"hihat", {"Hi-Hat"}},
        {"xylophone piano", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestBankNames(c.typed), c.nearest) << c.typed;
}

TEST(Bank, ThePhraseIsAValidScore)
{
    ScoreError error{};
    EXPECT_TRUE(ParseScoreString(BankPhrase(), &error)) << BankPhrase();
    EXPECT_NE(std::strchr(BankPhrase(), '['), nullptr);  // a chord
    EXPECT_NE(std::strstr(BankPhrase(), "#1"), nullptr);  // marked where the chord begins
}

}  // namespace
