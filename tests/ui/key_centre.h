// The centre of a drawn key in client coordinates, for the tests that press keys by their note.
#pragma once

#include <gtest/gtest.h>

#include "ui/key_geometry.h"

struct ClientPoint {
    int x, y;
};

// White keys below the black ones, black keys at their middle.
inline ClientPoint KeyCentre(int row, int note)
{
    for (int j = 0; j < WhiteKeyCount; ++j) {
        if (whiteKeyNotes[j] == note)
            return ClientPoint{50 + 16 * j + 8, 360 + 60 * row + 45};
    }
    for (int j = 0; j < BlackKeyCount; ++j) {
        if (blackKeyNotes[j] == note)
            return ClientPoint{59 + 16 * blackKeySlots[j] + 7, 360 + 60 * row + 15};
    }
    ADD_FAILURE() << "no key for note " << note;
    return ClientPoint{0, 0};
}
