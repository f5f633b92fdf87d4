// A shared address: the sound and the score written and read back, and what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound/share_text.h"
#include "sound/sound.h"
#include "sound/sound_file.h"

namespace {

// The score passes through two layers, the sound text with a zero byte and the score inside and
// Base64url outside, and is compared after each, so a failure shows which layer lost something.
// The line break, the # and the brackets in the score must come back unchanged.
TEST(ShareText, TheSoundAndTheScoreComeBack)
{
    Sound sound = DefaultSound();
    sound.waveform[Play] = Sawtooth;
    sound.position[FindNamedTrackbar("release")] = 77;
    sound.keys[AmplitudeModulation][40] = true;
    const std::string score = "t120o4l8cdefgab>c\r\n#1 [c4e4g4]";
    const std::string text = WriteShareText(sound, score);
    // The zero byte is the one boundary between sound and score. It is built with an explicit
    // count because "\0" taken as a C string would be empty.
    EXPECT_EQ(text, WriteSoundText(sound) + std::string(1, '\0') + score);

    const std::string fragment = "dorvane=" + EncodeBase64Url(text);
    std::string bytes;
    std::string message;
    ASSERT_TRUE(ReadShareFragment(fragment.data(), fragment.size(), &bytes, &message)) << message;
    EXPECT_EQ(bytes, text);

    Sound read = DefaultSound();
    std::string readScore;
    ASSERT_TRUE(ReadShareText(bytes.data(), bytes.size(), &read, &readScore, &message)) << message;
    // memcmp looks at the whole object, so the two sounds must agree in every byte, not just in
    // the fields this test sets.
    EXPECT_EQ(std::memcmp(&read, &sound, sizeof sound), 0);
    EXPECT_EQ(readScore, score);
}

// For "f", the bits 01100110 split into 011001, which is 25 or Z, and 10 filled up to 100000,
// which is 32 or g. The last vector gives the values 62, 63, 62, 63, the two places where the
// URL-safe alphabet has - and _ instead of + and /.
TEST(ShareText, Base64UrlAsTheStandardWritesIt)
{
    // RFC 4648's test vectors, without padding, in the URL-safe alphabet.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "-_-_"},
    };
    // The empty vector makes the fragment just "dorvane=", which is accepted and gives no bytes.
    for (const auto& v : vectors) {
        EXPECT_EQ(EncodeBase64Url(v.first), v.second);
        const std::string fragment = "dorvane=" + v.second;
        std::string bytes;
        std::string message;
        ASSERT_TRUE(ReadShareFragment(fragment.data(), fragment.size(), &bytes, &message)) << message;
        EXPECT_EQ(bytes, v.first);
    }
}

TEST(ShareText, ForeignAndBrokenAddressesAreRefused)
{
    // Positions count from 1 and include the prefix: "dorvane=" takes 8, "Zm9v" takes 9 to 12, so
    // the + stands at 13. "Zh" has enough characters for one byte, but h is 100001 and its four
    // spare bits are not zero; that gets the same message as a length that leaves six bits over.
    const std::pair<std::string, const char*> fragments[] = {
        {"section-2", "the shared address: not one that Dorvane made (its part after # does not begin with "
                      "\"dorvane=\")"},
        {"dorvane=Zm9v+g", "the shared address: damaged (a character that base64url does not have at position 13 after the #)"},
        {"dorvane=Zm9vY", "the shared address: damaged (it ends in the middle of a byte)"},
        {"dorvane=Zh", "the shared address: damaged (it ends in the middle of a byte)"},
        // One character more whose bits are all zero: six bits past the last byte.
        {"dorvane=Zm9vA", "the shared address: damaged (it ends in the middle of a byte)"},
        {"dorvane=Zm9vYmFyA", "the shared address: damaged (it ends in the middle of a byte)"},
    };
    // The output starts as "kept" to show that a refusal leaves it alone.
    for (const auto& f : fragments) {
        std::string bytes = "kept";
        std::string message;
        EXPECT_FALSE(ReadShareFragment(f.first.data(), f.first.size(), &bytes, &message)) << f.first;
        EXPECT_EQ(message, f.second);
        EXPECT_EQ(bytes, "kept");
    }
    // The JSON is 20 bytes and the separator is the 21st. Without the length the string would end
    // before the zero.
    const std::string v = std::string("{\"dorvane-sound\": 1}\0", 21);
    // The first zero byte ends the sound, so a second one belongs to the score and is refused.
    // Byte numbers in the messages count from 1 within the score, not within the whole text: in
    // "cde\xFF" the bad byte is 4. \xED\xA0\x80 has the form of a three-byte character but encodes
    // a surrogate, which UTF-8 does not allow.
    const std::pair<std::string, std::string> texts[] = {
        {"{\"dorvane-sound\": 1}", "the shared address: not one that Dorvane made (it holds no sound and score)"},
        {std::string("{\"dorvane-sound\": 1}\0c\0d", 24), "the shared address: its score holds a zero byte"},
        {std::string("{\"dorvane-sound\": 1}\0", 21) + std::string(32768, 'c'),
         "the shared address: its score is longer than the score box's 32767 characters"},
        {std::string("{\"dorvane-sound\": 3}\0c", 22),
         "the shared address: dorvane-sound: 3: made by a newer version of Dorvane; this one reads versions up to 2"},
        {std::string("{\"dorvane-sound\": 1, \"controls\": {\"duty\": 0}}") + std::string(1, '\0') + "c",
         "the shared address: controls.duty: 0 is not a whole number from 1 to 99"},
        // Longer than the box by one byte of a character that begins within it: not cut.
        {v + std::string(32766, 'c') + "\xC3\xA9", "the shared address: its score is longer than the score box's 32767 characters"},
        {v + "cde\xFF", "the shared address: its score is not UTF-8 text (its byte 4 is part of no character)"},
        {v + "c\xC3", "the shared address: its score is not UTF-8 text (its byte 2 is part of no character)"},
        {v + "\xED\xA0\x80", "the shared address: its score is not UTF-8 text (its byte 1 is part of no character)"},
        // A name of 500 KB is shown cut.
        {"{\"dorvane-sound\": 1, \"" + std::string(500000, 'k') + "\": 1}" + std::string(1, '\0') + "c",
         "the shared address: " + std::string(40, 'k') + "...: unknown key (known: dorvane-sound, wave, fm-wave, "
                                                         "am-wave, name, description, controls, fm-keys, am-keys)"},
    };
    for (const auto& t : texts) {
        Sound sound = DefaultSound();
        std::string score = "kept";
        std::string message;
        EXPECT_FALSE(ReadShareText(t.first.data(), t.first.size(), &sound, &score, &message));
        EXPECT_EQ(message, t.second);
        EXPECT_EQ(score, "kept");
    }
    // The longest score is taken, UTF-8 to its last byte.
    const std::string longest = v + std::string(32765, 'c') + "\xC3\xA9";
    // The limit counts bytes: 32765 letters and a two-byte character make exactly 32767. The score
    // is compared from offset 21, just past the separator.
    Sound sound = DefaultSound();
    std::string score;
    std::string message;
    EXPECT_TRUE(ReadShareText(longest.data(), longest.size(), &sound, &score, &message)) << message;
    EXPECT_EQ(score, longest.substr(21));
}

TEST(ShareText, ShareTakesWhatTheAddressCarriesWholeAndNothingElse)
{
    // An empty second string means that the score is accepted. The limits mirror those of the
    // reader, but the messages are worded for someone sharing rather than opening.
    const std::pair<std::string, std::string> scores[] = {
        {"", ""},
        {std::string(32767, 'c'), ""},
        {std::string(32765, 'c') + "\xC3\xA9", ""},
        {std::string(32768, 'c'), "The score cannot be shared: it is longer than the score box's 32767 characters."},
        {std::string(32766, 'c') + "\xC3\xA9",
         "The score cannot be shared: it is longer than the score box's 32767 characters."},
        {"cd\xC3", "The score cannot be shared: it is not UTF-8 text (its byte 3 is part of no character)."},
    };
    for (const auto& s : scores) {
        std::string message = "none";
        EXPECT_EQ(CheckScoreToShare(s.first, &message), s.second.empty()) << s.first.size();
        EXPECT_EQ(message, s.second.empty() ? "none" : s.second);
        // An accepted score must leave the message at "none". The empty score is included: its
        // text ends with the separator and still reads back.
        if (s.second.empty()) {
            // What Share takes, an opened address gives back.
            const std::string text = WriteShareText(DefaultSound(), s.first);
            Sound sound = DefaultSound();
            std::string score;
            EXPECT_TRUE(ReadShareText(text.data(), text.size(), &sound, &score, &message)) << message;
            EXPECT_EQ(score, s.first);
        }
    }
}

}  // namespace
