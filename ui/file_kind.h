// What a file holds, told by its first bytes: the kinds that people give in place of a score, a
// MIDI log or a sound file, so that a refusal can say what the file is instead of naming its first
// odd byte. Portable: any reader of a file can ask, the window's drop too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileKind {
    Text,               // none of the kinds below: a score, a MIDI log, JSON of another kind, ...
    MidiFile,           // "MThd"
    Wave,               // "RIFF", its size, "WAVE"
    Flac,               // "fLaC", after an ID3 tag if there is one
    Ogg,                // "OggS"
    Mp3,                // an ID3 tag, or an MPEG audio frame header
    SoundFile,          // a JSON object that names the "dorvane-sound" version
    Utf16LittleEndian,  // the byte order mark FF FE
    Utf16BigEndian,     // the byte order mark FE FF
    Binary,             // a zero byte, which no text holds
};

// The kind of a file whose first size bytes are data (as much as was read; a few hundred are
// enough for every kind but Binary, which looks at all of them).
FileKind KindOfFileStart(const uint8_t* data, std::size_t size);

// The kind as a message names it: "a WAV audio file", "a text in UTF-16 (little-endian)", ...;
// null for Text.
const char* FileKindName(FileKind kind);

// The refusal of a file of that kind given as what: "not a score: a WAV audio file", and for a
// UTF-16 text "; save it as UTF-8".
std::string FileKindRefusal(FileKind kind, const char* what);
