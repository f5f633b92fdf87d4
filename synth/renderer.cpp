#include "synth/renderer.h"

#include <cmath>

#include "app/synth_state.h"
#include "synth/fast_math.h"
#include "synth/oscillator.h"
#include "synth/random.h"

// The frames are rendered in blocks of 32. Within a block each stage runs over all its
// oscillators and frames at once: the envelopes, the phase of every switched-on modulator key
// (whose frequency is fixed for the whole buffer, so it is computed once), the waveform values,
// the two row sums, the voice frequencies and phases, the mix and the samples. The formulas are
// kept operation for operation: sums are added in the same order, phases advance one frame at a
// time by the same increments, and the random waveforms draw in the same order (FM keys, AM
// keys, voices, frame by frame). Only the sine, and the frequency of a voice whose pitch FM
// moves, come from kernels of their own, within a unit or two in the last place of the library's
// values; everything else, the state included, is the same to the bit.
//
// The random waveforms: whether an oscillator draws in a frame depends on its phase alone, so
// the frames that draw are found for a whole block first, the draws are then made in their
// order, and the values follow. Only random FM keys at a depth that moves random voices need the
// voices frame by frame, since the FM sum decides the voices' draws (InterleavedBlock).

namespace {

constexpr int KeyCount = HighestKey - LowestKey + 1;
constexpr int RowKeys = KeyCount + 3;  // room to run the last group of four keys whole

struct ModulatorRow {
    KeyboardRow row;
    uint32_t waveform;
    int count;  // keys switched on, lowest first
    int notes[RowKeys];
    double step[RowKeys];  // phase advance per frame
    double start[RowKeys];  // phase before the block
    double phase[RowKeys][BlockFrames];  // phase after each frame; then, for most waveforms, the value
    double sum[BlockFrames];
    StepTable tables[RowKeys];  // for the sine
    const StepTable* tablePointers[RowKeys];
    StepTableGroup groups[(KeyCount + 3) / 4];  // the tables side by side, for the sine sums
};

// Working storage of one buffer: static, so that rendering allocates nothing.
ModulatorRow rows[2];
double fmSum[BlockFrames];
double amSum[BlockFrames];
double level[VoiceCount][BlockFrames];
int soundingFrames[VoiceCount];  // the voice sounds in the first this many frames of the block
double basePitch[VoiceCount];
double baseFrequency[VoiceCount];
// The voices that sound in the block, lowest slot first, packed.
int activeCount;
int activeSlots[VoiceCount];
double voiceStep[VoiceCount][BlockFrames];
double voicePhase[VoiceCount][BlockFrames];  // phase after each frame; then the value
double contribution[VoiceCount][BlockFrames];
double mix[BlockFrames];
bool fmConstant;  // fmSum is 0 in every frame of the block, so no voice pitch moves
// No voice pitch moves in the whole buffer: sine voices advance by a fixed step and use its table.
bool voiceTablesUsed;
double voiceTableSteps[VoiceCount];  // baseFrequency / 192000, the step of each table
StepTable voiceTables[VoiceCount];
// The tables of the sounding voices in groups of four, for groupedCount voices of the slots
// groupedSlots (none, -1, until the tables are built).
StepTableGroup voiceGroups[VoiceCount / 4];
int groupedCount = -1;
int groupedSlots[VoiceCount];

bool IsRandom(uint32_t waveform)
{
    return waveform == SampleAndHold || waveform == Noise;
}

// HalfCycleIndex, without the library's floor while the count is small or saturated. Under
// extreme FM some phases are past the count's range and some not, so the usual cases are told
// apart without a branch.
int32_t HalfCycles(double phase)
{
    constexpr double Two52 = 4503599627370496.0;
    const double x = 2.0 * phase;
    if ((x >= 1073741824.0 && x < 2147483647.0) || x < 0.0)
        return HalfCycleIndex(phase);
    const bool small = x < 1073741824.0;  // else 2^31 - 1 or more, or NaN: saturated
    const double c = small ? x : 0.0;
    const double t = (c + Two52) - Two52;  // c rounded to a whole number
    const int32_t k = static_cast<int32_t>(t) - (t > c ? 1 : 0);
    return small ? k : INT32_MAX;
}

void PrepareRow(ModulatorRow& m, KeyboardRow row, int32_t octaveShift)
{
    m.row = row;
    m.waveform = synth.waveform[row];
    m.count = 0;
    for (int i = 0; i < BlockFrames; ++i)
        m.sum[i] = 0.0;  // stays so for a row without keys
    if (m.waveform > Noise)
        return;  // a silent row: every key gives 0.0 and keeps its state
    for (int n = LowestKey; n <= HighestKey; ++n) {
        if (synth.noteFlags[row][n] == 0)
            continue;
        const double pitch = static_cast<double>(int64_t{octaveShift} * 12 + n);
        m.notes[m.count] = n;
        m.step[m.count] = NoteFrequency(pitch) / 192000.0;
        ++m.count;
    }
    for (int k = m.count; k < RowKeys; ++k) {
        m.step[k] = 0.0;
        m.start[k] = 0.0;
    }
    if (m.waveform == Sine) {
        BuildStepTables(m.step, m.count, m.tables);
        for (int k = 0; k < m.count; ++k)
            m.tablePointers[k] = &m.tables[k];
        GroupStepTables(m.tablePointers, m.count, m.groups);
    }
}

// Advances every key of the row through the block's frames, keeping the phase after each frame.
void AdvanceRow(ModulatorRow& m, int frames)
{
    double* phases = synth.modulatorPhase[m.row];
    for (int k = 0; k < m.count; ++k)
        m.start[k] = phases[m.notes[k]];
    AdvancePhases(m.start, m.step, (m.count + 3) & ~3, frames, m.phase);
    for (int k = 0; k < m.count; ++k)
        phases[m.notes[k]] = m.start[k];
}

void WaveValues(uint32_t waveform, const double* phase, double* out, int count)
{
    if (waveform == Sine)
        SineOfPhases(phase, out, count);
    else
        ShapesOfPhases(waveform, phase, out, count, synth.squareDuty, synth.trianglePeak);
}

// The row sum of every frame for a row of Square, Sawtooth or Triangle keys, added lowest first.
void SumRow(ModulatorRow& m)
{
    ShapeRowSums(m.waveform, m.phase, m.count, synth.squareDuty, synth.trianglePeak, m.sum);
}

// A sine row: its keys advanced through the block and their sines summed in one pass.
void SineRow(ModulatorRow& m, int frames)
{
    double* phases = synth.modulatorPhase[m.row];
    for (int k = 0; k < m.count; ++k)
        m.start[k] = phases[m.notes[k]];
    SineSums(m.start, m.step, m.groups, nullptr, nullptr, nullptr, m.count, frames, m.sum);
    for (int k = 0; k < m.count; ++k)
        phases[m.notes[k]] = m.start[k];
}

// One voice's envelope through the frames of a block that starts at clock c0: the level of each
// frame, and the number of frames, from the first, in which the voice sounds. The stage rows are
// those of UpdateEnvelopes, applied to runs of frames that share a stage.
int EnvelopeBlock(Voice& voice, int32_t c0, int frames, double* out)
{
    const double AL = synth.attackLevel;
    const int32_t AT = synth.attackTime;
    const int32_t DT = synth.decayTime;
    const double SL = synth.sustainLevel;
    const int32_t RT = synth.releaseTime;
    int i = 0;
    while (i < frames) {
        const int32_t c = WrapAdd(c0, i);
        const int32_t remaining = ClockDistance(voice.stageEnd, c);
        const int run = remaining < frames - i ? remaining : frames - i;  // frames before the deadline
        switch (voice.stage) {
        case Attack:
            if (AT == 0 || remaining <= 0) {
                voice.stage = Decay;
                voice.stageEnd = WrapAdd(c, DT);
                voice.level = AL;
                out[i++] = AL;
                break;
            }
            for (int k = 0; k < run; ++k) {
                const double r = remaining - k;
                out[i + k] = AL - (r * AL) / AT;
            }
            i += run;
            voice.level = out[i - 1];
            break;
        case Decay:
            if (DT == 0 || remaining <= 0) {
                voice.stage = Sustain;
                voice.level = SL;
                out[i++] = SL;
                break;
            }
            for (int k = 0; k < run; ++k) {
                const double r = remaining - k;
                out[i + k] = (AL - SL) * r / DT + SL;
            }
            i += run;
            voice.level = out[i - 1];
            break;
        case Sustain:
            if (i == 0) {
                for (int k = 0; k < BlockFrames; ++k)
                    out[k] = SL;
            } else {
                for (; i < frames; ++i)
                    out[i] = SL;
            }
            i = frames;
            voice.level = SL;
            break;
        case Release:
            if (RT == 0 || remaining <= 0) {
                voice.stage = Idle;
                voice.level = 0.0;
                synth.activeVoices = WrapAdd(synth.activeVoices, -1);
                return i;
            }
            for (int k = 0; k < run; ++k) {
                const double r = remaining - k;
                out[i + k] = r * SL / RT;
            }
            i += run;
            voice.level = out[i - 1];
            break;
        case Idle:
            return i;
        default:  // no stage row applies: the level stays and the voice sounds
            for (; i < frames; ++i)
                out[i] = voice.level;
            break;
        }
    }
    return frames;
}

// Sine voices at their fixed steps (no pitch moves, the step tables are built): they are advanced
// together with their mix, in MixVoices.
bool VoicesAtTableSteps()
{
    return voiceTablesUsed && fmConstant;
}

// Each sounding voice's phase increment per frame of the block (0 once it has stopped sounding).
void VoiceSteps(int frames)
{
    if (VoicesAtTableSteps())
        return;
    if (synth.waveform[Play] > Noise) {
        // A silent waveform leaves the voice phases where they are.
        for (int a = 0; a < activeCount; ++a)
            for (int i = 0; i < BlockFrames; ++i)
                voiceStep[a][i] = 0.0;
        return;
    }
    if (fmConstant) {
        for (int a = 0; a < activeCount; ++a) {
            const int v = activeSlots[a];
            const double d = baseFrequency[v] / 192000.0;
            for (int i = 0; i < BlockFrames; ++i)
                voiceStep[a][i] = i < soundingFrames[v] ? d : 0.0;
        }
        return;
    }
    double base[VoiceCount];
    double known[VoiceCount];
    int sounding[VoiceCount];
    for (int a = 0; a < activeCount; ++a) {
        const int v = activeSlots[a];
        base[a] = basePitch[v];
        known[a] = baseFrequency[v];
        sounding[a] = soundingFrames[v];
    }
    BlockVoiceSteps(fmSum, base, known, sounding, activeCount, voiceStep);
    (void)frames;
}

// Advances the voice phases through the block, four voices side by side.
void AdvanceVoices(int frames)
{
    if (VoicesAtTableSteps())
        return;
    if (fmConstant && synth.waveform[Play] <= Noise) {
        bool whole = true;
        for (int a = 0; a < activeCount; ++a)
            whole = whole && soundingFrames[activeSlots[a]] == frames;
        if (whole) {
            // Every voice advances by its fixed step in every frame.
            double start[VoiceCount + 3];
            double step[VoiceCount + 3];
            const int lanes = (activeCount + 3) & ~3;
            for (int a = 0; a < lanes; ++a) {
                start[a] = a < activeCount ? synth.voicePhase[activeSlots[a]] : 0.0;
                step[a] = a < activeCount ? voiceStep[a][0] : 0.0;
            }
            AdvancePhases(start, step, lanes, frames, voicePhase);
            for (int a = 0; a < activeCount; ++a)
                synth.voicePhase[activeSlots[a]] = start[a];
            return;
        }
    }
    int a = 0;
    for (; a + 4 <= activeCount; a += 4) {
        double& ra = synth.voicePhase[activeSlots[a]];
        double& rb = synth.voicePhase[activeSlots[a + 1]];
        double& rc = synth.voicePhase[activeSlots[a + 2]];
        double& rd = synth.voicePhase[activeSlots[a + 3]];
        double pa = ra, pb = rb, pc = rc, pd = rd;
        for (int i = 0; i < frames; ++i) {
            pa += voiceStep[a][i];
            pb += voiceStep[a + 1][i];
            pc += voiceStep[a + 2][i];
            pd += voiceStep[a + 3][i];
            voicePhase[a][i] = pa;
            voicePhase[a + 1][i] = pb;
            voicePhase[a + 2][i] = pc;
            voicePhase[a + 3][i] = pd;
        }
        ra = pa;
        rb = pb;
        rc = pc;
        rd = pd;
    }
    for (; a < activeCount; ++a) {
        double& r = synth.voicePhase[activeSlots[a]];
        double p = r;
        for (int i = 0; i < frames; ++i) {
            p += voiceStep[a][i];
            voicePhase[a][i] = p;
        }
        r = p;
    }
}

// The mix of the block from the voice values that RandomVoicesFrame kept.
void MixRandomVoices()
{
    VoiceContributions(voicePhase, level, activeSlots, soundingFrames, activeCount, amSum, contribution);
    SumRows(contribution, activeCount, mix);
}

// The mix of every frame of the block for voices without random values, lowest slot first.
void MixVoices(int frames)
{
    const uint32_t waveform = synth.waveform[Play];
    if (waveform > Noise) {
        for (int a = 0; a < activeCount; ++a) {
            for (int i = 0; i < BlockFrames; ++i)
                voicePhase[a][i] = 0.0;
        }
    } else if (VoicesAtTableSteps()) {
        // Each voice advances by its fixed step while it sounds (as VoiceSteps and AdvanceVoices
        // would), and its sine, weighed by the amplitude modulation and its level, goes to the mix.
        double start[VoiceCount];
        double step[VoiceCount];
        int sounding[VoiceCount];
        const double* levels[VoiceCount];
        static_assert(VoiceCount % 4 == 0, "whole groups of four voices");
        bool regroup = groupedCount != activeCount;
        for (int a = 0; a < VoiceCount; ++a) {
            const int v = a < activeCount ? activeSlots[a] : 0;
            start[a] = a < activeCount ? synth.voicePhase[v] : 0.0;
            step[a] = a < activeCount ? voiceTableSteps[v] : 0.0;
            sounding[a] = a < activeCount ? soundingFrames[v] : 0;
            levels[a] = level[v];
            regroup = regroup || (a < activeCount && groupedSlots[a] != v);
        }
        if (regroup) {
            const StepTable* tables[VoiceCount];
            for (int a = 0; a < activeCount; ++a) {
                tables[a] = &voiceTables[activeSlots[a]];
                groupedSlots[a] = activeSlots[a];
            }
            GroupStepTables(tables, activeCount, voiceGroups);
            groupedCount = activeCount;
        }
        SineSums(start, step, voiceGroups, sounding, levels, amSum, activeCount, frames, mix);
        for (int a = 0; a < activeCount; ++a)
            synth.voicePhase[activeSlots[a]] = start[a];
        return;
    } else if (voiceTablesUsed) {
        const StepTable* tables[VoiceCount];
        for (int a = 0; a < activeCount; ++a)
            tables[a] = &voiceTables[activeSlots[a]];
        SineOfPhaseRows(voicePhase, tables, activeCount, frames, voicePhase);
    } else {
        WaveValues(waveform, voicePhase[0], voicePhase[0], activeCount * BlockFrames);
    }
    VoiceContributions(voicePhase, level, activeSlots, soundingFrames, activeCount, amSum, contribution);
    SumRows(contribution, activeCount, mix);
}

// The random waveforms of a block whose draws can all be found from the phases before any is
// made: which frames draw for each key and voice, then the draws in their order, then the values.
uint32_t rowMask[2][RowKeys];
double rowDrawn[2][RowKeys][BlockFrames];
uint64_t rowFrameKeys[2][BlockFrames][2];  // per frame, the keys that draw in it
int rowFrameDraws[2][BlockFrames];  // and how many they are (0 for a row that is not random)
uint32_t voiceMask[VoiceCount];
uint32_t frameVoices[BlockFrames];  // per frame, the voices (packed) that draw in it
double voiceDrawn[VoiceCount][BlockFrames];
double voiceFraction[VoiceCount][BlockFrames];
bool voiceFractionsKnown;

constexpr double ScheduleLimit = 536870912.0;  // 2^29: the half-cycle counts stay well inside 32 bits

// The nextStep after a draw at half-cycle count k, which stays put once saturated.
int32_t NextStepAfter(int32_t k)
{
    return k < INT32_MAX ? k + 1 : INT32_MAX;
}

// The mask of frames start..stop-1 of a block (bit i for frame i).
uint32_t FramesBetween(int start, int stop)
{
    return ((stop >= 32 ? 0u : 1u << stop) - 1u) & ~((1u << start) - 1u);
}

// The frames (bit i for frame i, among the first `frames`) in which a random oscillator draws,
// given its phase after each frame, for phases of any size. A phase never falls, so when the
// count of the last frame is below nextStep no frame draws.
uint32_t DrawMaskOfPhases(const double* phase, int frames, int32_t nextStep)
{
    if (frames <= 0 || HalfCycles(phase[frames - 1]) < nextStep)
        return 0;
    uint32_t mask = 0;
    for (int i = 0; i < frames; ++i) {
        const int32_t k = HalfCycles(phase[i]);
        if (k >= nextStep) {
            mask |= 1u << i;
            nextStep = NextStepAfter(k);
        }
    }
    return mask;
}

void ScheduleRow(int r, int frames)
{
    ModulatorRow& m = rows[r];
    for (int i = 0; i < BlockFrames; ++i) {
        rowFrameKeys[r][i][0] = rowFrameKeys[r][i][1] = 0;
        rowFrameDraws[r][i] = 0;
    }
    int framesOf[RowKeys];
    int32_t nextSteps[RowKeys];
    for (int k = 0; k < m.count; ++k) {
        framesOf[k] = frames;
        nextSteps[k] = synth.modulatorNextStep[m.row][m.notes[k]];
    }
    RandomDrawMasks(m.phase, framesOf, nextSteps, m.count, rowMask[r], nullptr);
    for (int k = 0; k < m.count; ++k) {
        // Past the vector test's range (long-running keys far above hearing): key by key.
        if (!(m.phase[k][frames - 1] < ScheduleLimit))
            rowMask[r][k] = DrawMaskOfPhases(m.phase[k], frames, nextSteps[k]);
    }
    for (int k = 0; k < m.count; ++k) {
        uint32_t mask = rowMask[r][k];
        while (mask != 0) {
            const int i = __builtin_ctz(mask);
            rowFrameKeys[r][i][k >> 6] |= uint64_t{1} << (k & 63);
            ++rowFrameDraws[r][i];
            mask &= mask - 1;
        }
    }
}

// The random row's values and sum, once its draws are made.
void RandomRowValues(int r)
{
    ModulatorRow& m = rows[r];
    double previous[RowKeys];
    double current[RowKeys];
    for (int k = 0; k < m.count; ++k) {
        const int n = m.notes[k];
        const uint32_t mask = rowMask[r][k];
        if (mask != 0) {
            const int last = 31 - __builtin_clz(mask);
            synth.modulatorNextStep[m.row][n] = NextStepAfter(HalfCycles(m.phase[k][last]));
        }
        previous[k] = synth.modulatorPrevious[m.row][n];
        current[k] = synth.modulatorCurrent[m.row][n];
    }
    RandomRowSums(m.waveform, m.phase, rowMask[r], rowDrawn[r], previous, current, m.count, 0, BlockFrames, true,
                  m.sum);
    for (int k = 0; k < m.count; ++k) {
        synth.modulatorPrevious[m.row][m.notes[k]] = previous[k];
        synth.modulatorCurrent[m.row][m.notes[k]] = current[k];
    }
}

void DrawFrame(int r, int i)
{
    for (int w = 0; w < 2; ++w) {
        uint64_t bits = rowFrameKeys[r][i][w];
        while (bits != 0) {
            const int k = w * 64 + __builtin_ctzll(bits);
            rowDrawn[r][k][i] = 2.0 * RandomUnit() - 1.0;
            bits &= bits - 1;
        }
    }
}

void UpdateFmConstant(int frames)
{
    fmConstant = true;
    for (int i = 0; i < frames; ++i)
        fmConstant = fmConstant && fmSum[i] == 0.0;
}

// False when some voice could pass the limit of the draw schedule in this block.
bool VoicesSchedulable(int frames)
{
    for (int a = 0; a < activeCount; ++a) {
        double largest = voiceStep[a][0];  // every step, while no pitch moves
        if (!fmConstant) {
            for (int i = 1; i < frames; ++i)
                largest = voiceStep[a][i] > largest ? voiceStep[a][i] : largest;
        }
        const bool finite = largest < INFINITY;  // and not NaN: steps are never negative
        if (!finite || !(synth.voicePhase[activeSlots[a]] + frames * largest < 0.5 * ScheduleLimit))
            return false;
    }
    return true;
}

// The random voices' values from their draws (voiceMask, voiceDrawn), in place of their phases.
void RandomVoiceValues()
{
    double previous[VoiceCount];
    double current[VoiceCount];
    for (int a = 0; a < activeCount; ++a) {
        previous[a] = synth.voicePrevious[activeSlots[a]];
        current[a] = synth.voiceCurrent[activeSlots[a]];
    }
    RandomWaveValues(synth.waveform[Play], voicePhase, voiceMask, voiceDrawn,
                     voiceFractionsKnown ? voiceFraction : nullptr, previous, current, activeCount, voicePhase);
    for (int a = 0; a < activeCount; ++a) {
        synth.voicePrevious[activeSlots[a]] = previous[a];
        synth.voiceCurrent[activeSlots[a]] = current[a];
    }
}

void RandomVoicesMix()
{
    for (int a = 0; a < activeCount; ++a) {
        const uint32_t mask = voiceMask[a];
        if (mask != 0) {
            const int32_t k = HalfCycles(voicePhase[a][31 - __builtin_clz(mask)]);
            synth.voiceNextStep[activeSlots[a]] = NextStepAfter(k);
        }
    }
    RandomVoiceValues();
    VoiceContributions(voicePhase, level, activeSlots, soundingFrames, activeCount, amSum, contribution);
    SumRows(contribution, activeCount, mix);
}

// A block with random waveforms whose draws can all be found from the phases first: the frames
// that draw, then the draws in their order, then the values. Not for random FM keys that move
// random voices (InterleavedBlock).
void ScheduledBlock(int frames, bool fmRandom, bool amRandom, bool voicesRandom)
{
    if (fmRandom)
        ScheduleRow(0, frames);
    if (amRandom)
        ScheduleRow(1, frames);
    if (voicesRandom) {
        // The voice pitches are known before the draws: a random FM row here has depth 0 (then
        // fmSum is 0 times a finite sum).
        for (int i = 0; i < BlockFrames; ++i)
            fmSum[i] = fmRandom ? 0.0 : synth.fmDepth * rows[0].sum[i];
        UpdateFmConstant(frames);
        VoiceSteps(frames);
        const bool schedulable = VoicesSchedulable(frames);
        AdvanceVoices(frames);
        for (int i = 0; i < BlockFrames; ++i)
            frameVoices[i] = 0;
        int framesOf[VoiceCount];
        int32_t nextSteps[VoiceCount];
        for (int a = 0; a < activeCount; ++a) {
            framesOf[a] = soundingFrames[activeSlots[a]];
            nextSteps[a] = synth.voiceNextStep[activeSlots[a]];
        }
        voiceFractionsKnown = schedulable && synth.waveform[Play] == Noise;
        if (schedulable) {
            RandomDrawMasks(voicePhase, framesOf, nextSteps, activeCount, voiceMask,
                            voiceFractionsKnown ? voiceFraction : nullptr);
        } else {
            // Phases too large for the vector test (extreme FM): frame by frame, each voice alone.
            for (int a = 0; a < activeCount; ++a)
                voiceMask[a] = DrawMaskOfPhases(voicePhase[a], framesOf[a], nextSteps[a]);
        }
        for (int a = 0; a < activeCount; ++a) {
            uint32_t mask = voiceMask[a];
            while (mask != 0) {
                frameVoices[__builtin_ctz(mask)] |= 1u << a;
                mask &= mask - 1;
            }
        }
    }

    for (int i = 0; i < frames; ++i) {
        if (fmRandom)
            DrawFrame(0, i);
        if (amRandom)
            DrawFrame(1, i);
        if (voicesRandom) {
            uint32_t bits = frameVoices[i];
            while (bits != 0) {
                voiceDrawn[__builtin_ctz(bits)][i] = 2.0 * RandomUnit() - 1.0;
                bits &= bits - 1;
            }
        }
    }
    if (fmRandom)
        RandomRowValues(0);
    if (amRandom)
        RandomRowValues(1);
    for (int i = 0; i < BlockFrames; ++i)
        amSum[i] = synth.amDepth * rows[1].sum[i];

    if (voicesRandom) {
        RandomVoicesMix();
    } else {
        for (int i = 0; i < BlockFrames; ++i)
            fmSum[i] = synth.fmDepth * rows[0].sum[i];
        UpdateFmConstant(frames);
        VoiceSteps(frames);
        AdvanceVoices(frames);
        MixVoices(frames);
    }
}

// Random FM keys at a depth that moves random voices: each frame's FM sum decides the voice
// pitches, hence the voice draws, hence which numbers the FM keys of the later frames get. The
// frames in which the keys draw are known from their phases and the numbers are read ahead of the
// generator, so the FM sums are added up four frames at a time on the guess that no voice draws
// before the last of them; the voices then run frame by frame. A voice draw followed by key draws
// in the same four frames ends the group there, and the next group starts with the numbers moved.
// The generator takes every number the block used at its end.
constexpr int MostDraws = (2 * RowKeys + VoiceCount) * BlockFrames;
double ahead[MostDraws];  // the generator's next values
int aheadCount;
int lastVoiceDraws;  // how many the voices made in the last such block: the guess for the next

// The value of the draw that takes the generator's value at this position from now.
double Ahead(int position)
{
    if (position >= aheadCount) {
        // Read once for the block in most cases: the key draws and a few voice draws.
        const int wanted = 2 * position + 32;
        aheadCount = wanted < MostDraws ? wanted : MostDraws;
        RandomPeekUnits(ahead, aheadCount);
    }
    return 2.0 * ahead[position] - 1.0;
}

// The sums of a SampleAndHold FM row: the running sum up to each key, added again only from the
// lowest key whose value changed (mostly a high one, since high keys draw most often).
void HeldPrefix(const double* current, int from, double* prefix)
{
    double sum = from > 0 ? prefix[from - 1] : 0.0;
    for (int k = from; k < rows[0].count; ++k) {
        sum += current[k];
        prefix[k] = sum;
    }
}

// fmSum of frames start..end-1 of a group for a SampleAndHold FM row, from the keys' values before
// the group and the draws of its frames.
void HeldSums(int start, int end, const double* current, const double* prefix)
{
    const ModulatorRow& fm = rows[0];
    double values[RowKeys];
    int lowest = fm.count;  // the lowest key that has drawn in the group so far
    for (int i = start; i < end; ++i) {
        for (int w = 0; w < 2; ++w) {
            for (uint64_t bits = rowFrameKeys[0][i][w]; bits != 0; bits &= bits - 1) {
                const int k = w * 64 + __builtin_ctzll(bits);
                if (lowest == fm.count) {
                    for (int j = k; j < fm.count; ++j)
                        values[j] = current[j];
                } else if (k < lowest) {
                    for (int j = k; j < lowest; ++j)
                        values[j] = current[j];
                }
                lowest = k < lowest ? k : lowest;
                values[k] = rowDrawn[0][k][i];
            }
        }
        double sum = lowest > 0 ? prefix[lowest - 1] : 0.0;
        for (int k = lowest; k < fm.count; ++k)
            sum += values[k];
        fmSum[i] = synth.fmDepth * sum;
    }
}

void InterleavedBlock(int frames, bool amRandom)
{
    ScheduleRow(0, frames);
    if (amRandom) {
        ScheduleRow(1, frames);
    } else {
        for (int i = 0; i < BlockFrames; ++i)
            rowFrameDraws[1][i] = 0;  // no AM draws to count
    }
    ModulatorRow& fm = rows[0];
    double previous[RowKeys];
    double current[RowKeys];
    for (int k = 0; k < fm.count; ++k) {
        previous[k] = synth.modulatorPrevious[fm.row][fm.notes[k]];
        current[k] = synth.modulatorCurrent[fm.row][fm.notes[k]];
    }
    double phase[VoiceCount];
    int32_t nextStep[VoiceCount];
    int sounding[VoiceCount];
    for (int a = 0; a < activeCount; ++a) {
        phase[a] = synth.voicePhase[activeSlots[a]];
        nextStep[a] = synth.voiceNextStep[activeSlots[a]];
        sounding[a] = soundingFrames[activeSlots[a]];
        voiceMask[a] = 0;
    }
    int keyDraws = 0;
    for (int i = 0; i < frames; ++i)
        keyDraws += rowFrameDraws[0][i] + rowFrameDraws[1][i];
    const int guess = keyDraws + lastVoiceDraws + 32;
    aheadCount = guess < MostDraws ? guess : MostDraws;
    RandomPeekUnits(ahead, aheadCount);
    voiceFractionsKnown = false;
    fmConstant = false;
    const bool hold = fm.waveform == SampleAndHold;
    double prefix[RowKeys];  // the held row's sum up to each key
    if (hold)
        HeldPrefix(current, 0, prefix);

    int position = 0;  // how many numbers the frames before `start` take
    int amPosition[BlockFrames];
    // The guess of which voices draw in the group's frames: a voice whose half-cycle count is
    // saturated draws in every frame it sounds, and one that drew in the last frame done with a
    // step of half a cycle or more most likely draws in every frame again (a pitch far above
    // hearing, under strong FM); the others not at all. Only a voice that does otherwise can end a
    // group early.
    bool saturated[VoiceCount];
    bool drewLast[VoiceCount];
    for (int a = 0; a < activeCount; ++a) {
        saturated[a] = !(2.0 * phase[a] < 2147483647.0);
        drewLast[a] = false;
    }
    for (int start = 0; start < frames;) {
        const int first = start & ~3;
        int end = first + 4 < frames ? first + 4 : frames;
        uint32_t guessed[VoiceCount];
        int guessedDraws[4] = {0, 0, 0, 0};
        for (int a = 0; a < activeCount; ++a) {
            const int stop = end < sounding[a] ? end : sounding[a];
            guessed[a] = 0;
            if ((saturated[a] || drewLast[a]) && stop > start) {
                guessed[a] = FramesBetween(start, stop);
                for (int i = start; i < stop; ++i)
                    ++guessedDraws[i - first];
            }
        }
        // The key draws of the group, with the voice draws as guessed.
        int p = position;
        bool keysDrawAfter[4] = {false, false, false, false};  // some key draws after this frame of the group
        for (int i = start; i < end; ++i) {
            for (int w = 0; w < 2; ++w) {
                for (uint64_t bits = rowFrameKeys[0][i][w]; bits != 0; bits &= bits - 1) {
                    rowDrawn[0][w * 64 + __builtin_ctzll(bits)][i] = Ahead(p++);
                    for (int j = start; j < i; ++j)
                        keysDrawAfter[j - first] = true;
                }
            }
            p += rowFrameDraws[1][i] + guessedDraws[i - first];
        }
        if (hold) {
            HeldSums(start, end, current, prefix);
        } else {
            double sum[BlockFrames];
            RandomRowSums(fm.waveform, fm.phase, rowMask[0], rowDrawn[0], previous, current, fm.count, start, end,
                          false, sum);
            for (int i = start; i < end; ++i)
                fmSum[i] = synth.fmDepth * sum[i];
        }

        // The voice steps of the group's frames, then the voices frame by frame.
        double pitch[4 * VoiceCount], base[4 * VoiceCount], known[4 * VoiceCount], step[4 * VoiceCount];
        const int n = end - start;
        for (int a = 0; a < activeCount; ++a) {
            const int v = activeSlots[a];
            for (int i = 0; i < n; ++i) {
                pitch[a * n + i] = basePitch[v] + fmSum[start + i];
                base[a * n + i] = basePitch[v];
                known[a * n + i] = baseFrequency[v];
            }
        }
        const int count = activeCount * n;
        for (int j = count; j < ((count + 3) & ~3); ++j) {
            pitch[j] = base[j] = 57.0;
            known[j] = 440.0;
        }
        VoicePhaseSteps(pitch, base, known, count, step);
        // Each voice through the group; a phase never falls, so a voice whose half-cycle count
        // at the group's end is below nextStep draws in none of its frames.
        uint32_t drawFrames[VoiceCount];  // bit i: the voice draws in frame i
        int32_t drawCount[VoiceCount][4];  // the half-cycle count of each of those frames
        uint32_t anyDraw = 0;
        uint32_t unforeseen = 0;  // frames in which some voice draws otherwise than guessed
        for (int a = 0; a < activeCount; ++a) {
            drawFrames[a] = 0;
            const int stop = end < sounding[a] ? end : sounding[a];
            double p = phase[a];
            for (int i = start; i < stop; ++i) {
                p += step[a * n + i - start];
                voicePhase[a][i] = p;
            }
            if (stop <= start)
                continue;
            if (saturated[a]) {
                drawFrames[a] = FramesBetween(start, stop);
                for (int i = start; i < stop; ++i)
                    drawCount[a][i - first] = INT32_MAX;
                anyDraw |= drawFrames[a];
                continue;
            }
            if (HalfCycles(p) < nextStep[a])
                continue;
            int32_t next = nextStep[a];
            for (int i = start; i < stop; ++i) {
                const int32_t k = HalfCycles(voicePhase[a][i]);
                if (k >= next) {
                    drawFrames[a] |= 1u << i;
                    drawCount[a][i - first] = k;
                    next = NextStepAfter(k);
                }
            }
            anyDraw |= drawFrames[a];
        }
        for (int a = 0; a < activeCount; ++a)
            unforeseen |= drawFrames[a] ^ guessed[a];
        // A voice draw otherwise than guessed before a key draw of the group ends the group.
        for (uint32_t bits = unforeseen; bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctz(bits);
            if (keysDrawAfter[i - first]) {
                end = i + 1;
                break;
            }
        }
        const uint32_t done = FramesBetween(start, end);
        for (int a = 0; a < activeCount; ++a) {
            const int stop = end < sounding[a] ? end : sounding[a];
            if (stop > start)
                phase[a] = voicePhase[a][stop - 1];
            const uint32_t kept = drawFrames[a] & done;
            if (kept != 0) {
                const int last = 31 - __builtin_clz(kept);
                const int32_t k = drawCount[a][last - first];
                nextStep[a] = NextStepAfter(k);
                voiceMask[a] |= kept;
            }
        }
        for (int a = 0; a < activeCount; ++a) {
            // Drew in the last frame, stepping a half-cycle or more in it.
            drewLast[a] = ((drawFrames[a] >> (end - 1)) & 1u) != 0 && step[a * n + end - 1 - start] >= 0.5;
        }
        // The numbers of the group's frames: FM keys, AM keys, then the voices lowest slot first.
        for (int i = start; i < end; ++i) {
            position += rowFrameDraws[0][i];
            amPosition[i] = position;
            position += rowFrameDraws[1][i];
            if (((anyDraw >> i) & 1u) == 0)
                continue;
            for (int a = 0; a < activeCount; ++a) {
                if ((drawFrames[a] >> i) & 1u)
                    voiceDrawn[a][i] = Ahead(position++);
            }
        }
        // The keys' random values after the frames done.
        int lowest = fm.count;
        for (int i = start; i < end; ++i) {
            for (int w = 0; w < 2; ++w) {
                for (uint64_t bits = rowFrameKeys[0][i][w]; bits != 0; bits &= bits - 1) {
                    const int k = w * 64 + __builtin_ctzll(bits);
                    previous[k] = current[k];
                    current[k] = rowDrawn[0][k][i];
                    lowest = k < lowest ? k : lowest;
                }
            }
        }
        if (hold)
            HeldPrefix(current, lowest, prefix);
        start = end;
    }

    for (int i = 0; i < frames && amRandom; ++i) {
        int p = amPosition[i];
        for (int w = 0; w < 2; ++w) {
            for (uint64_t bits = rowFrameKeys[1][i][w]; bits != 0; bits &= bits - 1)
                rowDrawn[1][w * 64 + __builtin_ctzll(bits)][i] = Ahead(p++);
        }
    }
    RandomSkip(position);
    lastVoiceDraws = position - keyDraws;

    for (int a = 0; a < activeCount; ++a) {
        synth.voicePhase[activeSlots[a]] = phase[a];
        synth.voiceNextStep[activeSlots[a]] = nextStep[a];
    }
    for (int k = 0; k < fm.count; ++k) {
        const int n = fm.notes[k];
        const uint32_t mask = rowMask[0][k];
        if (mask != 0)
            synth.modulatorNextStep[fm.row][n] = NextStepAfter(HalfCycles(fm.phase[k][31 - __builtin_clz(mask)]));
        synth.modulatorPrevious[fm.row][n] = previous[k];
        synth.modulatorCurrent[fm.row][n] = current[k];
    }
    if (amRandom)
        RandomRowValues(1);
    for (int i = 0; i < BlockFrames; ++i)
        amSum[i] = synth.amDepth * rows[1].sum[i];
    RandomVoiceValues();
    MixRandomVoices();
}

void RenderBlock(int16_t* buffer, int frames)
{
    const int32_t c0 = synth.sampleClock;
    activeCount = 0;
    for (int v = 0; v < VoiceCount; ++v) {
        soundingFrames[v] = EnvelopeBlock(synth.voices[v], c0, frames, level[v]);
        if (soundingFrames[v] > 0)
            activeSlots[activeCount++] = v;
    }

    ModulatorRow& fm = rows[0];
    ModulatorRow& am = rows[1];
    ModulatorRow* const rowsInOrder[2] = {&fm, &am};
    for (ModulatorRow* m : rowsInOrder) {
        if (m->count == 0)
            continue;  // its sum is 0.0 in every frame
        if (m->waveform == Sine) {
            SineRow(*m, frames);
            continue;
        }
        AdvanceRow(*m, frames);
        if (!IsRandom(m->waveform))
            SumRow(*m);
    }

    const bool fmRandom = fm.count > 0 && IsRandom(fm.waveform);
    const bool amRandom = am.count > 0 && IsRandom(am.waveform);
    const bool voicesRandom = IsRandom(synth.waveform[Play]) && activeCount > 0;

    if (!fmRandom && !amRandom && !voicesRandom) {
        for (int i = 0; i < BlockFrames; ++i) {
            fmSum[i] = synth.fmDepth * fm.sum[i];
            amSum[i] = synth.amDepth * am.sum[i];
        }
        UpdateFmConstant(frames);
        VoiceSteps(frames);
        AdvanceVoices(frames);
        MixVoices(frames);
    } else if (fmRandom && voicesRandom && synth.fmDepth != 0.0) {
        InterleavedBlock(frames, amRandom);
    } else {
        ScheduledBlock(frames, fmRandom, amRandom, voicesRandom);
    }

    SamplesOfMix(mix, frames, synth.overdriveGain, synth.clipLevel, buffer);
    synth.sampleClock = WrapAdd(synth.sampleClock, frames);
}

}  // namespace

int16_t SampleFromMix(double mix)
{
    // The ceiling keeps a number within +-32767; NaN passes every clamp and is written as silence.
    if (std::isnan(mix))
        return 0;
    if (mix >= 32767.0)
        return 32767;
    if (mix <= -32768.0)
        return -32768;
    return static_cast<int16_t>(mix);
}

void RenderFrames(int16_t* buffer, int frames)
{
    if (frames <= 0)
        return;
    PrepareRow(rows[0], FrequencyModulation, synth.fmOctave);
    PrepareRow(rows[1], AmplitudeModulation, synth.amOctave);
    for (int v = 0; v < VoiceCount; ++v) {
        basePitch[v] = static_cast<double>(int64_t{synth.voiceOctave} * 12 + synth.voices[v].note);
        baseFrequency[v] = synth.voices[v].stage == Idle ? 0.0 : NoteFrequency(basePitch[v]);
    }
    // fmSum is fmDepth times a sum of finite waveform values: 0 in every frame when either is.
    voiceTablesUsed = synth.waveform[Play] == Sine && (rows[0].count == 0 || synth.fmDepth == 0.0);
    if (voiceTablesUsed) {
        for (int v = 0; v < VoiceCount; ++v)
            voiceTableSteps[v] = baseFrequency[v] / 192000.0;
        BuildStepTables(voiceTableSteps, VoiceCount, voiceTables);
        groupedCount = -1;
    }
    for (int start = 0; start < frames; start += BlockFrames) {
        const int n = frames - start < BlockFrames ? frames - start : BlockFrames;
        RenderBlock(buffer + 2 * start, n);
    }
}
