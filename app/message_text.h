// What the readers of outside input share for their messages: UTF-8 text decoded and checked, a
// name or value cut short at a character boundary, and the refusal of a file over its size limit.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of the UTF-8 sequence at text[0, length), or -1 if none begins there (shortest
// forms only, no surrogates); *size, if given, is its length in bytes.
int64_t DecodeUtf8(const unsigned char* text, std::size_t length, int* size = nullptr);

// The offset of the first byte of text[0, length) that is not part of a UTF-8 sequence, or length
// when the whole text is UTF-8.
std::size_t FirstNonUtf8(const char* text, std::size_t length);

// The most bytes of a name or value that a message shows.
constexpr std::size_t ShownTextLongest = 40;

// text as a message shows it: whole when it has at most most bytes, else its longest start of at
// most most bytes that ends between two UTF-8 sequences, then "...".
std::string ShortenedText(const std::string& text, std::size_t most = ShownTextLongest);

// "NAME: larger than 16 MiB (16777216 bytes), the most a MIDI file may hold", for a file of what
// kind ("a MIDI file") read up to limit bytes, a whole number of MiB.
std::string TooLargeRefusal(const std::string& name, std::size_t limit, const char* what);

// The number of one-character edits (a character put in, left out or changed, or two neighbours
// swapped) that turn a into b; at most 32 characters of each are compared.
int EditDistance(const char* a, const char* b);

// The most edits by which a mistyped name of length bytes is still near a known one, for "did you
// mean": one, or one for every three characters of a longer name.
int NearDistanceLimit(std::size_t length);
