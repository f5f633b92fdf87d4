// Text in messages: where UTF-8 text stops being UTF-8, and a long name cut between characters.
#include <gtest/gtest.h>

#include <string>

#include "app/message_text.h"

namespace {

TEST(MessageText, FirstByteThatIsNoUtf8)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"t120 cde", 8},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", 9},  // U+00E9, U+20AC, U+1F3B5
        {"ab\xC3", 2},                                // cut off
        {"ab\xE2\x82", 2},
        {"a\xC3(", 1},                                // no continuation
        {"\x80", 0},                                  // a continuation alone
        {"\xC0\xAF", 0},                              // "/" in two bytes, an overlong form
        {"\xE0\x80\xAF", 0},
        {"\xED\xA0\x80", 0},                          // a surrogate, U+D800
        {"\xF4\x90\x80\x80", 0},                      // past U+10FFFF
        {"\xFF", 0},
        {std::string("c\0d", 3), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstNonUtf8(c.first.data(), c.first.size()), c.second) << c.first;
}

TEST(MessageText, LongTextIsCutBetweenCharacters)
{
    const std::string a39(39, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(41, 'a'), std::string(40, 'a') + "..."},
        {std::string(500000, 'a'), std::string(40, 'a') + "..."},
        {a39 + "\xC3\xA9", a39 + "..."},                                  // 41 bytes: the e-acute left out whole
        {a39.substr(1) + "\xE2\x82\xAC", a39.substr(1) + "..."},          // 41 bytes: the euro sign
        {a39.substr(2) + "\xF0\x9F\x8E\xB5", a39.substr(2) + "..."},      // 41 bytes: a note
        {a39.substr(1) + "\xC3\xA9x", a39.substr(1) + "\xC3\xA9..."},      // the e-acute fits
        {a39 + "\xFF\xFF", a39 + "\xFF..."},                              // bytes of no character, one each
        {a39 + "\x80\x80", a39 + "\x80..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenedText(c.first), c.second) << c.first;
    EXPECT_EQ(ShortenedText("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...");
}

}  // namespace
