/*
 * Names a file's kind from its first bytes and words the refusal of a file given in the wrong
 * place. KindOfFileStart tries the signatures in a fixed order, from definite marks to looser
 * ones, and falls back to Text when nothing matches. FileKindRefusal then builds its message on
 * FileKindName, which has no name for Text.
 */
#include "ui/file_kind.h"

#include <cstring>

#include "score/midi_file.h"
#include "sound/sound_file.h"

namespace {

// The size is tested first, so memcmp never reads past a short file. The length comes from strlen,
// so a signature containing a zero byte cannot be given here.
bool StartsWith(const uint8_t* data, std::size_t size, const char* magic)
{
    const std::size_t length = std::strlen(magic);
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// An ID3v2 tag's whole length, header included: its size is four bytes of seven bits each.
std::size_t Id3Length(const uint8_t* data, std::size_t size)
{
    // Too short for a tag header: returning size makes the caller find nothing after the tag and
    // settle on Mp3.
    if (size < 10)
        return size;
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, and 267 with the ten header bytes.
    std::size_t length = 10;
    for (int i = 6; i < 10; ++i)
        length += static_cast<std::size_t>(data[i] & 0x7F) << (7 * (9 - i));
    return length;
}

// An MPEG audio frame header: eleven bits of sync, then a version, a layer, a bitrate and a
// sampling rate that are not the reserved values.
bool IsMpegFrameHeader(const uint8_t* data, std::size_t size)
{
    if (size < 3 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0)
        return false;
    const unsigned version = (data[1] >> 3) & 3;
    const unsigned layer = (data[1] >> 1) & 3;
    const unsigned bitrate = data[2] >> 4;
    const unsigned rate = (data[2] >> 2) & 3;
    // FF FB 90 passes with version 3, layer 1, bitrate 9 and rate 0. FF F1 fails, since its layer
    // bits are 0.
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool IsJsonBlank(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A JSON object, after any UTF-8 byte order mark and blanks, that names the sound file's version.
bool LooksLikeSoundFile(const uint8_t* data, std::size_t size)
{
    std::size_t at = StartsWith(data, size, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < size && IsJsonBlank(data[at]))
        ++at;
    if (at == size || data[at] != '{')
        return false;
    const std::size_t keyLength = std::strlen(soundFileVersionKey);
    // Searches for the key in quotes without parsing the JSON, so it may stand at any depth, but
    // must lie within the bytes given. The 2 in the bound leaves room for both quotes.
    for (std::size_t i = at; i + keyLength + 2 <= size; ++i) {
        if (data[i] == '"' && std::memcmp(data + i + 1, soundFileVersionKey, keyLength) == 0 &&
            data[i + 1 + keyLength] == '"')
            return true;
    }
    return false;
}

}  // namespace

FileKind KindOfFileStart(const uint8_t* data, std::size_t size)
{
    if (LooksLikeMidiFile(data, size))
        return FileKind::MidiFile;
    // Before the frame header: FF FE reads as one too.
    if (StartsWith(data, size, "\xFF\xFE"))
        return FileKind::Utf16LittleEndian;
    if (StartsWith(data, size, "\xFE\xFF"))
        return FileKind::Utf16BigEndian;
    // Bytes 4 to 7 hold the RIFF size and are skipped; the form name follows at 8.
    if (size >= 12 && StartsWith(data, size, "RIFF") && std::memcmp(data + 8, "WAVE", 4) == 0)
        return FileKind::Wave;
    if (StartsWith(data, size, "fLaC"))
        return FileKind::Flac;
    if (StartsWith(data, size, "OggS"))
        return FileKind::Ogg;
    if (StartsWith(data, size, "ID3")) {
        const std::size_t tag = Id3Length(data, size);
        // A FLAC file behind a tag is recognised only if the bytes given reach past the tag;
        // otherwise it counts as Mp3.
        return tag < size && StartsWith(data + tag, size - tag, "fLaC") ? FileKind::Flac : FileKind::Mp3;
    }
    if (IsMpegFrameHeader(data, size))
        return FileKind::Mp3;
    if (LooksLikeSoundFile(data, size))
        return FileKind::SoundFile;
    // Comes after the signatures, because audio and MIDI files usually hold zero bytes too and
    // would all end up here.
    if (std::memchr(data, 0, size) != nullptr)
        return FileKind::Binary;
    return FileKind::Text;
}

const char* FileKindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Text: return nullptr;
    case FileKind::MidiFile: return "a Standard MIDI File";
    case FileKind::Wave: return "a WAV audio file";
    case FileKind::Flac: return "a FLAC audio file";
    case FileKind::Ogg: return "an Ogg audio file";
    case FileKind::Mp3: return "an MP3 audio file";
    case FileKind::SoundFile: return "a Dorvane sound file";
    case FileKind::Utf16LittleEndian: return "a text in UTF-16 (little-endian)";
    case FileKind::Utf16BigEndian: return "a text in UTF-16 (big-endian)";
    case FileKind::Binary: return "binary data (a zero byte)";
    }
    return nullptr;
}

std::string FileKindRefusal(FileKind kind, const char* what)
{
    const char* name = FileKindName(kind);
    // Text has a null name, which must not reach the string, so the word is supplied here.
    std::string refusal = std::string("not ") + what + ": " + (name != nullptr ? name : "text");
    if (kind == FileKind::Utf16LittleEndian || kind == FileKind::Utf16BigEndian)
        refusal += "; save it as UTF-8";
    return refusal;
}
