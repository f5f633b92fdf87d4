// Small Standard MIDI Files written byte by byte for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A variable-length number, 7 bits a byte, the high bit on every byte but the last.
inline Bytes Vlq(uint32_t value)
{
    Bytes out = {static_cast<uint8_t>(value & 0x7F)};
    // Seven more bits go in front each turn, so 200 becomes 81 48 in hex; zero skips the loop and
    // stays one 00 byte.
    while ((value >>= 7) != 0)
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

// The low bytes of value, most significant first; bits above them are dropped. Be(500000, 3) gives
// 07 A1 20.
inline Bytes Be(uint32_t value, int bytes)
{
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

inline Bytes Header(uint32_t format, uint32_t tracks, uint32_t division)
{
    // The 6 is the length of the three two-byte fields after it.
    return Cat({{'M', 'T', 'h', 'd'}, Be(6, 4), Be(format, 2), Be(tracks, 2), Be(division, 2)});
}

inline Bytes Chunk(const char* type, const Bytes& data)
{
    return Cat({Bytes(type, type + 4), Be(static_cast<uint32_t>(data.size()), 4), data});
}

// Adds no end-of-track event: events must already hold End() where one is wanted.
inline Bytes Track(const Bytes& events)
{
    return Chunk("MTrk", events);
}

// One event: delta, then its bytes.
inline Bytes Ev(uint32_t delta, Bytes bytes)
{
    return Cat({Vlq(delta), bytes});
}

// The channel is ORed into the status byte, so it must be 0 to 15.
inline Bytes On(uint32_t delta, uint8_t key, uint8_t channel = 0)
{
    return Ev(delta, {static_cast<uint8_t>(0x90 | channel), key, 100});
}

inline Bytes Off(uint32_t delta, uint8_t key, uint8_t channel = 0)
{
    return Ev(delta, {static_cast<uint8_t>(0x80 | channel), key, 0});
}

// Microseconds per quarter note, in three bytes.
inline Bytes SetTempo(uint32_t delta, uint32_t microseconds)
{
    return Cat({Vlq(delta), {0xFF, 0x51, 0x03}, Be(microseconds, 3)});
}

// The denominator is a power of two: 6/8 is beats 6, power 3.
inline Bytes Meter(uint32_t delta, uint8_t beats, uint8_t power)
{
    return Ev(delta, {0xFF, 0x58, 0x04, beats, power, 24, 8});
}

inline Bytes End(uint32_t delta = 0)
{
    return Ev(delta, {0xFF, 0x2F, 0x00});
}
