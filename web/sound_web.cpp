// The page's sound files and shared addresses, read and written by the portable core in the
// page's own instance of the module. The page hands bytes in through DorvaneInput and reads the
// sound, the score, the text made and the message back.
#include <cstdint>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "sound/share_text.h"
#include "sound/sound.h"
#include "sound/sound_file.h"
#include "ui/dropped_file.h"

namespace {

// The page's side of sound files, shared addresses and dropped files: input written by the page
// (DorvaneInput) and read by the call after it; pageSound, the sound as the page's panel has it,
// written by DorvaneSoundReset, the DorvaneSoundSet* calls and a file or address read, and read by
// the writers and the page's DorvaneSound* questions; shownSound, the last sound file read onto the
// panel, written by DorvaneSoundRead and read by DorvaneSoundWrite; output written by every call
// that answers with text, read by DorvaneOutput.
std::vector<char> input;
Sound pageSound = DefaultSound();
Sound shownSound = DefaultSound();
std::string output;  // the last text made, or the last message

}  // namespace

extern "C" {

// Room for size bytes of input; its address.
EMSCRIPTEN_KEEPALIVE char* DorvaneInput(int32_t size)
{
    input.assign(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
    return input.data();
}

// The output's bytes: a sound file, share text, fragment bytes or a message.
EMSCRIPTEN_KEEPALIVE const char* DorvaneOutput()
{
    return output.data();
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneOutputLength()
{
    return static_cast<int32_t>(output.size());
}

// The sound that the page edits: reset, read and written field by field.
EMSCRIPTEN_KEEPALIVE void DorvaneSoundReset()
{
    pageSound = DefaultSound();
}

// Trackbar k of the sound's table (sound/sound.h): its control id and its thumb position.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundTrackbarId(int32_t k)
{
    return k >= 0 && k < TrackbarCount ? namedTrackbars[k].id : 0;
}

// The names a sound file gives trackbar k and the waveform list of a row ("duty", "fm-wave"), by
// which the page lays out and labels its controls.
EMSCRIPTEN_KEEPALIVE const char* DorvaneSoundTrackbarName(int32_t k)
{
    return k >= 0 && k < TrackbarCount ? namedTrackbars[k].name : "";
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneSoundListName(int32_t row)
{
    return row >= 0 && row < RowCount ? waveformListNames[row] : "";
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundPosition(int32_t k)
{
    return k >= 0 && k < TrackbarCount ? pageSound.position[k] : 0;
}

EMSCRIPTEN_KEEPALIVE void DorvaneSoundSetPosition(int32_t k, int32_t position)
{
    if (k >= 0 && k < TrackbarCount)
        pageSound.position[k] = position;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundWaveform(int32_t row)
{
    return row >= 0 && row < RowCount ? static_cast<int32_t>(pageSound.waveform[row]) : 0;
}

EMSCRIPTEN_KEEPALIVE void DorvaneSoundSetWaveform(int32_t row, int32_t item)
{
    if (row >= 0 && row < RowCount && item >= 0 && item < WaveformCount)
        pageSound.waveform[row] = static_cast<uint32_t>(item);
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundKey(int32_t row, int32_t note)
{
    return row > Play && row < RowCount && note >= 0 && note < NoteCount && pageSound.keys[row][note] ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void DorvaneSoundSetKey(int32_t row, int32_t note, int32_t on)
{
    if (row > Play && row < RowCount && note >= LowestKey && note <= HighestKey)
        pageSound.keys[row][note] = on != 0;
}

// The sound file of the sound into the output.
EMSCRIPTEN_KEEPALIVE void DorvaneSoundWrite()
{
    KeepShownName(&pageSound, shownSound);
    output = WriteSoundText(pageSound);
}

// The input's first length bytes as a sound file, named by the zero-terminated text after them: 1
// with the sound set, 0 with the message in the output and the sound as it was.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundRead(int32_t length)
{
    if (length < 0 || static_cast<std::size_t>(length) >= input.size())
        return 0;
    input.back() = '\0';
    const char* name = input.data() + length;
    if (!ReadSoundText(input.data(), static_cast<std::size_t>(length), name, &pageSound, &output))
        return 0;
    shownSound = pageSound;
    return 1;
}

// What a file dropped on the page is, told apart as the window tells its drops apart: the input's
// first length bytes are the file's first bytes (DorvaneDroppedFileHeadSize() are enough), the
// zero-terminated text after them its name. "sound", "midi" or "score".
EMSCRIPTEN_KEEPALIVE int32_t DorvaneDroppedFileHeadSize()
{
    return static_cast<int32_t>(DroppedFileHeadSize);
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneDroppedFileKind(int32_t length)
{
    if (length < 0 || static_cast<std::size_t>(length) >= input.size())
        return "score";
    input.back() = '\0';
    const char* name = input.data() + length;
    switch (KindOfDroppedBytes(name, reinterpret_cast<const uint8_t*>(input.data()), static_cast<std::size_t>(length))) {
    case DroppedFileKind::Sound: return "sound";
    case DroppedFileKind::MidiFile: return "midi";
    case DroppedFileKind::Score: break;
    }
    return "score";
}

// The input's first length bytes, a dropped file that is a score, as the score box's text, made
// as the window makes it from a dropped file: into the output. DorvaneScoreBoxLimit() + 1 bytes
// are enough to tell that a file holds more than the box; then DorvaneDroppedScoreMessage() says
// so, naming the file by the zero-terminated text after the bytes (else it is empty).
EMSCRIPTEN_KEEPALIVE int32_t DorvaneScoreBoxLimit()
{
    return static_cast<int32_t>(ScoreBoxLimit);
}

EMSCRIPTEN_KEEPALIVE const char* DorvaneDroppedScore(int32_t length)
{
    static std::string message;
    message.clear();
    output.clear();
    if (length < 0 || static_cast<std::size_t>(length) >= input.size())
        return message.c_str();
    input.back() = '\0';
    if (ScoreBoxText(std::string(input.data(), static_cast<std::size_t>(length)), &output))
        message = ScoreBoxCutMessage(input.data() + length, false);
    return message.c_str();
}

// The share text of the sound and the input's length bytes of score into the output: 1, or 0
// with the message there for a score that cannot be shared.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneShareWrite(int32_t length)
{
    if (length < 0 || static_cast<std::size_t>(length) >= input.size())
        length = 0;
    const std::string score(input.data(), static_cast<std::size_t>(length));
    if (!CheckScoreToShare(score, &output))
        return 0;
    output = WriteShareText(pageSound, score);
    return 1;
}

// The input's length bytes, the deflated share text, as a fragment into the output: "dorvane="
// and base64url.
EMSCRIPTEN_KEEPALIVE void DorvaneShareEncode(int32_t length)
{
    output = shareFragmentPrefix + EncodeBase64Url(std::string(input.data(), static_cast<std::size_t>(length)));
}

// The input's length bytes as a fragment (without its "#"): 1 with the deflated bytes in the
// output, 0 with the message there.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneShareDecode(int32_t length)
{
    std::string bytes;
    if (!ReadShareFragment(input.data(), static_cast<std::size_t>(length), &bytes, &output))
        return 0;
    output = bytes;
    return 1;
}

// The input's length bytes as inflated share text: 1 with the sound set and the score in the
// output, 0 with the message there and the sound as it was.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneShareRead(int32_t length)
{
    std::string score;
    if (!ReadShareText(input.data(), static_cast<std::size_t>(length), &pageSound, &score, &output))
        return 0;
    output = score;
    return 1;
}

// The longest share text, in bytes.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneShareTextLimit()
{
    return static_cast<int32_t>(ShareTextLimit);
}

// The largest sound file read.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneSoundFileLimit()
{
    return static_cast<int32_t>(SoundFileLimit);
}

// Switches a key of the FM (row 1) or AM (row 2) keyboard on or off, as a sound sets it.
EMSCRIPTEN_KEEPALIVE void DorvaneSetModulatorKey(int32_t row, int32_t note, int32_t on)
{
    if (row > Play && row < RowCount && note >= LowestKey && note <= HighestKey)
        synth.noteFlags[row][note] = on != 0 ? 1 : 0;
}

}  // extern "C"
