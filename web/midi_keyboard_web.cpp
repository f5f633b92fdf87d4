// A MIDI keyboard for the page: the bytes of each Web MIDI message go to the program's own MIDI rule;
// what it changed is read back field by field, for the page to move its sliders and lists.
#include <cstdint>
#include <initializer_list>

#include <emscripten/emscripten.h>

#include "ui/midi_rule.h"
#include "web/table_field.h"

namespace {

// What the last Web MIDI message changed: written by DorvaneMidi; read by DorvaneMidiEffect.
MidiEffect lastEffect = {};

}  // namespace

extern "C" {

// One short message, its bytes 0 to 255 (a message of fewer bytes passes 0 for the rest). Bit 0 of
// the answer: the drawn keyboards changed; bit 1: thumbs moved; bit 2: a list's selection changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidi(int32_t status, int32_t data1, int32_t data2)
{
    lastEffect = MidiEffect{};
    for (int32_t byte : {status, data1, data2}) {
        if (byte < 0 || byte > 0xFF)
            return 0;
    }
    lastEffect = ApplyMidiMessage(static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                                  static_cast<uint8_t>(data2));
    return (lastEffect.repaintKeys ? 1 : 0) | (lastEffect.thumbCount > 0 ? 2 : 0) | (lastEffect.listId != 0 ? 4 : 0);
}

// What the last message changed: field 0 the number of thumbs moved, 1 and 2 their control ids,
// 3 and 4 their positions, 5 the list's control id (0 for none), 6 its selected item.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidiEffect(int32_t field)
{
    return TableField(Fields(lastEffect.thumbCount, lastEffect.thumbIds[0], lastEffect.thumbIds[1],
                             lastEffect.thumbPositions[0], lastEffect.thumbPositions[1], lastEffect.listId,
                             lastEffect.listItem),
                      field);
}

// The MIDI note that plays a drawn key's note on channel 1, by the rule's offset: the page's
// fingers play through the rule as a MIDI keyboard's keys do.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneMidiNoteOfKey(int32_t note)
{
    return note + (LowestMidiNote - LowestKey);
}

}  // extern "C"
