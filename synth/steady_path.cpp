// The steady path of a block, in which no random waveform sounds, and the voice steps that the
// scheduled path shares: the voices' phase steps, their phases, their values and the mix.
#include "synth/block_renderer.h"
#include "synth/oscillator.h"
// The stages in this order, not the alphabet's: GCC lays out the code after it.
#include "synth/shape_kernels.h"
#include "synth/sine_kernels.h"
#include "synth/step_kernels.h"
#include "synth/sample_kernels.h"

namespace BLOCK_ISA {

// Scales the whole row whatever the block's length. Runs before ChooseVoiceMotion, which reads
// fmSum to decide whether voice pitch moves; a depth of 0 gives zeros for finite sums, and so the
// constant case.
void ScaleFmSums(SynthState& synth, BufferWork& work)
{
    for (int i = 0; i < BlockFrames; ++i)
        work.fmSum[i] = synth.fmDepth * work.rows[0].sum[i];
}

// The amplitude counterpart from the second modulator row. amSum is read only when the voices are
// mixed, so it has to be filled before MixVoices.
void ScaleAmSums(SynthState& synth, BufferWork& work)
{
    for (int i = 0; i < BlockFrames; ++i)
        work.amSum[i] = synth.amDepth * work.rows[1].sum[i];
}

// Picks the one motion that StepVoices, AdvanceVoices and MixVoices all branch on, so it has to
// run before them and after ScaleFmSums.
void ChooseVoiceMotion(SynthState& synth, BufferWork& work, int frames)
{
    bool fmConstant = true;  // fmSum is 0 in every frame of the block, so no voice pitch moves
    // Only the block's own frames count: in a short block, a nonzero fmSum past its end does not
    // force moving steps.
    for (int i = 0; i < frames; ++i)
        fmConstant = fmConstant && work.fmSum[i] == 0.0;
    VoiceMotion& motion = work.voices.motion;
    // The order matters. Tables with constant FM win first; a silent waveform is then caught
    // before any pitch is worked out. Tables with moving FM end in MovingSteps, and MixVoices
    // still reads the tables there.
    if (work.buffer.tablesUsed && fmConstant)
        motion = VoiceMotion::TableSines;
    else if (IsSilentWaveform(synth.waveform[Play]))
        motion = VoiceMotion::Silent;
    else if (fmConstant)
        motion = VoiceMotion::FixedSteps;
    else
        motion = VoiceMotion::MovingSteps;
}

// Fills voices.step by packed index a (0 to activeCount - 1), while frequencies and sounding
// lengths are looked up by slot v = activeSlots[a]. Rows are filled to BlockFrames even for a
// shorter block.
void StepVoices(BufferWork& work)
{
    BlockVoices& voices = work.voices;
    const BufferVoices& b = work.buffer;
    switch (voices.motion) {
    case VoiceMotion::TableSines:
        return;  // stepped with their mix, in MixVoices
    case VoiceMotion::Silent:
        // A silent waveform leaves the voice phases where they are.
        for (int a = 0; a < voices.activeCount; ++a)
            for (int i = 0; i < BlockFrames; ++i)
                voices.step[a][i] = 0.0;
        return;
    case VoiceMotion::FixedSteps:
        for (int a = 0; a < voices.activeCount; ++a) {
            const int v = voices.activeSlots[a];
            const double d = PhaseStep(b.baseFrequency[v]);
            // A voice with 10 sounding frames gets d in frames 0 to 9 and 0.0 from frame 10, so
            // its phase then stays where the tenth step left it.
            for (int i = 0; i < BlockFrames; ++i)
                voices.step[a][i] = i < voices.soundingFrames[v] ? d : 0.0;
        }
        return;
    case VoiceMotion::MovingSteps: {
        // BlockSteps knows nothing of slots, so the active voices' values are gathered here in
        // packed order, matching the rows of voices.step.
        double base[VoiceCount];
        double known[VoiceCount];
        int sounding[VoiceCount];
        for (int a = 0; a < voices.activeCount; ++a) {
            const int v = voices.activeSlots[a];
            base[a] = b.basePitch[v];
            known[a] = b.baseFrequency[v];
            sounding[a] = voices.soundingFrames[v];
        }
        BlockSteps(work.fmSum, base, known, sounding, voices.activeCount, voices.step);
        return;
    }
    }
}

namespace {

// Every voice sounds through the whole block at its fixed step: four voices side by side.
void AdvanceVoicesWhole(SynthState& synth, BlockVoices& voices, int frames)
{
    // Advance works on fours, so the count is rounded up, with room for up to three extra lanes.
    // Those start at 0.0 with step 0.0 and only write zeros into rows past the active voices.
    double start[VoiceCount + 3];
    double step[VoiceCount + 3];
    const int lanes = WholeVectors(voices.activeCount);
    for (int a = 0; a < lanes; ++a) {
        start[a] = a < voices.activeCount ? synth.voicePhase[voices.activeSlots[a]] : 0.0;
        // The first frame's step stands for the whole block, which holds only because
        // AdvanceVoices checked that each active voice sounds through all its frames.
        step[a] = a < voices.activeCount ? voices.step[a][0] : 0.0;
    }
    Advance(start, step, lanes, frames, voices.phase);
    // Advance leaves the final phases in start; only the active lanes go back to their slots, the
    // padding is dropped.
    for (int a = 0; a < voices.activeCount; ++a)
        synth.voicePhase[voices.activeSlots[a]] = start[a];
}

// Each voice by its own step of each frame, four voices side by side.
void AdvanceVoicesByFrame(SynthState& synth, BlockVoices& voices, int frames)
{
    const int* slots = voices.activeSlots;
    int a = 0;
    for (; a + 4 <= voices.activeCount; a += 4) {
        double& ra = synth.voicePhase[slots[a]];
        double& rb = synth.voicePhase[slots[a + 1]];
        double& rc = synth.voicePhase[slots[a + 2]];
        double& rd = synth.voicePhase[slots[a + 3]];
        // The running phases are locals, written back once after the loop, so that stores into
        // voices.phase cannot force the record to be reread each frame.
        double pa = ra, pb = rb, pc = rc, pd = rd;
        for (int i = 0; i < frames; ++i) {
            // The step is added before the phase is stored, as in Advance: frame 0 holds the old
            // phase plus one step, and the last frame's phase is what the record keeps.
            pa += voices.step[a][i];
            pb += voices.step[a + 1][i];
            pc += voices.step[a + 2][i];
            pd += voices.step[a + 3][i];
            voices.phase[a][i] = pa;
            voices.phase[a + 1][i] = pb;
            voices.phase[a + 2][i] = pc;
            voices.phase[a + 3][i] = pd;
        }
        ra = pa;
        rb = pb;
        rc = pc;
        rd = pd;
    }
    // The one to three voices left over from the fours: with 6 active, a is 4 and 5 here.
    for (; a < voices.activeCount; ++a) {
        double& r = synth.voicePhase[slots[a]];
        double p = r;
        for (int i = 0; i < frames; ++i) {
            p += voices.step[a][i];
            voices.phase[a][i] = p;
        }
        r = p;
    }
}

// Sine voices at their fixed steps: each advances by its step while it sounds (as StepVoices and
// AdvanceVoices would), and its sine, weighed by the amplitude modulation and its level, goes to
// the mix.
void MixTableSines(SynthState& synth, BufferWork& work, int frames)
{
    BlockVoices& voices = work.voices;
    BufferVoices& b = work.buffer;
    double start[VoiceCount];
    double step[VoiceCount];
    int sounding[VoiceCount];
    const double* levels[VoiceCount];
    static_assert(VoiceCount % 4 == 0, "whole groups of four voices");
    // The grouping made for an earlier block is kept while the active slots are the same in the
    // same order. The test compares count and slots, not the tables' contents.
    bool regroup = b.groupedCount != voices.activeCount;
    for (int a = 0; a < VoiceCount; ++a) {
        // Unused lanes borrow slot 0 so that their level pointer is valid; zero sounding frames
        // and a zero step keep them idle.
        const int v = a < voices.activeCount ? voices.activeSlots[a] : 0;
        start[a] = a < voices.activeCount ? synth.voicePhase[v] : 0.0;
        step[a] = a < voices.activeCount ? b.tableSteps[v] : 0.0;
        sounding[a] = a < voices.activeCount ? voices.soundingFrames[v] : 0;
        levels[a] = voices.level[v];
        // Slots going from {0, 2} to {0, 3} keep the count at 2, but the second entry differs and
        // regroups.
        regroup = regroup || (a < voices.activeCount && b.groupedSlots[a] != v);
    }
    if (regroup) {
        const StepTable* tables[VoiceCount];
        for (int a = 0; a < voices.activeCount; ++a) {
            tables[a] = &b.tables[voices.activeSlots[a]];
            b.groupedSlots[a] = voices.activeSlots[a];
        }
        GroupTables(tables, voices.activeCount, b.groups);
        b.groupedCount = voices.activeCount;
    }
    SineSums(start, step, b.groups, sounding, levels, work.amSum, voices.activeCount, frames, work.mix);
    for (int a = 0; a < voices.activeCount; ++a)
        synth.voicePhase[voices.activeSlots[a]] = start[a];
}

}  // namespace

void AdvanceVoices(SynthState& synth, BufferWork& work, int frames)
{
    BlockVoices& voices = work.voices;
    if (voices.motion == VoiceMotion::TableSines)
        return;  // advanced with their mix, in MixVoices
    if (voices.motion == VoiceMotion::FixedSteps) {
        // One voice that ends inside the block, say after 12 of 20 frames, sends all voices to the
        // frame-by-frame path, where its zero steps hold its phase.
        bool whole = true;
        for (int a = 0; a < voices.activeCount; ++a)
            whole = whole && voices.soundingFrames[voices.activeSlots[a]] == frames;
        if (whole) {
            AdvanceVoicesWhole(synth, voices, frames);
            return;
        }
    }
    AdvanceVoicesByFrame(synth, voices, frames);
}

// By now voices.phase holds waveform values rather than phases: MixVoices has overwritten the rows
// in place.
void MixContributions(BufferWork& work)
{
    BlockVoices& voices = work.voices;
    Contributions(voices.phase, voices.level, voices.activeSlots, voices.soundingFrames, voices.activeCount,
                  work.amSum, work.mix);
}

void MixVoices(SynthState& synth, BufferWork& work, int frames)
{
    BlockVoices& voices = work.voices;
    const uint32_t waveform = synth.waveform[Play];
    if (voices.motion == VoiceMotion::TableSines) {
        MixTableSines(synth, work, frames);
        return;
    }
    if (voices.motion == VoiceMotion::Silent) {
        for (int a = 0; a < voices.activeCount; ++a) {
            for (int i = 0; i < BlockFrames; ++i)
                voices.phase[a][i] = 0.0;
        }
    } else if (work.buffer.tablesUsed) {
        // Reached only when FM moves the pitch, since constant FM with tables returned above as
        // TableSines.
        const StepTable* tables[VoiceCount];
        for (int a = 0; a < voices.activeCount; ++a)
            tables[a] = &work.buffer.tables[voices.activeSlots[a]];
        SineRows(voices.phase, tables, voices.activeCount, frames, voices.phase);
    } else if (waveform == Sine) {
        // The active voices' rows lie one after another, so they are converted in one call as a
        // single array of activeCount * BlockFrames values.
        Sines(voices.phase[0], voices.phase[0], voices.activeCount * BlockFrames);
    } else {
        Shapes(waveform, voices.phase[0], voices.phase[0], voices.activeCount * BlockFrames, synth.squareDuty,
               synth.trianglePeak);
    }
    MixContributions(work);
}

// Each stage reads what the one before it wrote: scaled sums, motion, steps, phases, then values
// and mix. With TableSines the step and advance stages return at once and MixVoices does their
// work.
void SteadyBlock(SynthState& synth, BufferWork& work, int frames)
{
    ScaleFmSums(synth, work);
    ScaleAmSums(synth, work);
    ChooseVoiceMotion(synth, work, frames);
    StepVoices(work);
    AdvanceVoices(synth, work, frames);
    MixVoices(synth, work, frames);
}

}  // namespace BLOCK_ISA
