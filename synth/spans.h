// A buffer rendered in spans: the frames [from, to) of the current buffer at a time, so that an
// input between two spans takes effect from the frame where the first ended. Without inputs, any
// sequence of spans gives the samples that one RenderFrames call of the whole buffer gives, byte
// for byte: the blocks keep the grid of the run they belong to, whatever the spans. Portable.
//
// The use, for each buffer (the window's 4000 frames, one score step):
//
//   RenderSpan(engine, 0, f1)     frames [0, f1) in engine.spans.samples, from 2 * 0
//   PrepareInput(engine)          only where inputs come at f1: the record brought to frame f1
//   ApplyMidiMessage(engine, ...) (or any other input rule on the record)
//   RenderSpan(engine, f1, f2)    frames [f1, f2), from engine.spans.samples + 2 * f1
//   ...
//   RenderSpan(engine, fn, BufferFrames)
//
// An input at frame f starts a new run of blocks there; the frames before f are unchanged by it.
// A page renders in spans of its audio quantum; a plugin splits its host blocks at their events.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "synth/block_storage.h"
#include "synth/random.h"

struct Engine;

// The state of a record before one block, to render the block again up to an input inside it.
struct SpanSnapshot {
    SynthState synth;
    RandomState random;
    // The modulator rows' keys through the run (kept in the working storage, not in SynthState).
    double start[2][RowKeys];
    int32_t nextStep[2][RowKeys];
    double previous[2][RowKeys];
    double current[2][RowKeys];
};

// The current buffer as its spans render it. Written by RenderSpan and PrepareInput alone.
struct BufferSpans {
    int16_t samples[2 * BufferFrames];  // the buffer's stereo frames, left and right alternating
    int32_t end = BufferFrames;  // where the last span ended (BufferFrames: no buffer under way)
    // The frames rendered, at least end: the block under way is rendered whole, and may reach past
    // the span's end; it began at lastBlock, the state before it kept in `before`.
    int32_t rendered = BufferFrames;
    int32_t lastBlock = 0;
    bool running = false;  // a run of blocks is prepared (its rows' state in the working storage)
    SpanSnapshot before;
};

// Renders frames [from, to) of the current buffer (0 <= from < to <= BufferFrames) into
// engine.spans.samples + 2 * from and returns that place. `from` is where the last span ended, or 0
// for the next buffer; any other `from` starts a run of blocks afresh there (frames a caller left
// silent). Allocates nothing; nothing is done for a span out of range (null returned).
const int16_t* RenderSpan(Engine& engine, int32_t from, int32_t to);

// Before inputs between two spans: the record's state brought to the frame where the last span
// ended, so that the inputs take effect from that frame.
void PrepareInput(Engine& engine);
