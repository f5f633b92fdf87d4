// Two passes over the bytes. The first walks the chunks in file order and decodes every track to
// its end, so that a malformed file is refused at its first fault and the events to keep are
// counted; the second merges the tracks by tick, pairs note-offs with their note-ons and stores
// the events in one vector of exactly that size.
#include "score/midi_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t Channels = 16;
constexpr int32_t Keys = 128;

const char TruncatedEvent[] = "truncated event: the track chunk ends inside it";

bool Fail(MidiFileError* error, std::size_t offset, const char* message)
{
    if (error != nullptr)
        *error = MidiFileError{offset, message};
    return false;
}

uint32_t BigEndian(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Where one track chunk is read, and the event last decoded from it.
struct TrackCursor {
    std::size_t position;  // the next byte
    std::size_t end;       // the end of the chunk's data
    uint64_t tick;         // of the decoded event
    uint8_t runningStatus; // the last channel status byte, 0 before the first
    bool ended;            // End of Track read, or the chunk used up
    int32_t index;         // the track's number in the file, from 0
    // The decoded event: a channel message (status below F0 and its data bytes), or a meta event
    // (status FF, its type, where its data begins and how long it is), or a sysex or escape.
    uint8_t status;
    uint8_t data[2];
    uint8_t metaType;
    std::size_t metaData;
    uint32_t metaLength;
};

enum Decoded { Failed, Ended, Event };

Decoded Refuse(MidiFileError* error, std::size_t offset, const char* message)
{
    Fail(error, offset, message);
    return Failed;
}

bool ReadVariable(const uint8_t* data, TrackCursor& c, uint32_t* value, MidiFileError* error)
{
    const std::size_t start = c.position;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.position >= c.end)
            return Fail(error, c.end, TruncatedEvent);
        const uint8_t b = data[c.position++];
        v = (v << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) {
            *value = v;
            return true;
        }
    }
    return Fail(error, start, "variable-length number longer than 4 bytes");
}

// Decodes the next event of the track. Running status stays in force across meta, sysex and escape
// events, as files written by sequencers expect.
Decoded NextEvent(const uint8_t* data, TrackCursor& c, MidiFileError* error)
{
    if (c.ended || c.position >= c.end) {
        c.ended = true;
        return Ended;
    }
    uint32_t delta = 0;
    if (!ReadVariable(data, c, &delta, error))
        return Failed;
    c.tick += delta;
    if (c.position >= c.end)
        return Refuse(error, c.end, TruncatedEvent);
    uint8_t status = data[c.position];
    if (status < 0x80) {
        if (c.runningStatus == 0)
            return Refuse(error, c.position, "running status with no status byte before it");
        status = c.runningStatus;
    } else {
        ++c.position;
        if (status < 0xF0)
            c.runningStatus = status;
    }
    c.status = status;

    if (status < 0xF0) {
        const uint8_t type = status & 0xF0;
        const int count = type == 0xC0 || type == 0xD0 ? 1 : 2;
        c.data[1] = 0;
        for (int i = 0; i < count; ++i) {
            if (c.position >= c.end)
                return Refuse(error, c.end, TruncatedEvent);
            const uint8_t b = data[c.position];
            if (b >= 0x80)
                return Refuse(error, c.position, "data byte of 128 or more");
            c.data[i] = b;
            ++c.position;
        }
        return Event;
    }

    if (status == 0xFF) {
        if (c.position >= c.end)
            return Refuse(error, c.end, TruncatedEvent);
        c.metaType = data[c.position++];
    } else if (status != 0xF0 && status != 0xF7) {
        return Refuse(error, c.position - 1,
                      "status byte F1 to F6 or F8 to FE inside a track: system messages have no place in a file");
    }
    const std::size_t lengthAt = c.position;
    uint32_t length = 0;
    if (!ReadVariable(data, c, &length, error))
        return Failed;
    if (length > c.end - c.position)
        return Refuse(error, lengthAt, "length past the end of the track chunk");
    c.metaData = c.position;
    c.metaLength = length;
    c.position += length;
    if (status == 0xFF && c.metaType == 0x2F)
        c.ended = true;
    return Event;
}

bool IsNoteOn(const TrackCursor& c)
{
    return (c.status & 0xF0) == 0x90 && c.data[1] > 0;
}

bool IsNoteOff(const TrackCursor& c)
{
    return (c.status & 0xF0) == 0x80 || ((c.status & 0xF0) == 0x90 && c.data[1] == 0);
}

bool IsTempo(const TrackCursor& c)
{
    return c.status == 0xFF && c.metaType == 0x51 && c.metaLength == 3;
}

bool IsTimeSignature(const TrackCursor& c)
{
    return c.status == 0xFF && c.metaType == 0x58 && c.metaLength >= 2;
}

bool Kept(const TrackCursor& c)
{
    return IsNoteOn(c) || IsTempo(c) || IsTimeSignature(c);
}

// The heap of tracks still playing, ordered by the tick of their next event, then by track.
bool PlaysLater(const TrackCursor& a, const TrackCursor& b)
{
    return a.tick != b.tick ? a.tick > b.tick : a.index > b.index;
}

}  // namespace

bool LooksLikeMidiFile(const uint8_t* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "MThd", 4) == 0;
}

bool ReadMidiFile(const uint8_t* data, std::size_t size, MidiFile* file, MidiFileError* error)
{
    *file = MidiFile{};
    if (!LooksLikeMidiFile(data, size))
        return Fail(error, 0, "not a Standard MIDI File: it does not begin with \"MThd\"");
    if (size < 8)
        return Fail(error, size, "header chunk cut off by the end of the file");
    const uint32_t headerLength = BigEndian(data + 4, 4);
    if (headerLength < 6)
        return Fail(error, 4, "header chunk shorter than 6 bytes");
    if (headerLength > size - 8)
        return Fail(error, 4, "header chunk length past the end of the file");
    const uint32_t format = BigEndian(data + 8, 2);
    if (format == 2)
        return Fail(error, 8, "format 2 (independent sequences) is not supported: only formats 0 and 1 are");
    if (format > 2)
        return Fail(error, 8, "unknown format: only formats 0 and 1 are read");
    const uint32_t trackCount = BigEndian(data + 10, 2);
    const uint32_t division = BigEndian(data + 12, 2);
    int32_t ticksPerQuarter = 0;
    int32_t framesPerSecond = 0;
    int32_t ticksPerFrame = 0;
    if ((division & 0x8000u) == 0) {
        if (division == 0)
            return Fail(error, 12, "division of 0 ticks per quarter note");
        ticksPerQuarter = static_cast<int32_t>(division);
    } else {
        framesPerSecond = 256 - static_cast<int32_t>(division >> 8);  // the high byte is -frames
        ticksPerFrame = static_cast<int32_t>(division & 0xFFu);
        if (ticksPerFrame == 0)
            return Fail(error, 13, "division of 0 ticks per frame");
    }

    // First pass: the chunks in order, every track decoded to its end.
    std::vector<TrackCursor> tracks;
    tracks.reserve(std::min<std::size_t>(trackCount, (size - 8 - headerLength) / 8));  // 8 bytes a chunk at least
    std::size_t kept = 0;
    uint64_t lastTick = 0;
    std::size_t at = 8 + std::size_t{headerLength};
    while (tracks.size() < trackCount) {
        if (at == size)
            return Fail(error, at, "fewer track chunks than the header says");
        if (size - at < 8)
            return Fail(error, size, "chunk header cut off by the end of the file");
        const uint32_t length = BigEndian(data + at + 4, 4);
        if (length > size - at - 8)
            return Fail(error, at + 4, "chunk length past the end of the file");
        const bool track = std::memcmp(data + at, "MTrk", 4) == 0;
        const std::size_t begin = at + 8;
        at = begin + length;
        if (!track)
            continue;  // a chunk of another kind is skipped
        TrackCursor c = {};
        c.position = begin;
        c.end = at;
        c.index = static_cast<int32_t>(tracks.size());
        for (;;) {
            const Decoded d = NextEvent(data, c, error);
            if (d == Failed)
                return false;
            if (d == Ended)
                break;
            lastTick = std::max(lastTick, c.tick);
            if (Kept(c))
                ++kept;
        }
        c.position = begin;
        c.tick = 0;
        c.runningStatus = 0;
        c.ended = false;
        tracks.push_back(c);
    }

    // Second pass: the tracks merged. The notes still sounding on each channel and key are a
    // queue, oldest first, linked through the events' endTick until they end.
    file->format = static_cast<int32_t>(format);
    file->trackCount = static_cast<int32_t>(trackCount);
    file->ticksPerQuarter = ticksPerQuarter;
    file->framesPerSecond = framesPerSecond;
    file->ticksPerFrame = ticksPerFrame;
    file->lastTick = lastTick;
    std::vector<MidiEvent>& events = file->events;
    events.reserve(kept);

    constexpr uint64_t NoNote = ~uint64_t{0};
    static_assert(sizeof(std::size_t) <= sizeof(uint64_t), "event indices fit a tick");
    uint64_t oldest[Channels][Keys];
    uint64_t newest[Channels][Keys];
    for (int32_t ch = 0; ch < Channels; ++ch) {
        for (int32_t key = 0; key < Keys; ++key)
            oldest[ch][key] = newest[ch][key] = NoNote;
    }
    constexpr uint64_t Open = NoNote - 1;  // endTick of the newest open note: no later one

    std::vector<TrackCursor*> heap;
    heap.reserve(tracks.size());
    auto later = [](const TrackCursor* a, const TrackCursor* b) { return PlaysLater(*a, *b); };
    for (TrackCursor& c : tracks) {
        if (NextEvent(data, c, nullptr) == Event) {
            heap.push_back(&c);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        TrackCursor& c = *heap.back();
        if (IsNoteOn(c)) {
            const uint8_t ch = c.status & 0x0F;
            const uint8_t key = c.data[0];
            MidiEvent note = {c.tick, Open, key, MidiNote, ch, 0};
            const uint64_t index = events.size();
            if (newest[ch][key] == NoNote)
                oldest[ch][key] = index;
            else
                events[newest[ch][key]].endTick = index;  // the link to the next open note
            newest[ch][key] = index;
            events.push_back(note);
        } else if (IsNoteOff(c)) {
            const uint8_t ch = c.status & 0x0F;
            const uint8_t key = c.data[0];
            const uint64_t index = oldest[ch][key];
            if (index != NoNote) {
                MidiEvent& note = events[index];
                oldest[ch][key] = note.endTick == Open ? NoNote : note.endTick;
                if (note.endTick == Open)
                    newest[ch][key] = NoNote;
                note.endTick = c.tick;
            }
        } else if (IsTempo(c)) {
            events.push_back(MidiEvent{c.tick, c.tick, BigEndian(data + c.metaData, 3), MidiTempo, 0, 0});
        } else if (IsTimeSignature(c)) {
            events.push_back(
                MidiEvent{c.tick, c.tick, data[c.metaData], MidiTimeSignature, 0, data[c.metaData + 1]});
        }
        if (NextEvent(data, c, nullptr) == Event)
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
    }
    // Notes never ended end with the file's last event.
    for (int32_t ch = 0; ch < Channels; ++ch) {
        for (int32_t key = 0; key < Keys; ++key) {
            for (uint64_t index = oldest[ch][key]; index != NoNote;) {
                MidiEvent& note = events[index];
                index = note.endTick == Open ? NoNote : note.endTick;
                note.endTick = lastTick;
            }
        }
    }
    return true;
}
