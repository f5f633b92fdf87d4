/*
 * Packs a sound and a score into one byte string for a web address and unpacks it again, with
 * base64url between bytes and address text. Outward, a score passes CheckScoreToShare before
 * WriteShareText joins it to the sound, and EncodeBase64Url spells the deflated result. Inward,
 * ReadShareFragment gives back the deflated bytes and ReadShareText splits the inflated text. Both
 * readers work in locals and set their outputs only after the last check.
 */
#include "sound/share_text.h"

#include <cstring>

#include "app/message_text.h"
#include "sound/sound_file.h"

const char shareFragmentPrefix[] = "dorvane=";
const char shareName[] = "the shared address";

namespace {

const char base64UrlDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of base64UrlDigits, so the two must change together: 'b' gives 1 + 26 = 27 and '9'
// gives 9 + 52 = 61. Every other character, the padding sign = included, gives -1.
int Base64UrlValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

std::string Named(const std::string& what)
{
    return std::string(shareName) + ": " + what;
}

// What keeps a score out of a shared address, as "longer than ..." or "not UTF-8 ..."; empty when
// nothing does.
std::string ScoreFault(const char* score, std::size_t length)
{
    if (length > ShareScoreLimit)
        return "longer than the score box's 32767 characters";
    const std::size_t bad = FirstNonUtf8(score, length);
    if (bad < length)
        return "not UTF-8 text (its byte " + std::to_string(bad + 1) + " is part of no character)";
    return {};
}

}  // namespace

bool CheckScoreToShare(const std::string& score, std::string* message)
{
    const std::string fault = ScoreFault(score.data(), score.size());
    if (fault.empty())
        return true;
    *message = "The score cannot be shared: it is " + fault + ".";
    return false;
}

std::string WriteShareText(const Sound& sound, const std::string& score)
{
    std::string text = WriteSoundText(sound);
    // Added as a character, since the literal "\0" would append nothing. ReadShareText splits at
    // the first zero byte; the sound's JSON holds none, as it escapes control characters.
    text += '\0';
    text += score;
    return text;
}

bool ReadShareText(const char* text, std::size_t length, Sound* sound, std::string* score, std::string* message)
{
    if (length > ShareTextLimit) {
        *message = Named("it holds more than a sound and a score");
        return false;
    }
    const void* zero = std::memchr(text, '\0', length);
    if (zero == nullptr) {
        *message = Named("not one that Dorvane made (it holds no sound and score)");
        return false;
    }
    // With the zero at index 200 of 300 bytes, the sound is bytes 0 to 199 and the score the 99
    // bytes from 201. A zero in the last byte gives an empty score.
    const std::size_t soundLength = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    const char* scoreText = text + soundLength + 1;
    const std::size_t scoreLength = length - soundLength - 1;
    if (std::memchr(scoreText, '\0', scoreLength) != nullptr) {
        *message = Named("its score holds a zero byte");
        return false;
    }
    const std::string fault = ScoreFault(scoreText, scoreLength);
    if (!fault.empty()) {
        *message = Named("its score is " + fault);
        return false;
    }
    Sound read = DefaultSound();
    if (!ReadSoundText(text, soundLength, shareName, &read, message))
        return false;
    *sound = read;
    score->assign(scoreText, scoreLength);
    return true;
}

std::string EncodeBase64Url(const std::string& bytes)
{
    // At most 4 bits wait between bytes. The single byte 'M' (01001101) gives 010011 = 19, 'T';
    // the 01 left over is filled with zeros to 010000 = 16, 'Q'.
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += base64UrlDigits[(bits >> count) & 0x3F];
        }
    }
    if (count > 0)
        text += base64UrlDigits[(bits << (6 - count)) & 0x3F];
    return text;
}

bool ReadShareFragment(const char* fragment, std::size_t length, std::string* bytes, std::string* message)
{
    const std::size_t prefixLength = std::strlen(shareFragmentPrefix);
    if (length < prefixLength || std::memcmp(fragment, shareFragmentPrefix, prefixLength) != 0) {
        *message = Named("not one that Dorvane made (its part after # does not begin with \"dorvane=\")");
        return false;
    }
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = prefixLength; i < length; ++i) {
        const int value = Base64UrlValue(fragment[i]);
        if (value < 0) {
            *message = Named("damaged (a character that base64url does not have at position " +
                             std::to_string(i + 1) + " after the #)");
            return false;
        }
        // No more than 12 bits are ever pending, so 24 are plenty. "TQ" gives back 'M' with 0000
        // left over; "TR" leaves 0001 and is refused, as is a lone digit with its 6 bits.
        bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            decoded += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // What is left over is padding of the last byte: fewer than 8 bits, all zero.
    if (count >= 6 || (bits & ((1u << count) - 1)) != 0) {
        *message = Named("damaged (it ends in the middle of a byte)");
        return false;
    }
    *bytes = decoded;
    return true;
}
