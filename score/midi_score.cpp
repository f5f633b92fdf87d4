// The placement rule, and the two ways out of it: the timeline filled directly, and score text
// that the parser lays out into the same cells.
#include "score/midi_score.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/message_text.h"
#include "score/parser.h"

namespace {

constexpr uint32_t DefaultTempo = 500000;  // microseconds per quarter note until the first change
constexpr int32_t PercussionChannel = 9;   // "channel 10"
constexpr int32_t KeyOffset = 12;          // MIDI 69 is the score's 57, the A at 440 Hz
constexpr int32_t Int32Max = 2147483647;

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

// b, then half of it, half of the half and so on, `dots` times, as a dotted note adds up.
int32_t Dotted(int32_t base, int32_t dots)
{
    int32_t steps = base;
    int32_t part = base;
    for (int32_t i = 0; i < dots && part > 0; ++i) {
        part /= 2;
        steps += part;
    }
    return steps;
}

constexpr int32_t MaxDots = 15;  // more add nothing to a whole note at tempo 1

// Whether a score note can be `steps` long: some length x tempo = k and some dots with
// Dotted(11520 / k, dots) = steps.
const bool* WritableTable()
{
    // Made on the first call and only read after it; nothing else reaches it.
    static bool table[ScoreSteps + 1];
    static bool made = false;
    if (!made) {
        for (int64_t k = 1; k <= WholeNoteSteps; ++k) {
            const int32_t base = static_cast<int32_t>(WholeNoteSteps / k);
            for (int32_t d = 0; d <= MaxDots; ++d) {
                const int32_t steps = Dotted(base, d);
                if (steps <= ScoreSteps)
                    table[steps] = true;
            }
        }
        made = true;
    }
    return table;
}

int32_t Digits(int32_t n)
{
    int32_t count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// A note or rest of `steps` steps at `tempo`: its length number and dots, and what they cost in
// characters (none for the default length).
struct Spelling {
    int32_t length = 0;
    int32_t dots = 0;
    int32_t cost = -1;  // -1: no spelling at this tempo
};

Spelling SpellAt(int32_t steps, int32_t tempo, int32_t defaultLength)
{
    Spelling best;
    for (int32_t d = 0; d <= MaxDots; ++d) {
        if (best.cost >= 0 && d >= best.cost)
            break;
        // The base b with Dotted(b, d) = steps; Dotted grows with b.
        int32_t lo = 1;
        int32_t hi = steps;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (Dotted(mid, d) < steps)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int32_t base = lo;
        if (Dotted(base, d) != steps || (d > 0 && Dotted(base, d - 1) == steps))
            continue;
        // Lengths n with 11520 / (n x tempo) = base, truncated.
        const int64_t kLow = WholeNoteSteps / (base + 1) + 1;
        const int64_t kHigh = WholeNoteSteps / base;
        const int64_t nLow = (kLow + tempo - 1) / tempo;
        const int64_t nHigh = kHigh / tempo;
        if (nLow > nHigh)
            continue;
        Spelling s;
        s.dots = d;
        if (defaultLength >= nLow && defaultLength <= nHigh) {
            s.length = defaultLength;
            s.cost = d;
        } else {
            s.length = static_cast<int32_t>(nLow);
            s.cost = Digits(s.length) + d;
        }
        if (best.cost < 0 || s.cost < best.cost)
            best = s;
    }
    return best;
}

// The longest a single note or rest can be at `tempo`: a whole note with every dot.
int32_t LongestAt(int32_t tempo)
{
    return Dotted(static_cast<int32_t>(WholeNoteSteps / tempo), MaxDots);
}

// Writes score text and keeps the parser's settings as the text leaves them.
struct TextWriter {
    std::string* out;
    int32_t tempo = 120;
    int32_t octave = 5;
    int32_t defaultLength = 4;
    int32_t baseTempo = 120;
    std::map<int32_t, std::pair<int32_t, Spelling>> noteTempos;  // steps -> a tempo that spells them

    void Number(char command, int32_t n)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%c%d", command, static_cast<int>(n));
        *out += text;
    }

    void SetTempo(int32_t t)
    {
        if (t != tempo)
            Number('t', t);
        tempo = t;
    }

    void SetOctave(int32_t o)
    {
        if (o == octave)
            return;
        if (o == octave - 1)
            *out += '<';
        else if (o == octave + 1)
            *out += '>';
        else if (o >= 1)
            Number('o', o);
        else
            *out += "o1<";  // octave 0: "o0" cannot be written
        octave = o;
    }

    void Length(std::string& to, const Spelling& s) const
    {
        if (s.length != defaultLength) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(s.length));
            to += text;
        }
        to.append(static_cast<std::size_t>(s.dots), '.');
    }

    // A tempo at which a note of `steps` steps can be written, the fewest characters first.
    std::pair<int32_t, Spelling> TempoFor(int32_t steps)
    {
        auto found = noteTempos.find(steps);
        if (found != noteTempos.end())
            return found->second;
        std::pair<int32_t, Spelling> best = {0, Spelling{}};
        int32_t bestCost = -1;
        for (int32_t t = 1; t <= WholeNoteSteps; ++t) {
            if (bestCost >= 0 && Digits(t) + 1 >= bestCost)
                break;
            const Spelling s = SpellAt(steps, t, defaultLength);
            if (s.cost >= 0 && (bestCost < 0 || Digits(t) + 1 + s.cost < bestCost)) {
                best = {t, s};
                bestCost = Digits(t) + 1 + s.cost;
            }
        }
        noteTempos[steps] = best;
        return best;
    }

    void Note(int32_t note, int32_t steps)
    {
        static const char* const names[12] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
        Spelling s = SpellAt(steps, tempo, defaultLength);
        if (s.cost < 0) {
            s = SpellAt(steps, baseTempo, defaultLength);
            if (s.cost >= 0) {
                SetTempo(baseTempo);
            } else {
                const std::pair<int32_t, Spelling> other = TempoFor(steps);
                SetTempo(other.first);
                s = other.second;
            }
        }
        SetOctave(note / 12);
        *out += names[note % 12];
        Length(*out, s);
    }

    // For each length up to the longest at a tempo, the longest note or rest not longer that
    // can be written at that tempo.
    std::map<int32_t, std::vector<int32_t>> longestAtTempo;

    const std::vector<int32_t>& LongestNotLonger(int32_t t)
    {
        std::vector<int32_t>& longest = longestAtTempo[t];
        if (longest.empty()) {
            longest.assign(static_cast<std::size_t>(LongestAt(t)) + 1, 0);
            for (int64_t n = 1; n * t <= WholeNoteSteps; ++n) {
                const int32_t base = static_cast<int32_t>(WholeNoteSteps / (n * t));
                for (int32_t d = 0; d <= MaxDots; ++d)
                    longest[static_cast<std::size_t>(Dotted(base, d))] = Dotted(base, d);
            }
            for (std::size_t v = 1; v < longest.size(); ++v)
                longest[v] = std::max(longest[v], longest[v - 1]);
        }
        return longest;
    }

    // The rests of `steps` steps at the current tempo, the longest first: how many, and their text
    // appended to `to` if given.
    int32_t Rests(int32_t steps, std::string* to)
    {
        const std::vector<int32_t>& longest = LongestNotLonger(tempo);
        int32_t count = 0;
        while (steps > 0) {
            const int32_t piece = longest[static_cast<std::size_t>(std::min<int64_t>(steps, longest.size() - 1))];
            if (to != nullptr) {
                *to += 'r';
                Length(*to, SpellAt(piece, tempo, defaultLength));
            }
            steps -= piece;
            ++count;
        }
        return count;
    }

    // A rest of any length; a long one at tempo 1, where a whole note is 240 s.
    int32_t Rest(int32_t steps)
    {
        const int32_t here = Rests(steps, nullptr);
        if (here > 2 && tempo != 1) {
            const int32_t kept = tempo;
            tempo = 1;
            const int32_t slow = Rests(steps, nullptr);
            tempo = kept;
            if (slow + 1 < here) {
                SetTempo(1);
                return Rests(steps, out);
            }
        }
        return Rests(steps, out);
    }
};

// Whether a score note of `steps` steps can be written at `tempo`, and the cost with the default
// length 4.
int32_t CostAt(int32_t steps, int32_t tempo)
{
    const Spelling s = SpellAt(steps, tempo, 4);
    return s.cost >= 0 ? s.cost : 12;
}

// The tempo that writes the most notes exactly and shortest: one at which a whole note is a whole
// number of steps, or the file's own first tempo; the nearest the file's own of equal cost.
void ChooseTempo(const MidiScore& score, int32_t fileTempo, TextWriter* w)
{
    std::map<int32_t, int32_t> lengths;
    for (const PlacedNote& n : score.notes)
        lengths[n.steps] += 1;
    std::vector<int32_t> candidates;
    for (int32_t t = 1; t <= WholeNoteSteps; ++t) {
        if (WholeNoteSteps % t == 0)
            candidates.push_back(t);
    }
    if (fileTempo >= 1 && fileTempo <= WholeNoteSteps)
        candidates.push_back(fileTempo);
    int64_t bestCost = -1;
    int32_t best = 120;
    for (int32_t t : candidates) {
        int64_t cost = t == 120 ? 0 : Digits(t) + 1;
        for (const auto& length : lengths)
            cost += int64_t{length.second} * CostAt(length.first, t);
        const auto distance = [&](int32_t x) { return x > fileTempo ? x - fileTempo : fileTempo - x; };
        if (bestCost < 0 || cost < bestCost || (cost == bestCost && distance(t) < distance(best))) {
            bestCost = cost;
            best = t;
        }
    }
    w->baseTempo = best;
    // The default length: the one most notes are written with.
    std::map<int32_t, int32_t> uses;
    for (const auto& length : lengths) {
        const Spelling s = SpellAt(length.first, best, 4);
        if (s.cost >= 0)
            uses[s.length] += length.second;
    }
    int32_t most = 0;
    for (const auto& use : uses) {
        if (use.second > most) {
            most = use.second;
            w->defaultLength = use.first;
        }
    }
    w->SetTempo(best);
    if (w->defaultLength != 4)
        w->Number('l', w->defaultLength);
}

// One track's notes between steps a and b as a run: rests between them. Returns the number of
// notes and rests written.
int32_t WriteRun(TextWriter& w, const MidiScore& score, std::size_t first, std::size_t last, int32_t track,
                 int32_t a, int32_t b)
{
    int32_t count = 0;
    int32_t at = a;
    for (std::size_t i = first; i < last; ++i) {
        const PlacedNote& n = score.notes[i];
        if (n.track != track)
            continue;
        if (n.start > at)
            count += w.Rest(n.start - at);
        w.Note(n.note, n.steps);
        ++count;
        at = n.start + n.steps;
    }
    if (b > at)
        count += w.Rest(b - at);
    return count;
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

void WriteScoreText(const MidiScore& score, std::string* text)
{
    text->clear();
    if (score.notes.empty())
        return;
    TextWriter w;
    w.out = text;
    ChooseTempo(score, score.fileTempo, &w);

    // Sections between markers; each is plain notes on one track or one chord of runs.
    std::vector<int32_t> bounds = {0};
    for (const PlacedMarker& m : score.markers) {
        if (m.step > bounds.back())
            bounds.push_back(m.step);
    }
    bounds.push_back(score.end);
    std::size_t marker = 0;
    std::size_t first = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int32_t a = bounds[k];
        const int32_t b = bounds[k + 1];
        std::size_t last = first;
        int32_t tracks = 0;
        while (last < score.notes.size() && score.notes[last].start < b) {
            tracks = std::max(tracks, score.notes[last].track + 1);
            ++last;
        }
        if (marker < score.markers.size() && score.markers[marker].step == a) {
            if (!text->empty())
                *text += '\n';  // a "#" right after a note would read as a sharp meant
            w.Number('#', score.markers[marker].number);
            ++marker;
        }
        if (tracks <= 1) {
            WriteRun(w, score, first, last, 0, a, b);
        } else {
            *text += '[';
            for (int32_t t = 0; t < tracks; ++t) {
                if (t > 0 && !score.barLines)
                    *text += '\n';
                std::string run;
                w.out = &run;
                const int32_t count = WriteRun(w, score, first, last, t, a, b);
                w.out = text;
                if (count == 1) {
                    *text += run;
                } else {
                    *text += '{';
                    *text += run;
                    *text += '}';
                }
            }
            *text += ']';
        }
        first = last;
    }
}

void FormatMidiSummary(const char* name, const MidiSummary& s, char* text, std::size_t size)
{
    std::snprintf(text, size,
                  "%s: %d notes on %d tracks; %d dropped (more than 16 at once); %d drum notes skipped; "
                  "%d out of range; %d cut at 600 s",
                  name, static_cast<int>(s.notes), static_cast<int>(s.tracks), static_cast<int>(s.dropped),
                  static_cast<int>(s.drums), static_cast<int>(s.outOfRange), static_cast<int>(s.cut));
}

bool ConvertMidiFile(const char* name, const uint8_t* data, std::size_t size, bool drums, MidiConversion* out)
{
    *out = MidiConversion{};
    if (size > MidiFileLimit) {
        out->refusal = TooLargeRefusal(name, MidiFileLimit, "a MIDI file");
        return false;
    }
    MidiFile file;
    MidiFileError error = {0, ""};
    // Room for the name, however long, and the longest message after it.
    std::vector<char> line(std::strlen(name) + 256);
    if (!ReadMidiFile(data, size, &file, &error)) {
        std::snprintf(line.data(), line.size(), "%s: byte %llu: %s", name, static_cast<unsigned long long>(error.offset),
                      error.message);
        out->refusal = line.data();
        return false;
    }
    PlaceMidiFile(file, drums, &out->score);
    WriteScoreText(out->score, &out->text);
    FormatMidiSummary(name, out->score.summary, line.data(), line.size());
    out->summary = line.data();
    // Counted as printed, with the final line break: what the score box would be given.
    const std::size_t printed = out->text.size() + 1;
    if (printed > ScoreTextSize - 1) {
        std::snprintf(line.data(), line.size(),
                      "%s: warning: the score is %llu characters long, more than the 32767 that the score box "
                      "holds",
                      name, static_cast<unsigned long long>(printed));
        out->warning = line.data();
    }
    return true;
}
