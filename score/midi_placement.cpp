// The placement rule: each note of a MIDI file on a free track of the timeline, at its clock's
// steps and cut to a length a score note can have, and the bars as markers; and the timeline
// filled from it directly.
#include "score/midi_score.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "score/note_length.h"
#include "score/parser.h"

namespace {

constexpr int32_t PercussionChannel = 9;   // "channel 10"
constexpr int32_t KeyOffset = 12;          // MIDI 69 is the score's 57, the A at 440 Hz
constexpr int32_t Int32Max = 2147483647;

// Whether a score note can be `steps` long: some length x tempo = k and some dots with
// DottedSteps(11520 / k, dots) = steps.
const bool* WritableTable()
{
    // Made on the first call and only read after it; nothing else reaches it.
    static bool table[ScoreSteps + 1];
    static bool made = false;
    if (!made) {
        for (int64_t k = 1; k <= WholeNoteSteps; ++k) {
            const int32_t base = static_cast<int32_t>(WholeNoteSteps / k);
            for (int32_t d = 0; d <= MaxDots; ++d) {
                const int32_t steps = DottedSteps(base, d);
                if (steps <= ScoreSteps)
                    table[steps] = true;
            }
        }
        made = true;
    }
    return table;
}

// Steps where a marker can stand: the score's position is there only outside brackets, so no
// note may sound across the step (started before it, released at or after it).
std::vector<bool> CleanSteps(const MidiScore& score)
{
    std::vector<int32_t> across(ScoreSteps + 2, 0);
    for (const PlacedNote& n : score.notes) {
        across[n.start + 1] += 1;
        across[n.start + n.steps] -= 1;
    }
    std::vector<bool> clean(ScoreSteps + 1);
    int32_t sounding = 0;
    for (int32_t step = 0; step <= ScoreSteps; ++step) {
        sounding += across[step];
        clean[step] = sounding == 0;
    }
    return clean;
}

// The bars' first steps before the end, from the time signatures, each moved on to the next step
// where a marker can stand, and where several meet the last bar's number.
void PlaceBars(const MidiFile& file, const MidiClock& clock, MidiScore* score)
{
    if (file.ticksPerQuarter == 0)
        return;  // bars are counted in quarter notes, which SMPTE time has not
    struct Meter {
        uint64_t tick;
        uint64_t barTicks;
    };
    std::vector<Meter> meters;
    for (const MidiEvent& e : file.events) {
        if (e.kind != MidiTimeSignature)
            continue;
        // beats x (4 / 2^power) quarter notes
        const uint64_t quarters4 = uint64_t{e.value} * 4 * static_cast<uint64_t>(file.ticksPerQuarter);
        const uint64_t barTicks = e.beatPower < 64 ? quarters4 >> e.beatPower : 0;
        if (barTicks == 0)
            continue;
        if (!meters.empty() && meters.back().tick == e.tick)
            meters.back().barTicks = barTicks;
        else
            meters.push_back(Meter{e.tick, barTicks});
    }
    if (meters.empty())
        return;
    score->barLines = true;
    if (meters.front().tick > 0)
        meters.insert(meters.begin(), Meter{0, uint64_t{4} * static_cast<uint64_t>(file.ticksPerQuarter)});

    std::vector<PlacedMarker> bars;
    int64_t barsBefore = 0;
    bool done = false;
    for (std::size_t m = 0; m < meters.size() && !done; ++m) {
        const uint64_t start = meters[m].tick;
        const uint64_t step = meters[m].barTicks;
        const bool lastMeter = m + 1 == meters.size();
        const uint64_t end = lastMeter ? ~uint64_t{0} : meters[m + 1].tick;
        if (start > file.lastTick)
            break;
        const uint64_t lastBarTick = std::min(end - 1, file.lastTick);
        const uint64_t lastBar = (lastBarTick - start) / step;
        auto barStep = [&](uint64_t j) { return MidiTickStep(clock, start + j * step); };
        for (uint64_t j = 0; j <= lastBar;) {
            const int32_t s = barStep(j);
            if (s >= score->end) {
                done = true;
                break;
            }
            uint64_t lo = j;
            uint64_t hi = lastBar;
            while (lo < hi) {
                const uint64_t mid = lo + (hi - lo + 1) / 2;
                if (barStep(mid) == s)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            const int64_t number = barsBefore + static_cast<int64_t>(std::min<uint64_t>(lo, Int32Max)) + 1;
            bars.push_back(PlacedMarker{s, static_cast<int32_t>(std::min<int64_t>(number, Int32Max))});
            j = lo + 1;
        }
        if (!lastMeter)
            barsBefore = std::min<int64_t>(
                Int32Max, barsBefore + static_cast<int64_t>(std::min<uint64_t>((end - start + step - 1) / step, Int32Max)));
    }

    const std::vector<bool> clean = CleanSteps(*score);
    for (const PlacedMarker& bar : bars) {
        int32_t s = bar.step;
        while (s < score->end && !clean[s])
            ++s;
        if (s >= score->end)
            continue;
        if (!score->markers.empty() && score->markers.back().step == s)
            score->markers.back().number = bar.number;
        else
            score->markers.push_back(PlacedMarker{s, bar.number});
    }
}

}  // namespace

int32_t LongestWritableSteps(int32_t steps)
{
    const bool* writable = WritableTable();
    if (steps > ScoreSteps)
        steps = ScoreSteps;
    while (steps > 1 && !writable[steps])
        --steps;
    return steps;
}

void PlaceMidiFile(const MidiFile& file, bool drums, MidiScore* score)
{
    *score = MidiScore{};
    MidiClock clock;
    MakeMidiClock(file, &clock);
    int32_t lastStep[ScoreTracks];
    std::fill(lastStep, lastStep + ScoreTracks, -1);
    MidiSummary& summary = score->summary;
    for (const MidiEvent& e : file.events) {
        if (e.kind != MidiNote)
            continue;
        if (e.channel == PercussionChannel && !drums) {
            ++summary.drums;
            continue;
        }
        if (static_cast<int32_t>(e.value) <= KeyOffset) {
            ++summary.outOfRange;
            continue;
        }
        const int32_t start = MidiTickStep(clock, e.tick);
        // A note needs two steps to be heard: its start, and its release on its last step.
        if (start > ScoreSteps - 2) {
            ++summary.cut;
            continue;
        }
        int32_t steps = std::max(MidiTickStep(clock, e.endTick) - start, 2);
        steps = LongestWritableSteps(std::min(steps, ScoreSteps - start));
        int32_t track = 0;
        while (track < ScoreTracks && lastStep[track] >= start)
            ++track;
        if (track == ScoreTracks) {
            ++summary.dropped;
            continue;
        }
        lastStep[track] = start + steps - 1;
        score->notes.push_back(PlacedNote{start, steps, static_cast<int32_t>(e.value) - KeyOffset, track});
        score->end = std::max(score->end, start + steps);
        summary.tracks = std::max(summary.tracks, track + 1);
        ++summary.notes;
    }
    if (!clock.points.empty() && clock.points.front().tempo > 0)
        score->fileTempo = static_cast<int32_t>(
            std::min<uint32_t>(60000000u / clock.points.front().tempo, static_cast<uint32_t>(WholeNoteSteps)));
    PlaceBars(file, clock, score);
}

void FillScoreTimeline(const MidiScore& score)
{
    std::memset(ScoreGrid, 0, sizeof ScoreGrid);
    std::memset(MarkerTable, 0, sizeof MarkerTable);
    for (const PlacedNote& n : score.notes) {
        ScoreGrid[n.start][n.track] = n.note;
        ScoreGrid[n.start + n.steps - 1][n.track] = -n.note;
    }
    for (const PlacedMarker& m : score.markers)
        MarkerTable[m.step] = m.number;
    scoreLength = score.end > 0 ? score.end : 1;
}
