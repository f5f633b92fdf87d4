/*
 * Checks UTF-8, shortens text for messages and measures how far apart two names are. DecodeUtf8
 * judges one sequence at a time; FirstNonUtf8 and ShortenedText walk a text with it, the first
 * stopping at a bad byte, the second counting it as one character. EditDistance yields a count to
 * hold against NearDistanceLimit.
 */
#include "app/message_text.h"

#include <cstring>

int64_t DecodeUtf8(const unsigned char* text, std::size_t length, int* size)
{
    if (length == 0)
        return -1;
    const unsigned char lead = text[0];
    int more;
    uint32_t code;
    // C0 and C1 could begin only overlong forms, and F5 upward only codes past 10FFFF, so no
    // branch takes them.
    if (lead < 0x80) {
        more = 0;
        code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        code = lead & 0x07u;
    } else {
        return -1;
    }
    // Tested before the loop, which would otherwise read past the end of a truncated sequence.
    if (static_cast<std::size_t>(more) >= length)
        return -1;
    for (int i = 1; i <= more; ++i) {
        if ((text[i] & 0xC0u) != 0x80u)
            return -1;
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    // Catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
    const uint32_t least = more == 0 ? 0u : more == 1 ? 0x80u : more == 2 ? 0x800u : 0x10000u;
    if (code < least || code > 0x10FFFFu || (code >= 0xD800u && code <= 0xDFFFu))
        return -1;
    if (size != nullptr)
        *size = more + 1;
    return code;
}

std::size_t FirstNonUtf8(const char* text, std::size_t length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < length) {
        int size = 1;
        if (bytes[at] >= 0x80 && DecodeUtf8(bytes + at, length - at, &size) < 0)
            return at;
        at += static_cast<std::size_t>(size);
    }
    return length;
}

std::string ShortenedText(const std::string& text, std::size_t most)
{
    if (text.size() <= most)
        return text;
    // Whole sequences while they fit; a byte that begins none counts as a character of its own.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t cut = 0;
    // No end test is needed: the text is longer than most and cut never exceeds most, so bytes
    // remain.
    for (;;) {
        int size = 1;
        if (DecodeUtf8(bytes + cut, text.size() - cut, &size) < 0)
            size = 1;
        if (cut + static_cast<std::size_t>(size) > most)
            break;
        cut += static_cast<std::size_t>(size);
    }
    return text.substr(0, cut) + "...";
}

std::string TooLargeRefusal(const std::string& name, std::size_t limit, const char* what)
{
    return name + ": larger than " + std::to_string(limit / 1048576) + " MiB (" + std::to_string(limit) +
           " bytes), the most " + what + " may hold";
}

int EditDistance(const char* a, const char* b)
{
    constexpr std::size_t Most = 32;
    const std::size_t m = std::strlen(a) < Most ? std::strlen(a) : Most;
    const std::size_t n = std::strlen(b) < Most ? std::strlen(b) : Most;
    int d[Most + 1][Most + 1];
    for (std::size_t i = 0; i <= m; ++i)
        d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= n; ++j)
        d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            const int changed = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            int best = d[i - 1][j] + 1 < d[i][j - 1] + 1 ? d[i - 1][j] + 1 : d[i][j - 1] + 1;
            best = changed < best ? changed : best;
            // A swap of neighbours costs one edit, so ab against ba gives 1 where two changes
            // would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && d[i - 2][j - 2] + 1 < best)
                best = d[i - 2][j - 2] + 1;
            d[i][j] = best;
        }
    }
    return d[m][n];
}

// Integer division: lengths up to 5 allow one edit, 6 allows 2 and 11 allows 3.
int NearDistanceLimit(std::size_t length)
{
    return length / 3 > 1 ? static_cast<int>(length / 3) : 1;
}
