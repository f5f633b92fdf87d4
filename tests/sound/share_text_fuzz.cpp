// Arbitrary bytes as what a shared address carries: as its fragment and as the inflated share
// text. Each is accepted or refused with a message naming the address; what is accepted Share
// takes, and reads back the same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/share_text.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const std::string prefix = std::string(shareName) + ": ";
    std::string bytes;
    std::string message;
    if (ReadShareFragment(text, size, &bytes, &message)) {
        if ("dorvane=" + EncodeBase64Url(bytes) != std::string(text, size))
            std::abort();
    } else if (message.rfind(prefix, 0) != 0) {
        std::abort();
    }
    // Any bytes encode to a fragment that gives them back.
    const std::string fragment = "dorvane=" + EncodeBase64Url(std::string(text, size));
    if (!ReadShareFragment(fragment.data(), fragment.size(), &bytes, &message) || bytes != std::string(text, size))
        std::abort();

    Sound sound = DefaultSound();
    std::string score = "kept";
    if (!ReadShareText(text, size, &sound, &score, &message)) {
        if (message.rfind(prefix, 0) != 0 || score != "kept")
            std::abort();
        return 0;
    }
    // A score an address gives, Share takes.
    if (!CheckScoreToShare(score, &message))
        std::abort();
    const std::string written = WriteShareText(sound, score);
    Sound again = DefaultSound();
    std::string againScore;
    if (!ReadShareText(written.data(), written.size(), &again, &againScore, &message) ||
        std::memcmp(&again, &sound, sizeof sound) != 0 || againScore != score)
        std::abort();
    return 0;
}
