#include "synth/spans.h"

#include "synth/block_builds.h"
#include "synth/engine.h"

namespace {

void Save(const Engine& engine, SpanSnapshot& s)
{
    s.synth = engine.synth;
    s.random = RandomGetState(engine.random);
    for (int r = 0; r < 2; ++r) {
        const ModulatorRow& m = engine.storage.work.rows[r];
        for (int k = 0; k < m.count; ++k) {
            s.start[r][k] = m.start[k];
            s.nextStep[r][k] = m.nextStep[k];
            s.previous[r][k] = m.previous[k];
            s.current[r][k] = m.current[k];
        }
    }
}

void Restore(Engine& engine, const SpanSnapshot& s)
{
    engine.synth = s.synth;
    RandomSetState(engine.random, s.random);
    for (int r = 0; r < 2; ++r) {
        ModulatorRow& m = engine.storage.work.rows[r];
        for (int k = 0; k < m.count; ++k) {
            m.start[k] = s.start[r][k];
            m.nextStep[k] = s.nextStep[r][k];
            m.previous[k] = s.previous[r][k];
            m.current[k] = s.current[r][k];
        }
    }
}

// The run's blocks up to frame `to` at least; the run is put back in the record at the buffer's end.
void RenderTo(Engine& engine, int32_t to)
{
    BufferSpans& s = engine.spans;
    const BlockBuild& build = ChosenBuild();
    if (!s.running && s.rendered < to) {
        build.beginRun(engine);
        s.running = true;
    }
    while (s.rendered < to) {
        const int32_t left = BufferFrames - s.rendered;
        const int32_t n = left < BlockFrames ? left : BlockFrames;
        if (s.rendered + n > to) {
            Save(engine, s.before);
            s.lastBlock = s.rendered;
        }
        build.renderRunBlocks(engine, s.samples + 2 * s.rendered, n);
        s.rendered += n;
    }
    if (s.running && s.rendered == BufferFrames) {
        build.endRun(engine);
        s.running = false;
    }
}

}  // namespace

const int16_t* RenderSpan(Engine& engine, int32_t from, int32_t to)
{
    BufferSpans& s = engine.spans;
    if (from < 0 || to > BufferFrames || to <= from)
        return nullptr;
    if (from != s.end) {
        PrepareInput(engine);
        s.rendered = from;
    }
    s.end = to;
    RenderTo(engine, to);
    return s.samples + 2 * from;
}

void PrepareInput(Engine& engine)
{
    BufferSpans& s = engine.spans;
    const BlockBuild& build = ChosenBuild();
    if (s.rendered > s.end) {
        // The block under way went past the span: rendered again from its start up to the span's end.
        Restore(engine, s.before);
        s.running = true;  // the run's rows are still prepared in the working storage
        build.renderRunBlocks(engine, s.samples + 2 * s.lastBlock, s.end - s.lastBlock);
        s.rendered = s.end;
    }
    if (s.running) {
        build.endRun(engine);
        s.running = false;
    }
}
