// RenderFrames of one instruction-set build: the buffer's preparation, then block by block the
// envelopes, the modulator rows, the block's path and the samples.
#include "synth/block_renderer.h"

#include "synth/engine.h"
#include "synth/envelope.h"
#include "synth/oscillator.h"
// The stages in this order, not the alphabet's: GCC lays out the code after it.
#include "synth/sine_kernels.h"
#include "synth/shape_kernels.h"
#include "synth/step_kernels.h"
#include "synth/sample_kernels.h"
#include "synth/draw_kernels.h"

namespace BLOCK_ISA {
namespace {

// The row's switched-on keys and their steps for the buffer, and for a sine row their tables.
void PrepareRow(SynthState& synth, ModulatorRow& m, KeyboardRow row, int32_t octaveShift)
{
    m.row = row;
    m.waveform = synth.waveform[row];
    m.count = 0;
    for (int i = 0; i < BlockFrames; ++i)
        m.sum[i] = 0.0;  // stays so for a row without keys
    if (IsSilentWaveform(m.waveform))
        return;  // a silent row: every key gives 0.0 and keeps its state
    for (int n = LowestKey; n <= HighestKey; ++n) {
        if (synth.noteFlags[row][n] == 0)
            continue;
        m.notes[m.count] = n;
        m.step[m.count] = PhaseStep(NoteFrequency(NotePitch(octaveShift, n)));
        m.start[m.count] = synth.modulatorPhase[row][n];
        m.nextStep[m.count] = synth.modulatorNextStep[row][n];
        m.previous[m.count] = synth.modulatorPrevious[row][n];
        m.current[m.count] = synth.modulatorCurrent[row][n];
        ++m.count;
    }
    for (int k = m.count; k < RowKeys; ++k) {
        m.step[k] = 0.0;
        m.start[k] = 0.0;
    }
    if (m.waveform == Sine) {
        Tables(m.step, m.count, m.tables);
        for (int k = 0; k < m.count; ++k)
            m.tablePointers[k] = &m.tables[k];
        GroupTables(m.tablePointers, m.count, m.groups);
    }
}

// The voices' pitches and frequencies for the buffer; while no voice pitch can move, the step
// tables of sine voices.
void PrepareVoices(SynthState& synth, BufferVoices& b, const ModulatorRow& fm)
{
    b.gainsUsed = false;
    for (int v = 0; v < VoiceCount; ++v) {
        b.gainsUsed = b.gainsUsed || synth.voiceGain[v] != 1.0;
        b.basePitch[v] = NotePitch(synth.voiceOctave, synth.voices[v].note) + synth.pitchBend;
        b.baseFrequency[v] = synth.voices[v].stage == Idle ? 0.0 : NoteFrequency(b.basePitch[v]);
    }
    // fmSum is fmDepth times a sum of finite waveform values: 0 in every frame when either is.
    b.tablesUsed = synth.waveform[Play] == Sine && (fm.count == 0 || synth.fmDepth == 0.0);
    if (b.tablesUsed) {
        for (int v = 0; v < VoiceCount; ++v)
            b.tableSteps[v] = PhaseStep(b.baseFrequency[v]);
        Tables(b.tableSteps, VoiceCount, b.tables);
        b.groupedCount = -1;
    }
}

// The level lines of a stage through `run` frames from the one `remaining` frames before its end.
void StageLine(EnvelopeStage stage, int32_t remaining, int run, const EnvelopeSettings& e, double* out)
{
    if (stage == Attack) {
        for (int k = 0; k < run; ++k)
            out[k] = AttackLevel(remaining - k, e);
    } else if (stage == Decay) {
        for (int k = 0; k < run; ++k)
            out[k] = DecayLevel(remaining - k, e);
    } else {
        for (int k = 0; k < run; ++k)
            out[k] = ReleaseLevel(remaining - k, e);
    }
}

// One voice's envelope through the frames of a block that starts at clock c0: the level of each
// frame, and the number of frames, from the first, in which the voice sounds. The stage rows of
// UpdateEnvelopes, applied to runs of frames that share a stage.
int EnvelopeBlock(SynthState& synth, Voice& voice, int32_t c0, int frames, const EnvelopeSettings& e, double* out)
{
    int i = 0;
    while (i < frames) {
        const int32_t c = WrapAdd(c0, i);
        const int32_t remaining = ClockDistance(voice.stageEnd, c);
        switch (voice.stage) {
        case Attack:
        case Decay:
        case Release: {
            if (StageEnds(voice.stage, remaining, e)) {
                EndStage(synth, voice, c, e);
                if (voice.stage == Idle)
                    return i;
                out[i++] = voice.level;
                break;
            }
            const int run = remaining < frames - i ? remaining : frames - i;  // frames before the deadline
            StageLine(voice.stage, remaining, run, e, out + i);
            i += run;
            voice.level = out[i - 1];
            break;
        }
        case Sustain:
            if (i == 0) {
                for (int k = 0; k < BlockFrames; ++k)
                    out[k] = e.sustainLevel;
            } else {
                for (; i < frames; ++i)
                    out[i] = e.sustainLevel;
            }
            i = frames;
            voice.level = e.sustainLevel;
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

// Every voice's envelope through the block, and the voices that sound in it.
void EnvelopesOfBlock(SynthState& synth, BlockVoices& voices, int frames)
{
    const int32_t c0 = synth.sampleClock;
    const EnvelopeSettings e = CurrentEnvelope(synth);
    voices.activeCount = 0;
    for (int v = 0; v < VoiceCount; ++v) {
        voices.soundingFrames[v] = EnvelopeBlock(synth, synth.voices[v], c0, frames, e, voices.level[v]);
        if (voices.soundingFrames[v] > 0)
            voices.activeSlots[voices.activeCount++] = v;
    }
}

// A MIDI note's velocity scales its levels through the block (gain * level, as the formulas have
// it); every other note's gain is exactly 1 and leaves them alone.
__attribute__((noinline)) void ScaleLevels(SynthState& synth, BlockVoices& voices)
{
    for (int v = 0; v < VoiceCount; ++v) {
        const double gain = synth.voiceGain[v];
        if (gain == 1.0)
            continue;
        for (int i = 0; i < voices.soundingFrames[v]; ++i)
            voices.level[v][i] = gain * voices.level[v][i];
    }
}

// The row's keys advanced through the block: a sine row with its sums in one pass (or from its
// rows of phases, see SineRowSums), and so a square, sawtooth or triangle row through a whole
// block where that is quicker; otherwise the phase after each frame is kept, and the shapes are
// summed here, lowest key first. The random rows are summed by their path, once their draws are
// known.
void AdvanceRow(SynthState& synth, ModulatorRow& m, int frames)
{
    if (m.count == 0)
        return;  // its sum is 0.0 in every frame
    const bool shaped = m.waveform != Sine && !IsRandomWaveform(m.waveform);
    const bool onePass = shaped && frames == BlockFrames && OneRegisterVectors;
    if (m.waveform == Sine && !SineSumsByRows) {
        SineSums(m.start, m.step, m.groups, nullptr, nullptr, nullptr, m.count, frames, m.sum);
    } else if (m.waveform == Sine) {
        Advance(m.start, m.step, WholeVectors(m.count), frames, m.phase);
        SineRowSums(m.phase, m.tablePointers, m.count, frames, m.sum);
    } else if (onePass)
        AdvanceShapeSums(m.waveform, m.start, m.step, m.count, synth.squareDuty, synth.trianglePeak, m.sum);
    else
        Advance(m.start, m.step, WholeVectors(m.count), frames, m.phase);
    if (shaped && !onePass)
        ShapeSums(m.waveform, m.phase, m.count, synth.squareDuty, synth.trianglePeak, m.sum);
}

enum class BlockPath { Steady, Scheduled, Interleaved };

struct PathChoice {
    BlockPath path;
    bool fmRandom;  // random FM keys sound
    bool amRandom;  // random AM keys sound
    bool voicesRandom;  // random voices sound
};

PathChoice ChooseBlockPath(SynthState& synth, const BufferWork& w)
{
    PathChoice c;
    c.fmRandom = w.rows[0].count > 0 && IsRandomWaveform(w.rows[0].waveform);
    c.amRandom = w.rows[1].count > 0 && IsRandomWaveform(w.rows[1].waveform);
    c.voicesRandom = IsRandomWaveform(synth.waveform[Play]) && w.voices.activeCount > 0;
    if (!c.fmRandom && !c.amRandom && !c.voicesRandom)
        c.path = BlockPath::Steady;
    else if (c.fmRandom && c.voicesRandom && synth.fmDepth != 0.0)
        c.path = BlockPath::Interleaved;
    else
        c.path = BlockPath::Scheduled;
    return c;
}

// The row's state back in SynthState after the buffer.
void FinishRow(SynthState& synth, const ModulatorRow& m)
{
    for (int k = 0; k < m.count; ++k) {
        const int n = m.notes[k];
        synth.modulatorPhase[m.row][n] = m.start[k];
        synth.modulatorNextStep[m.row][n] = m.nextStep[k];
        synth.modulatorPrevious[m.row][n] = m.previous[k];
        synth.modulatorCurrent[m.row][n] = m.current[k];
    }
}

void RenderBlock(SynthState& synth, RandomGenerator& random, BuildStorage& s, int16_t* buffer, int frames)
{
    BufferWork& work = s.work;
    EnvelopesOfBlock(synth, work.voices, frames);
    if (work.buffer.gainsUsed)
        ScaleLevels(synth, work.voices);
    AdvanceRow(synth, work.rows[0], frames);
    AdvanceRow(synth, work.rows[1], frames);
    const PathChoice c = ChooseBlockPath(synth, work);
    switch (c.path) {
    case BlockPath::Steady:
        SteadyBlock(synth, work, frames);
        break;
    case BlockPath::Scheduled:
        ScheduledBlock(synth, random, work, frames, c.fmRandom, c.amRandom, c.voicesRandom);
        break;
    case BlockPath::Interleaved:
        InterleavedBlock(synth, random, work, s.memory, frames, c.amRandom);
        break;
    }
    Samples(work.mix, frames, synth.overdriveGain, synth.clipLevel, buffer);
    synth.sampleClock = WrapAdd(synth.sampleClock, frames);
}

// The preparation of a run of blocks from the record's state (its modulator rows and voices are
// kept in the working storage through the run), the blocks, and the rows' state put back.
void BeginRun(Engine& engine)
{
    SynthState& synth = engine.synth;
    BufferWork& work = engine.storage.work;
    PrepareRow(synth, work.rows[0], FrequencyModulation, synth.fmOctave);
    PrepareRow(synth, work.rows[1], AmplitudeModulation, synth.amOctave);
    PrepareVoices(synth, work.buffer, work.rows[0]);
}

void RenderRunBlocks(Engine& engine, int16_t* buffer, int frames)
{
    for (int start = 0; start < frames; start += BlockFrames) {
        const int n = frames - start < BlockFrames ? frames - start : BlockFrames;
        RenderBlock(engine.synth, engine.random, engine.storage, buffer + 2 * start, n);
    }
}

void EndRun(Engine& engine)
{
    BufferWork& work = engine.storage.work;
    FinishRow(engine.synth, work.rows[0]);
    FinishRow(engine.synth, work.rows[1]);
}

void RenderEngineFrames(Engine& engine, int16_t* buffer, int frames)
{
    if (frames <= 0)
        return;
    BeginRun(engine);
    RenderRunBlocks(engine, buffer, frames);
    EndRun(engine);
}

void RenderFrames(int16_t* buffer, int frames)
{
    RenderEngineFrames(appEngine, buffer, frames);
}

constexpr BlockBuild DescribeBuild(const char* name)
{
    BlockBuild b{};
    b.name = name;
    b.renderEngineFrames = RenderEngineFrames;
    b.renderFrames = RenderFrames;
    b.beginRun = BeginRun;
    b.renderRunBlocks = RenderRunBlocks;
    b.endRun = EndRun;
    b.kernels.sine = Sines;
    b.kernels.frequencies = Frequencies;
    b.kernels.shapes = Shapes;
    b.kernels.shapeSums = ShapeSums;
    b.kernels.advance = Advance;
    b.kernels.tables = Tables;
    b.kernels.groupTables = GroupTables;
    b.kernels.sineRows = SineRows;
    b.kernels.sineRowSums = SineRowSums;
    b.kernels.sineSums = SineSums;
    b.kernels.contributions = Contributions;
    b.kernels.drawMaskOfCrossings = DrawMaskOfCrossings;
    b.kernels.drawMasks = DrawMasks;
    b.kernels.randomValues = RandomValues;
    b.kernels.rowSums = RowSums;
    b.kernels.frameVoiceSteps = FrameVoiceSteps;
    b.kernels.blockSteps = BlockSteps;
    b.kernels.samples = Samples;
    b.kernels.floatSamples = FloatSamples;
    return b;
}

#define BLOCK_STRING(x) #x
#define BLOCK_NAME(x) BLOCK_STRING(x)

}  // namespace

extern const BlockBuild build = DescribeBuild(BLOCK_NAME(BLOCK_ISA));

}  // namespace BLOCK_ISA
