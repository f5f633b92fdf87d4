// The interleaved path: random FM keys at a depth that moves random voices. Each frame's FM sum
// decides the voice pitches, hence the voice draws, hence which numbers the FM keys of the later
// frames get. The frames in which the keys draw are known from their phases and the numbers are
// read ahead of the generator, so the FM sums are added up four frames at a time on the guess
// that no voice draws otherwise than it did just before; the voices then run frame by frame. A
// voice draw otherwise than guessed followed by key draws in the same four frames ends the group
// there, and the next group starts with the numbers moved. The generator takes every number the
// block used at its end.
#include "synth/block_renderer.h"
#include "synth/draw_kernels.h"
#include "synth/oscillator.h"
#include "synth/random.h"
#include "synth/step_kernels.h"

namespace BLOCK_ISA {
namespace {

// The value of the draw that takes the generator's value at this position from now.
double Ahead(RandomGenerator& random, ReadAhead& ahead, int position)
{
    if (position >= ahead.count) {
        // Read once for the block in most cases: the key draws and a few voice draws.
        const int wanted = 2 * position + 32;
        ahead.count = wanted < MostDraws ? wanted : MostDraws;
        RandomPeekUnits(random, ahead.units, ahead.count);
    }
    return RandomWaveValue(ahead.units[position]);
}

// What runs on from one group of frames to the next.
struct Interleaving {
    // The FM keys' two random values after the frames done (those of the row).
    double* previous;
    double* current;
    bool hold;  // a SampleAndHold FM row
    double prefix[RowKeys];  // for it, the row's sum up to each key
    // and the sums up to each key from the lowest that draws in the group on, in each of its frames
    double running[RowKeys][Lanes];
    // The sounding voices (packed, and as whole vectors of them: stride): phase and nextStep
    // after the frames done, frames sounding, and the pitch and frequency before FM.
    int stride;
    double phase[VoiceCount];
    int32_t nextStep[VoiceCount];
    int sounding[VoiceCount];
    double basePitch[VoiceCount];
    double baseFrequency[VoiceCount];
    // The guess of which voices draw in a group's frames: a voice whose half-cycle count is
    // saturated draws in every frame it sounds, and one that drew in the last frame done with a
    // step of half a cycle or more most likely draws in every frame again (a pitch far above
    // hearing, under strong FM); the others not at all. Only a voice that does otherwise can end a
    // group early. Bit a for the packed voice a.
    uint32_t saturated;
    uint32_t drewLast;
    int keyDraws;  // how many numbers the keys take in the block
    int position;  // how many numbers the frames done take
    int amPosition[BlockFrames];  // the position of each frame's first AM draw
};

// One group of up to four frames, start..end-1, within the four from first.
struct FrameGroup {
    int start;
    int first;
    int end;
    // The voices guessed to draw (bit a for the packed voice a), the frames in which each of them
    // is guessed to draw, and how many voices that is in each frame.
    uint32_t guessing;
    uint32_t guessed[VoiceCount];
    int guessedDraws[4];
    uint32_t keyFrames;  // the frames of the group in which some FM key draws
    int stepFrames;  // the frames the steps were found for (the group before it ended early)
    // Frame by frame from start, stride voices each (Interleaving): the voices' steps, and their
    // phases after each frame.
    double step[4 * VoiceCount];
    double phase[4 * VoiceCount];
    // The voices that draw in the group (bit a for the packed voice a), the frames in which each
    // of them draws (bit i for frame i), and the half-cycle count of each of those frames.
    uint32_t drawing;
    uint32_t drawFrames[VoiceCount];
    int32_t drawCount[VoiceCount][4];
    uint32_t anyDraw;  // the frames in which some voice draws
};

// The running sum up to each key of a SampleAndHold FM row, before the block.
void HeldPrefix(const double* current, int count, double* prefix)
{
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        sum += current[k];
        prefix[k] = sum;
    }
}

// fmSum of the group's frames for a SampleAndHold FM row, from the keys' values before the group
// and the draws of its frames, the four frames side by side. Below the lowest key that draws in
// the group every key holds its value in all of them, so the running sum up to that key is the
// same in each frame, and the sum of each frame goes on from it key by key; the sums up to each
// key are kept, as the running sums after the group's last frame.
void HeldSums(SynthState& synth, BufferWork& work, Interleaving& s, const FrameGroup& g)
{
    const ModulatorRow& fm = work.rows[0];
    const BlockDraws& d = work.draws;
    const uint32_t window = FramesBetween(g.start, g.end);
    int lowest = fm.count;  // the lowest key that draws in the group
    for (int i = g.start; i < g.end; ++i) {
        const uint64_t* keys = d.rowFrameKeys[0][i];
        const int k = keys[0] != 0 ? __builtin_ctzll(keys[0]) : keys[1] != 0 ? 64 + __builtin_ctzll(keys[1]) : fm.count;
        lowest = k < lowest ? k : lowest;
    }
    V sum = Splat(lowest > 0 ? s.prefix[lowest - 1] : 0.0);
    for (int k = lowest; k < fm.count; ++k) {
        const uint32_t draws = (d.rowMask[0][k] & window) >> g.first;
        if (draws == 0) {
            sum += Splat(s.current[k]);
            Store(s.running[k], sum);
            continue;
        }
        // Each frame holds the key's value of the last draw at or before it.
        double value = s.current[k];
        double lanes[Lanes];
        for (int l = 0; l < Lanes; ++l) {
            if ((draws >> l) & 1u)
                value = d.rowDrawn[0][k][g.first + l];
            lanes[l] = value;
        }
        sum += Load(lanes);
        Store(s.running[k], sum);
    }
    const V fmSum = synth.fmDepth * sum;
    for (int i = g.start; i < g.end; ++i)
        work.fmSum[i] = fmSum[i - g.first];
}

// The rows' draw frames, the FM keys' values and the voices' state before the block, and the
// generator read ahead as far as the key draws and a guess of the voice draws.
void BeginBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, const BetweenBuffers& memory,
                Interleaving& s, int frames, bool amRandom)
{
    ScheduleRow(work, 0, frames);
    BlockDraws& d = work.draws;
    if (amRandom) {
        ScheduleRow(work, 1, frames);
    } else {
        for (int i = 0; i <= BlockFrames; ++i)
            d.rowFrameFirst[1][i] = 0;  // no AM draws to count
    }
    ModulatorRow& fm = work.rows[0];
    s.previous = fm.previous;
    s.current = fm.current;
    const BlockVoices& voices = work.voices;
    const BufferVoices& b = work.buffer;
    for (int a = 0; a < voices.activeCount; ++a) {
        const int v = voices.activeSlots[a];
        s.phase[a] = synth.voicePhase[v];
        s.nextStep[a] = synth.voiceNextStep[v];
        s.sounding[a] = voices.soundingFrames[v];
        s.basePitch[a] = b.basePitch[v];
        s.baseFrequency[a] = b.baseFrequency[v];
        d.voiceMask[a] = 0;
    }
    s.saturated = 0;
    for (int a = 0; a < voices.activeCount; ++a)
        s.saturated |= uint32_t{HalfCycleSaturated(s.phase[a])} << a;
    s.drewLast = 0;
    // The lanes past the last voice: silent from the first frame, never drawing.
    s.stride = WholeVectors(voices.activeCount);
    for (int a = voices.activeCount; a < s.stride; ++a) {
        s.phase[a] = 0.0;
        s.nextStep[a] = INT32_MAX;
        s.sounding[a] = 0;
        s.basePitch[a] = 57.0;
        s.baseFrequency[a] = 440.0;
    }
    s.keyDraws = d.rowFrameFirst[0][frames] + d.rowFrameFirst[1][frames];
    const int guess = s.keyDraws + memory.lastVoiceDraws + 32;
    work.ahead.count = guess < MostDraws ? guess : MostDraws;
    RandomPeekUnits(random, work.ahead.units, work.ahead.count);
    d.voiceFractionsKnown = false;
    s.hold = fm.waveform == SampleAndHold;
    if (s.hold)
        HeldPrefix(s.current, fm.count, s.prefix);
    s.position = 0;
}

// The voice draws guessed for the group's frames.
void GuessVoiceDraws(const Interleaving& s, FrameGroup& g)
{
    for (int f = 0; f < 4; ++f)
        g.guessedDraws[f] = 0;
    g.guessing = 0;
    for (uint32_t bits = s.saturated | s.drewLast; bits != 0; bits &= bits - 1) {
        const int a = __builtin_ctz(bits);
        const int stop = g.end < s.sounding[a] ? g.end : s.sounding[a];
        if (stop > g.start) {
            g.guessing |= 1u << a;
            g.guessed[a] = FramesBetween(g.start, stop);
            for (int i = g.start; i < stop; ++i)
                ++g.guessedDraws[i - g.first];
        }
    }
}

// The FM key draws of the group, at their positions with the voice draws as guessed, and the FM
// sums of its frames.
void FmSumsOfGroup(SynthState& synth, RandomGenerator& random, BufferWork& work, Interleaving& s, FrameGroup& g)
{
    BlockDraws& d = work.draws;
    // The numbers before each frame's FM draws that are not the group's FM draws: the AM and
    // the guessed voice draws of its frames before it.
    int others[4];
    int before = s.position;
    g.keyFrames = 0;
    for (int i = g.start; i < g.end; ++i) {
        others[i - g.first] = before;
        before += RowFrameDraws(d, 1, i) + g.guessedDraws[i - g.first];
        g.keyFrames |= uint32_t{RowFrameDraws(d, 0, i) != 0} << i;
    }
    const int begin = d.rowFrameFirst[0][g.start];
    for (int j = begin; j < d.rowFrameFirst[0][g.end]; ++j) {
        const int i = d.rowDrawFrame[0][j];
        d.rowDrawn[0][d.rowDrawKey[0][j]][i] = Ahead(random, work.ahead, others[i - g.first] + j - begin);
    }
    if (s.hold) {
        HeldSums(synth, work, s, g);
    } else {
        const ModulatorRow& fm = work.rows[0];
        double sum[BlockFrames];
        uint64_t drawing[2];
        KeysDrawing(d, 0, g.start, g.end, drawing);
        RowSums(fm.waveform, fm.phase, d.rowMask[0], drawing, d.rowDrawn[0], s.previous, s.current, fm.count, g.start,
                g.end, false, sum);
        for (int i = g.start; i < g.end; ++i)
            work.fmSum[i] = synth.fmDepth * sum[i];
    }
}

// The voices' phase steps in the group's frames.
void StepVoicesOfGroup(const BufferWork& work, const Interleaving& s, FrameGroup& g)
{
    g.stepFrames = g.end - g.start;
    FrameVoiceSteps(work.fmSum + g.start, g.start, g.stepFrames, s.basePitch, s.baseFrequency, s.sounding, s.stride,
                    g.step);
}

// Each voice through the group: its phases, and the frames in which it draws.
void VoicesThroughGroup(BlockVoices& voices, const Interleaving& s, FrameGroup& g)
{
    const int n = g.stepFrames;
    const int stride = s.stride;
    // Four voices at a time; a voice that has stopped sounding steps by 0.0 and keeps its phase.
    // A phase never falls: with its half-cycle count below nextStep after the group's last frame
    // (and the count plainly in range), the voice draws in none of its frames.
    uint32_t below = 0;
    for (int a = 0; a < stride; a += Lanes) {
        V p = Load(s.phase + a);
        for (int f = 0; f < n; ++f) {
            p += Load(g.step + f * stride + a);
            Store(g.phase + f * stride + a, p);
        }
        const VI inRange = GreaterEqual(p, 0.0) & Less(p, 0x1p29);
        const V count = HalfCyclesOf(Select(inRange, p, Splat(0.0))).count;
        below |= LaneBits(inRange & Less(count, LoadInts(s.nextStep + a))) << a;
    }
    if (n == Lanes && g.start == g.first) {
        for (int a = 0; a < stride; a += Lanes) {
            const V frames[Lanes] = {Load(g.phase + a), Load(g.phase + stride + a), Load(g.phase + 2 * stride + a),
                                     Load(g.phase + 3 * stride + a)};
            V rows[Lanes];
            Transpose(frames, rows);
            for (int l = 0; l < Lanes; ++l)
                Store(voices.phase[a + l] + g.start, rows[l]);
        }
    } else {
        for (int a = 0; a < voices.activeCount; ++a) {
            for (int f = 0; f < n; ++f)
                voices.phase[a][g.start + f] = g.phase[f * stride + a];
        }
    }
    g.anyDraw = 0;
    g.drawing = 0;
    const uint32_t active = FramesBetween(0, voices.activeCount);  // (as voice bits)
    for (uint32_t bits = active & ~below; bits != 0; bits &= bits - 1) {
        const int a = __builtin_ctz(bits);
        const int stop = g.end < s.sounding[a] ? g.end : s.sounding[a];
        if (stop <= g.start)
            continue;
        uint32_t frames = 0;
        if (((s.saturated >> a) & 1u) != 0) {
            frames = FramesBetween(g.start, stop);  // every frame, as DrawsAt would find
            for (int i = g.start; i < stop; ++i)
                g.drawCount[a][i - g.first] = INT32_MAX;
        } else if (HalfCycleIndex(voices.phase[a][stop - 1]) >= s.nextStep[a]) {
            int32_t next = s.nextStep[a];  // kept once the group's end is known, in KeepVoices
            for (int i = g.start; i < stop; ++i) {
                const int32_t k = HalfCycleIndex(voices.phase[a][i]);
                if (DrawsAt(k, next)) {
                    frames |= 1u << i;
                    g.drawCount[a][i - g.first] = k;
                }
            }
        }
        if (frames != 0) {
            g.drawing |= 1u << a;
            g.drawFrames[a] = frames;
            g.anyDraw |= frames;
        }
    }
}

// A voice draw otherwise than guessed before a key draw of the group ends the group after it.
void EndAtUnforeseenDraw(FrameGroup& g)
{
    uint32_t unforeseen = 0;  // frames in which some voice draws otherwise than guessed
    for (uint32_t bits = g.drawing | g.guessing; bits != 0; bits &= bits - 1) {
        const int a = __builtin_ctz(bits);
        const uint32_t drew = ((g.drawing >> a) & 1u) != 0 ? g.drawFrames[a] : 0;
        const uint32_t guessed = ((g.guessing >> a) & 1u) != 0 ? g.guessed[a] : 0;
        unforeseen |= drew ^ guessed;
    }
    for (uint32_t bits = unforeseen; bits != 0; bits &= bits - 1) {
        const int i = __builtin_ctz(bits);
        if ((g.keyFrames & ~FramesBetween(0, i + 1)) != 0) {  // some key draws after frame i
            g.end = i + 1;
            break;
        }
    }
}

// The voices after the group's frames: phases, nextStep, draw frames, and the guess for the next.
void KeepVoices(BlockDraws& d, Interleaving& s, const FrameGroup& g)
{
    const uint32_t done = FramesBetween(g.start, g.end);
    const int last = (g.end - 1 - g.start) * s.stride;  // the group's last frame
    for (int a = 0; a < s.stride; a += Lanes)
        Store(s.phase + a, Load(g.phase + last + a));
    s.drewLast = 0;
    for (uint32_t bits = g.drawing; bits != 0; bits &= bits - 1) {
        const int a = __builtin_ctz(bits);
        const uint32_t kept = g.drawFrames[a] & done;
        if (kept != 0) {
            s.nextStep[a] = NextStepAfter(g.drawCount[a][LastDrawFrame(kept) - g.first]);
            d.voiceMask[a] |= kept;
        }
        // Drew in the last frame, stepping a half-cycle or more in it.
        const bool drewLast = ((g.drawFrames[a] >> (g.end - 1)) & 1u) != 0 && g.step[last + a] >= 0.5;
        s.drewLast |= uint32_t{drewLast} << a;
    }
}

// The numbers of the group's frames: FM keys, AM keys, then the voices lowest slot first; the
// voices' draws are read here, the AM keys' once the block is done.
void NumberDraws(RandomGenerator& random, BufferWork& work, Interleaving& s, const FrameGroup& g)
{
    BlockDraws& d = work.draws;
    for (int i = g.start; i < g.end; ++i) {
        s.position += RowFrameDraws(d, 0, i);
        s.amPosition[i] = s.position;
        s.position += RowFrameDraws(d, 1, i);
        if (((g.anyDraw >> i) & 1u) == 0)
            continue;
        for (uint32_t bits = g.drawing; bits != 0; bits &= bits - 1) {
            const int a = __builtin_ctz(bits);
            if ((g.drawFrames[a] >> i) & 1u)
                d.voiceDrawn[a][i] = Ahead(random, work.ahead, s.position++);
        }
    }
}

// The FM keys' random values after the group's frames.
void KeepKeyValues(const BufferWork& work, Interleaving& s, const FrameGroup& g)
{
    const BlockDraws& d = work.draws;
    const int count = work.rows[0].count;
    int lowest = count;
    for (int j = d.rowFrameFirst[0][g.start]; j < d.rowFrameFirst[0][g.end]; ++j) {
        const int k = d.rowDrawKey[0][j];
        TakeDraw(d.rowDrawn[0][k][d.rowDrawFrame[0][j]], s.previous[k], s.current[k]);
        lowest = k < lowest ? k : lowest;
    }
    // Up to the lowest key that drew the sums stay; from it on they are those of the last frame.
    if (s.hold) {
        for (int k = lowest; k < count; ++k)
            s.prefix[k] = s.running[k][g.end - 1 - g.first];
    }
}

// The AM draws, the numbers taken from the generator, and the state of the voices after the
// block (the FM keys' is kept as the groups go, their nextStep by ScheduleRow).
void EndBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, BetweenBuffers& memory,
              const Interleaving& s, int frames, bool amRandom)
{
    BlockDraws& d = work.draws;
    for (int j = 0; amRandom && j < d.rowFrameFirst[1][frames]; ++j) {
        const int i = d.rowDrawFrame[1][j];
        d.rowDrawn[1][d.rowDrawKey[1][j]][i] = Ahead(random, work.ahead, s.amPosition[i] + j - d.rowFrameFirst[1][i]);
    }
    RandomSkip(random, s.position);
    memory.lastVoiceDraws = s.position - s.keyDraws;

    const BlockVoices& voices = work.voices;
    for (int a = 0; a < voices.activeCount; ++a) {
        synth.voicePhase[voices.activeSlots[a]] = s.phase[a];
        synth.voiceNextStep[voices.activeSlots[a]] = s.nextStep[a];
    }
}

}  // namespace

void InterleavedBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, BetweenBuffers& memory, int frames,
                      bool amRandom)
{
    Interleaving s;
    BeginBlock(synth, random, work, memory, s, frames, amRandom);
    for (int start = 0; start < frames;) {
        FrameGroup g;
        g.start = start;
        g.first = start & ~3;
        g.end = g.first + 4 < frames ? g.first + 4 : frames;
        GuessVoiceDraws(s, g);
        FmSumsOfGroup(synth, random, work, s, g);
        StepVoicesOfGroup(work, s, g);
        VoicesThroughGroup(work.voices, s, g);
        EndAtUnforeseenDraw(g);
        KeepVoices(work.draws, s, g);
        NumberDraws(random, work, s, g);
        KeepKeyValues(work, s, g);
        start = g.end;
    }
    EndBlock(synth, random, work, memory, s, frames, amRandom);
    if (amRandom)
        RandomRowValues(work, 1);
    ScaleAmSums(synth, work);
    RandomVoiceValues(synth, work);
    MixContributions(work);
}

}  // namespace BLOCK_ISA
