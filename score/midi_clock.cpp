// The MIDI file's clock: ticks to seconds through the tempo map or the SMPTE rate, in integers, and
// seconds to score steps.
#include "score/midi_clock.h"

#include <algorithm>

#include "app/synth_state.h"

namespace {

constexpr uint32_t DefaultTempo = 500000;  // microseconds per quarter note until the first change

// a x b, or cap once it would pass cap.
int64_t MultiplyUpTo(uint64_t a, uint64_t b, int64_t cap)
{
    if (a == 0 || b == 0)
        return 0;
    if (a > static_cast<uint64_t>(cap) / b)
        return cap;
    const uint64_t product = a * b;
    return product > static_cast<uint64_t>(cap) ? cap : static_cast<int64_t>(product);
}

// A little more than the timeline: every later time is as good as this one.
int64_t TimeCap(const MidiClock& clock)
{
    return 601 * clock.denominator;
}

}  // namespace

void MakeMidiClock(const MidiFile& file, MidiClock* clock)
{
    clock->points.clear();
    if (file.ticksPerQuarter == 0) {
        // SMPTE: frames per second times ticks per frame; 29 stands for 30000/1001.
        const bool dropFrame = file.framesPerSecond == 29;
        clock->denominator = int64_t{dropFrame ? 30000 : file.framesPerSecond * 1000} * file.ticksPerFrame;
        clock->perTick = dropFrame ? 1001 : 1000;
        return;
    }
    clock->denominator = int64_t{file.ticksPerQuarter} * 1000000;
    clock->perTick = 0;
    const int64_t cap = TimeCap(*clock);
    clock->points.push_back(MidiClock::Point{0, 0, DefaultTempo});
    for (const MidiEvent& e : file.events) {
        if (e.kind != MidiTempo)
            continue;
        MidiClock::Point& last = clock->points.back();
        if (e.tick == last.tick) {
            last.tempo = e.value;  // the later of two at one tick holds
            continue;
        }
        const int64_t time = std::min(cap, last.time + MultiplyUpTo(e.tick - last.tick, last.tempo, cap));
        clock->points.push_back(MidiClock::Point{e.tick, time, e.value});
    }
}

int32_t MidiTickStep(const MidiClock& clock, uint64_t tick)
{
    const int64_t cap = TimeCap(clock);
    int64_t time = 0;
    if (clock.perTick != 0) {
        time = MultiplyUpTo(tick, static_cast<uint64_t>(clock.perTick), cap);
    } else {
        auto after = std::upper_bound(clock.points.begin(), clock.points.end(), tick,
                                      [](uint64_t t, const MidiClock::Point& p) { return t < p.tick; });
        const MidiClock::Point& p = *(after - 1);
        time = std::min(cap, p.time + MultiplyUpTo(tick - p.tick, p.tempo, cap));
    }
    // round(time x StepsPerSecond / denominator), halves up
    return static_cast<int32_t>((time * 2 * StepsPerSecond + clock.denominator) / (2 * clock.denominator));
}
