// The sound and the score as the page's shared address carries them. Portable, so that the page
// reads an address with the same reader as a sound file.
//
// The address's fragment is "#dorvane=" and then, in base64url without padding, the deflated
// share text: the sound file's text, a zero byte, and the score's text. The page deflates and
// inflates; everything else is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/sound.h"

// What a shared address's fragment begins with, after the "#".
extern const char shareFragmentPrefix[];  // "dorvane="

// How messages about a shared address name it.
extern const char shareName[];  // "the shared address"

// The longest share text read: a sound file, the zero byte and a score.
constexpr std::size_t ShareTextLimit = 1048576 + 1 + 32767;

// The longest score a shared address carries, in bytes: what the score box takes.
constexpr std::size_t ShareScoreLimit = 32767;

// The score as "Share" takes it: true when it fits a shared address, else false with *message
// saying why it cannot be shared (longer than ShareScoreLimit, or not UTF-8).
bool CheckScoreToShare(const std::string& score, std::string* message);

std::string WriteShareText(const Sound& sound, const std::string& score);

// True with *sound and *score set; false with both untouched and *message saying why: a score
// that "Share" would refuse is refused here too.
bool ReadShareText(const char* text, std::size_t length, Sound* sound, std::string* score, std::string* message);

std::string EncodeBase64Url(const std::string& bytes);

// The fragment (without its "#") to the deflated bytes it carries; false with *message set for a
// fragment that is not a Dorvane one or is not base64url.
bool ReadShareFragment(const char* fragment, std::size_t length, std::string* bytes, std::string* message);
