/*
 * Sorts a dropped file into sound, MIDI or score, and turns the last two into text for the score
 * box. ReadScoreForBox and ConvertMidiForBox both load the file through ReadBytes with a limit one
 * byte above what is accepted, and both finish in ScoreBoxText, which sets the line ends and cuts
 * the length. On failure they set only the message and leave the text and the cut flag as they
 * were.
 */
#include "ui/dropped_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "score/midi_score.h"

namespace {

// Compares the last five characters, folding ASCII capitals by hand so that the locale plays no
// part: "A.JSON" matches. The length test keeps end from pointing before the start of a short
// name.
bool EndsWithJson(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length < 5)
        return false;
    const char* end = path + length - 5;
    const char json[] = ".json";
    for (int i = 0; i < 5; ++i) {
        char c = end[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != json[i])
            return false;
    }
    return true;
}

// At most limit bytes of the file at path; false with *message saying why it cannot be read.
bool ReadBytes(const char* path, std::size_t limit, std::string* bytes, std::string* message)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *message = std::string(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string read;
    char chunk[65536];
    // Cleared so that a value found after the loop comes from the reading; fread need not set
    // errno, and EIO then stands in.
    errno = 0;
    while (read.size() < limit) {
        const std::size_t wanted = limit - read.size() < sizeof chunk ? limit - read.size() : sizeof chunk;
        const std::size_t n = std::fread(chunk, 1, wanted, file);
        read.append(chunk, n);
        // A short count means the end of the file or an error; ferror tells them apart below.
        if (n < wanted)
            break;
    }
    const bool failed = std::ferror(file) != 0;
    // Taken before fclose, which may change errno.
    const int why = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (failed) {
        *message = std::string(path) + ": cannot read: " + std::strerror(why);
        return false;
    }
    *bytes = read;
    return true;
}

}  // namespace

bool ScoreBoxText(const std::string& bytes, std::string* text)
{
    std::string box;
    char previous = '\0';
    for (char c : bytes) {
        if (c == '\0')
            break;
        // A line feed without a carriage return before it costs two characters: "a\nb" becomes
        // four. Both are counted before either is added, so the limit cannot split an added pair.
        const std::size_t needed = c == '\n' && previous != '\r' ? 2 : 1;
        if (box.size() + needed > ScoreBoxLimit) {
            *text = box;
            return true;
        }
        if (needed == 2)
            box += '\r';
        box += c;
        previous = c;
    }
    *text = box;
    return false;
}

std::string ScoreBoxCutMessage(const std::string& name, bool midi)
{
    return name + ": the score box holds " + std::to_string(ScoreBoxLimit) + " characters; the rest of the " +
           (midi ? "converted score" : "file") + " was left out";
}

DroppedFileKind KindOfDroppedBytes(const char* name, const uint8_t* head, std::size_t size)
{
    if (EndsWithJson(name))
        return DroppedFileKind::Sound;
    return LooksLikeMidiFile(head, size) ? DroppedFileKind::MidiFile : DroppedFileKind::Score;
}

DroppedFileKind KindOfDroppedFile(const char* path)
{
    // If the file cannot be opened, read stays 0 and the name alone can still make it a sound
    // file.
    uint8_t header[DroppedFileHeadSize] = {};
    std::size_t read = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file != nullptr) {
        read = std::fread(header, 1, sizeof header, file);
        std::fclose(file);
    }
    return KindOfDroppedBytes(path, header, read);
}

bool ReadScoreForBox(const char* path, std::string* text, bool* cut, std::string* message)
{
    std::string bytes;
    // Every byte is at least one character of the box: one more than it holds is enough to tell.
    if (!ReadBytes(path, ScoreBoxLimit + 1, &bytes, message))
        return false;
    *cut = ScoreBoxText(bytes, text);
    return true;
}

bool ConvertMidiForBox(const char* path, std::string* text, bool* cut, std::string* message)
{
    std::string bytes;
    // One byte more than a MIDI file may hold is enough for the conversion to refuse it.
    if (!ReadBytes(path, MidiFileLimit + 1, &bytes, message))
        return false;
    MidiConversion conversion;
    if (!ConvertMidiFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false, &conversion)) {
        *message = conversion.refusal;
        return false;
    }
    *cut = ScoreBoxText(conversion.text, text);
    return true;
}
