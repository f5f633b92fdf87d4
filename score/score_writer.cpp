// The placement written as score text: tempo and lengths chosen so that every step count comes out
// exact, and text that the parser lays out into the same cells as FillScoreTimeline.
#include "score/midi_score.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "score/note_length.h"
#include "score/parser.h"

namespace {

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
        // The base b with DottedSteps(b, d) = steps; Dotted grows with b.
        int32_t lo = 1;
        int32_t hi = steps;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (DottedSteps(mid, d) < steps)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int32_t base = lo;
        if (DottedSteps(base, d) != steps || (d > 0 && DottedSteps(base, d - 1) == steps))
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
    return DottedSteps(static_cast<int32_t>(WholeNoteSteps / tempo), MaxDots);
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
                    longest[static_cast<std::size_t>(DottedSteps(base, d))] = DottedSteps(base, d);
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

}  // namespace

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
