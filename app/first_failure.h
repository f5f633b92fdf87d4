// The first failure of a file being written or of an audio output, kept as the one line that
// tells what went wrong: the later ones, mostly its consequences, leave it as it is. Portable.
#pragma once

#include <cstdio>

class FirstFailure {
public:
    // Keeps "WHAT: WHY", or WHAT alone for a null why, unless a failure is kept already.
    void Stop(const char* what, const char* why)
    {
        if (text != nullptr)
            return;
        if (why != nullptr)
            std::snprintf(line, sizeof line, "%s: %s", what, why);
        else
            std::snprintf(line, sizeof line, "%s", what);
        text = line;
    }

    const char* Text() const { return text; }  // null while all is well

private:
    const char* text = nullptr;
    char line[200] = {};
};
