// The sliders' values for the page: each trackbar's position in its parameter's unit, and as the
// option dorvane-render takes for it.
#include <cstdint>
#include <cstdio>

#include <emscripten/emscripten.h>

#include "sound/sound.h"
#include "ui/trackbars.h"

extern "C" {

// "0.20 s (--release 20)": position p of trackbar id, zero-terminated UTF-8; empty for no trackbar.
EMSCRIPTEN_KEEPALIVE const char* DorvaneTrackbarValueText(int32_t id, int32_t p)
{
    static char text[96];
    char value[48];
    TrackbarValueText(id, p, value, sizeof value);
    text[0] = '\0';
    const TrackbarSetup* setup = FindTrackbar(id);
    for (const NamedTrackbar& named : namedTrackbars) {
        if (named.id != id || setup == nullptr)
            continue;
        const int32_t held = p < setup->minimum ? setup->minimum : p > setup->maximum ? setup->maximum : p;
        std::snprintf(text, sizeof text, "%s (--%s %d)", value, named.name, static_cast<int>(held - named.positionOffset));
    }
    return text;
}

}  // extern "C"
