// The scheduled path of a block with random waveforms whose draws can all be found from the
// phases first: the frames that draw, then the draws in their order, then the values. Also the
// random rows' and voices' steps that the interleaved path shares.
#include "synth/block_renderer.h"
#include "synth/draw_kernels.h"
#include "synth/oscillator.h"
#include "synth/random.h"

namespace BLOCK_ISA {
namespace {

constexpr double ScheduleLimit = 536870912.0;  // 2^29: the half-cycle counts stay well inside 32 bits

// The frames among the first `frames` in which an oscillator draws whose phases are too large for
// the vector test (DrawScan, kept out of the loops that call it).
uint32_t DrawMaskOfPhases(const double* phase, int frames, int32_t nextStep)
{
    return DrawScan(phase, 0, frames, nextStep);
}

// The draws of the keys that draw in frame i, lowest first.
void DrawFrame(RandomGenerator& random, BlockDraws& d, int r, int i)
{
    for (int j = d.rowFrameFirst[r][i]; j < d.rowFrameFirst[r][i + 1]; ++j)
        d.rowDrawn[r][d.rowDrawKey[r][j]][i] = RandomWaveValue(RandomUnit(random));
}

// False when some voice could pass the limit of the draw schedule in this block.
bool VoicesSchedulable(SynthState& synth, const BlockVoices& voices, int frames)
{
    for (int a = 0; a < voices.activeCount; ++a) {
        double largest = voices.step[a][0];  // every step, while no pitch moves
        if (voices.motion != VoiceMotion::FixedSteps) {
            for (int i = 1; i < frames; ++i)
                largest = voices.step[a][i] > largest ? voices.step[a][i] : largest;
        }
        const bool finite = largest < INFINITY;  // and not NaN: steps are never negative
        if (!finite || !(synth.voicePhase[voices.activeSlots[a]] + frames * largest < 0.5 * ScheduleLimit))
            return false;
    }
    return true;
}

// The random voices' phases through the block and the frames in which each draws.
void ScheduleVoices(SynthState& synth, BufferWork& work, int frames, bool fmRandom)
{
    BlockVoices& voices = work.voices;
    BlockDraws& d = work.draws;
    // The voice pitches are known before the draws: a random FM row here has depth 0 (then fmSum
    // is 0 times a finite sum).
    if (fmRandom) {
        for (int i = 0; i < BlockFrames; ++i)
            work.fmSum[i] = 0.0;
    } else {
        ScaleFmSums(synth, work);
    }
    ChooseVoiceMotion(synth, work, frames);
    StepVoices(work);
    const bool schedulable = VoicesSchedulable(synth, voices, frames);
    AdvanceVoices(synth, work, frames);
    for (int i = 0; i < BlockFrames; ++i)
        d.frameVoices[i] = 0;
    int framesOf[VoiceCount];
    int32_t nextSteps[VoiceCount];
    for (int a = 0; a < voices.activeCount; ++a) {
        framesOf[a] = voices.soundingFrames[voices.activeSlots[a]];
        nextSteps[a] = synth.voiceNextStep[voices.activeSlots[a]];
    }
    d.voiceFractionsKnown = schedulable && synth.waveform[Play] == Noise;
    if (schedulable) {
        DrawMasks(voices.phase, framesOf, nextSteps, voices.activeCount, d.voiceMask,
                  d.voiceFractionsKnown ? d.voiceFraction : nullptr);
    } else {
        // Phases too large for the vector test (extreme FM): frame by frame, each voice alone.
        for (int a = 0; a < voices.activeCount; ++a)
            d.voiceMask[a] = DrawMaskOfPhases(voices.phase[a], framesOf[a], nextSteps[a]);
    }
    for (int a = 0; a < voices.activeCount; ++a) {
        uint32_t mask = d.voiceMask[a];
        while (mask != 0) {
            d.frameVoices[__builtin_ctz(mask)] |= 1u << a;
            mask &= mask - 1;
        }
    }
}

// The draws of the block in their order: in each frame the FM keys, the AM keys, the voices.
void DrawInOrder(RandomGenerator& random, BlockDraws& d, int voices, int frames, bool fmRandom, bool amRandom,
                 bool voicesRandom)
{
    if (voicesRandom && !fmRandom && !amRandom) {
        // Only voices draw: the frames in which some of them do.
        uint32_t drawing = 0;
        for (int a = 0; a < voices; ++a)
            drawing |= d.voiceMask[a];
        for (; drawing != 0; drawing &= drawing - 1) {
            const int i = __builtin_ctz(drawing);
            for (uint32_t bits = d.frameVoices[i]; bits != 0; bits &= bits - 1)
                d.voiceDrawn[__builtin_ctz(bits)][i] = RandomWaveValue(RandomUnit(random));
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        if (fmRandom)
            DrawFrame(random, d, 0, i);
        if (amRandom)
            DrawFrame(random, d, 1, i);
        if (voicesRandom) {
            uint32_t bits = d.frameVoices[i];
            while (bits != 0) {
                d.voiceDrawn[__builtin_ctz(bits)][i] = RandomWaveValue(RandomUnit(random));
                bits &= bits - 1;
            }
        }
    }
}

// The random voices' nextStep after their last draw, their values and the mix.
void MixRandomVoices(SynthState& synth, BufferWork& work)
{
    const BlockVoices& voices = work.voices;
    for (int a = 0; a < voices.activeCount; ++a) {
        const uint32_t mask = work.draws.voiceMask[a];
        if (mask != 0)
            synth.voiceNextStep[voices.activeSlots[a]] = NextStepAfterDraws(voices.phase[a], mask);
    }
    RandomVoiceValues(synth, work);
    MixContributions(work);
}

}  // namespace

void ScheduleRow(BufferWork& work, int r, int frames)
{
    ModulatorRow& m = work.rows[r];
    BlockDraws& d = work.draws;
    for (int i = 0; i < BlockFrames; ++i)
        d.rowFrameKeys[r][i][0] = d.rowFrameKeys[r][i][1] = 0;
    // Most keys draw in no frame of a block: a key draws only if its half-cycle count after the
    // block (m.start, the phase after the last frame) passes nextStep - 1. That is found for four
    // keys at a time, and only the keys that pass it are scanned frame by frame; so is a key past
    // the vector test's range (long-running keys far above hearing), key by key. Each key's
    // nextStep moves past its last draw as soon as its draws are known.
    double floorSteps[RowKeys];
    for (int k = 0; k < m.count; ++k) {
        floorSteps[k] = double(m.nextStep[k]) - 1.0;
        d.rowMask[r][k] = 0;
    }
    for (int k = m.count; k < WholeVectors(m.count); ++k)
        floorSteps[k] = INFINITY;  // the lanes past the last key (at phase 0) never pass
    uint64_t scanned[2] = {0, 0};
    double lastCounts[RowKeys];  // the half-cycle count after the block, of a key inside the limit
    for (int k = 0; k < m.count; k += Lanes) {
        const V last = Load(m.start + k);
        const V count = HalfCyclesOf(Select(Less(last, ScheduleLimit), last, Splat(0.0))).count;
        Store(lastCounts + k, count);
        const uint64_t bits = LaneBits(Greater(count, Load(floorSteps + k)) | ~Less(last, ScheduleLimit));
        scanned[k >> 6] |= bits << (k & 63);
    }
    // The draws key by key, then placed in their order frame by frame.
    uint8_t keyOf[RowKeys * BlockFrames], frameOf[RowKeys * BlockFrames];
    int draws = 0;
    for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = scanned[w]; bits != 0; bits &= bits - 1) {
            const int k = w * 64 + __builtin_ctzll(bits);
            const int32_t nextStep = m.nextStep[k];
            uint32_t mask;
            if (!(m.start[k] < ScheduleLimit)) {
                mask = DrawMaskOfPhases(m.phase[k], frames, nextStep);
                if (mask != 0)
                    m.nextStep[k] = NextStepAfterDraws(m.phase[k], mask);
            } else {
                // A key reaches one or two half-cycles in most blocks that it draws in at all.
                // It draws at least once (its count passes nextStep - 1), the last time in the
                // first frame that reaches its count after the block.
                const int32_t lastCount = static_cast<int32_t>(lastCounts[k]);
                mask = lastCount - nextStep < 2 ? DrawMaskOfCrossings(m.phase[k], frames, nextStep, lastCount)
                                                : DrawMaskOf(m.phase[k], frames, nextStep, nullptr);
                m.nextStep[k] = NextStepAfter(lastCount);
            }
            d.rowMask[r][k] = mask;
            while (mask != 0) {
                const int i = __builtin_ctz(mask);
                d.rowFrameKeys[r][i][w] |= uint64_t{1} << (k & 63);
                keyOf[draws] = static_cast<uint8_t>(k);
                frameOf[draws++] = static_cast<uint8_t>(i);
                mask &= mask - 1;
            }
        }
    }
    int next[BlockFrames] = {};  // first the draws of each frame, then where its next one goes
    for (int j = 0; j < draws; ++j)
        ++next[frameOf[j]];
    d.rowFrameFirst[r][0] = 0;
    for (int i = 0; i < BlockFrames; ++i) {
        d.rowFrameFirst[r][i + 1] = d.rowFrameFirst[r][i] + next[i];
        next[i] = d.rowFrameFirst[r][i];
    }
    for (int j = 0; j < draws; ++j) {
        const int at = next[frameOf[j]]++;
        d.rowDrawKey[r][at] = keyOf[j];
        d.rowDrawFrame[r][at] = frameOf[j];
    }
}

void KeysDrawing(const BlockDraws& d, int r, int from, int to, uint64_t* keys)
{
    keys[0] = keys[1] = 0;
    for (int i = from; i < to; ++i) {
        keys[0] |= d.rowFrameKeys[r][i][0];
        keys[1] |= d.rowFrameKeys[r][i][1];
    }
}

void RandomRowValues(BufferWork& work, int r)
{
    ModulatorRow& m = work.rows[r];
    const BlockDraws& d = work.draws;
    uint64_t drawing[2];
    KeysDrawing(d, r, 0, BlockFrames, drawing);
    RowSums(m.waveform, m.phase, d.rowMask[r], drawing, d.rowDrawn[r], m.previous, m.current, m.count, 0, BlockFrames,
            true, m.sum);
}

void RandomVoiceValues(SynthState& synth, BufferWork& work)
{
    BlockVoices& voices = work.voices;
    const BlockDraws& d = work.draws;
    double previous[VoiceCount];
    double current[VoiceCount];
    for (int a = 0; a < voices.activeCount; ++a) {
        previous[a] = synth.voicePrevious[voices.activeSlots[a]];
        current[a] = synth.voiceCurrent[voices.activeSlots[a]];
    }
    RandomValues(synth.waveform[Play], voices.phase, d.voiceMask, d.voiceDrawn,
                 d.voiceFractionsKnown ? d.voiceFraction : nullptr, previous, current, voices.activeCount,
                 voices.phase);
    for (int a = 0; a < voices.activeCount; ++a) {
        synth.voicePrevious[voices.activeSlots[a]] = previous[a];
        synth.voiceCurrent[voices.activeSlots[a]] = current[a];
    }
}

void ScheduledBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, int frames, bool fmRandom,
                    bool amRandom, bool voicesRandom)
{
    if (fmRandom)
        ScheduleRow(work, 0, frames);
    if (amRandom)
        ScheduleRow(work, 1, frames);
    if (voicesRandom)
        ScheduleVoices(synth, work, frames, fmRandom);
    DrawInOrder(random, work.draws, work.voices.activeCount, frames, fmRandom, amRandom, voicesRandom);
    if (fmRandom)
        RandomRowValues(work, 0);
    if (amRandom)
        RandomRowValues(work, 1);
    if (voicesRandom) {
        ScaleAmSums(synth, work);
        MixRandomVoices(synth, work);
    } else {
        SteadyBlock(synth, work, frames);  // the rows' sums are known now
    }
}

}  // namespace BLOCK_ISA
