#include "sound/sound_file.h"

// The JSON library reports its failures through return values here: nothing of it throws.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "app/message_text.h"
#include "ui/file_kind.h"

const char soundFileVersionKey[] = "dorvane-sound";

namespace {

using Json = nlohmann::json;

// The deepest a sound file goes: the top object, then "controls" or a list of keys.
constexpr std::size_t MaxDepth = 2;

// A member name or a value as a message shows it: JSON text in ASCII, cut short when long.
std::string Shown(const Json& value)
{
    return ShortenedText(value.dump(-1, ' ', true, Json::error_handler_t::replace));
}

// One piece of a field's path: a plain name as it stands, any other quoted as JSON; either cut
// short when long.
std::string PathPiece(const std::string& key)
{
    bool plain = !key.empty();
    for (char c : key)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_');
    return plain ? ShortenedText(key) : Shown(Json(key));
}

// "not a sound file: not JSON (line 2, column 7)": where the byte at index stands, as an editor
// counts lines and columns, and what it is, if told.
std::string NotJson(const char* text, std::size_t index, const char* what = "")
{
    long line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "not a sound file: not JSON (line " + std::to_string(line) + ", column " +
           std::to_string(index - lineStart + 1) + what + ")";
}

// The document built by the library's own builder, with what that builder leaves out checked on
// the way: a member name given twice in one object, and nesting deeper than the format goes. Each
// level keeps the names seen so far, or the index of the next element of a list.
class SoundDocumentReader {
public:
    explicit SoundDocumentReader(Json& root) : builder(root, false) {}

    std::string refusal;  // what this reader refused, with the field's path
    bool parsed = true;   // false once the library found the text not to be JSON
    std::size_t parseErrorAt = 0;  // then the bytes it read, the one it stopped at included

    bool null() { return Element() && builder.null(); }
    bool boolean(bool value) { return Element() && builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return Element() && builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Element() && builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return Element() && builder.number_float(value, text);
    }
    bool string(Json::string_t& value) { return Element() && builder.string(value); }
    bool binary(Json::binary_t& value) { return Element() && builder.binary(value); }

    bool start_object(std::size_t size) { return Open(true) && builder.start_object(size); }
    bool end_object()
    {
        levels.pop_back();
        return builder.end_object();
    }
    bool start_array(std::size_t size) { return Open(false) && builder.start_array(size); }
    bool end_array()
    {
        levels.pop_back();
        return builder.end_array();
    }

    bool key(Json::string_t& name)
    {
        Level& level = levels.back();
        level.key = name;
        if (!level.names.insert(name).second) {
            refusal = Path() + ": given twice in one object";
            return false;
        }
        return builder.key(name);
    }

    // The library's own text is for programmers; only where it stopped is kept.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        parsed = false;
        parseErrorAt = position;
        return false;
    }

private:
    struct Level {
        bool object;
        std::set<std::string> names;
        std::string key;
        long index = -1;
    };

    nlohmann::detail::json_sax_dom_parser<Json> builder;
    std::vector<Level> levels;

    // The field being read, as "controls.duty" or "fm-keys[2]".
    std::string Path() const
    {
        std::string path;
        for (const Level& level : levels) {
            if (level.object) {
                if (!path.empty())
                    path += '.';
                path += PathPiece(level.key);
            } else {
                path += "[" + std::to_string(level.index) + "]";
            }
        }
        return path;
    }

    // A value begins: the next element of a list counts on.
    bool Element()
    {
        if (!levels.empty() && !levels.back().object)
            ++levels.back().index;
        return true;
    }

    bool Open(bool object)
    {
        Element();
        if (levels.empty() && !object) {
            refusal = "not a Dorvane sound file: the top level is a list, not an object";
            return false;
        }
        if (levels.size() >= MaxDepth) {
            refusal = Path() + ": nested deeper than a sound file goes (whole numbers and names only)";
            return false;
        }
        levels.push_back(Level{object, {}, {}});
        return true;
    }
};

// A whole number of any size the library holds, saturated to 64 bits; false for anything else,
// 25.0 included.
bool WholeNumber(const Json& value, int64_t* number)
{
    if (value.is_number_unsigned()) {
        const uint64_t magnitude = value.get<uint64_t>();
        *number = magnitude > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
        return true;
    }
    if (value.is_number_integer()) {
        *number = value.get<int64_t>();
        return true;
    }
    return false;
}

std::string WaveformChoices()
{
    std::string list;
    for (const char* name : soundWaveformNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

std::string ControlNames()
{
    std::string list;
    for (const NamedTrackbar& named : namedTrackbars)
        list += (list.empty() ? "" : ", ") + std::string(named.name);
    return list;
}

std::string TopLevelNames()
{
    std::string list = soundFileVersionKey;
    for (const char* name : waveformListNames)
        list += ", " + std::string(name);
    list += ", name, description, controls";
    for (const char* name : keyListNames) {
        if (name != nullptr)
            list += ", " + std::string(name);
    }
    return list;
}

int32_t WaveformRow(const std::string& key)
{
    for (int32_t row = 0; row < RowCount; ++row) {
        if (key == waveformListNames[row])
            return row;
    }
    return -1;
}

int32_t KeyListRow(const std::string& key)
{
    for (int32_t row = 0; row < RowCount; ++row) {
        if (keyListNames[row] != nullptr && key == keyListNames[row])
            return row;
    }
    return -1;
}

std::string WholeNumberRefusal(const std::string& path, const Json& value, int64_t minimum, int64_t maximum)
{
    return path + ": " + Shown(value) + " is not a whole number from " + std::to_string(minimum) + " to " +
           std::to_string(maximum);
}

// The version: empty when this program reads it, else why not; *version set when it does.
std::string CheckVersion(const Json& root, int64_t* versionRead)
{
    const auto found = root.find(soundFileVersionKey);
    if (found == root.end())
        return std::string("not a Dorvane sound file: it has no \"") + soundFileVersionKey + "\" version";
    int64_t version = 0;
    if (!WholeNumber(*found, &version) || version < 1)
        return std::string(soundFileVersionKey) + ": " + Shown(*found) +
               " is not a format version, a whole number from 1";
    if (version > SoundFileVersion)
        return std::string(soundFileVersionKey) + ": " + Shown(*found) +
               ": made by a newer version of Dorvane; this one reads versions up to " +
               std::to_string(SoundFileVersion);
    *versionRead = version;
    return {};
}

// A name or a description: a string of at most limit bytes of UTF-8 (the JSON reader has checked
// the encoding) without control characters; empty when it is one, else why not.
std::string ReadText(const std::string& key, const Json& value, int64_t version, std::size_t limit, char* into)
{
    if (version < SoundFileNamesVersion)
        return key + ": comes with format version " + std::to_string(SoundFileNamesVersion) + "; this file says " +
               std::to_string(version);
    if (!value.is_string())
        return key + ": " + Shown(value) + " is not a text";
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > limit)
        return key + ": " + Shown(value) + " is longer than " + std::to_string(limit) + " bytes";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return key + ": " + Shown(value) + " holds a control character";
    }
    std::memcpy(into, text.data(), text.size());
    into[text.size()] = '\0';
    return {};
}

std::string ReadControls(const Json& controls, Sound* sound)
{
    if (!controls.is_object())
        return "controls: " + Shown(controls) + " is not an object of controls by name";
    for (auto member = controls.begin(); member != controls.end(); ++member) {
        const std::string path = "controls." + PathPiece(member.key());
        const int32_t k = FindNamedTrackbar(member.key().c_str());
        if (k < 0 || member.key().find('\0') != std::string::npos)
            return path + ": unknown control (known: " + ControlNames() + ")";
        const NamedTrackbar& named = namedTrackbars[k];
        const int32_t minimum = NamedTrackbarMinimum(named);
        const int32_t maximum = NamedTrackbarMaximum(named);
        int64_t value = 0;
        if (!WholeNumber(member.value(), &value) || value < minimum || value > maximum)
            return WholeNumberRefusal(path, member.value(), minimum, maximum);
        sound->position[k] = static_cast<int32_t>(value) + named.positionOffset;
    }
    return {};
}

std::string ReadKeys(const std::string& name, const Json& list, bool* keys)
{
    const std::string range = " from " + std::to_string(LowestKey) + " to " + std::to_string(HighestKey);
    if (!list.is_array())
        return name + ": " + Shown(list) + " is not a list of keys (whole numbers" + range + ")";
    for (int n = 0; n < NoteCount; ++n)
        keys[n] = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = name + "[" + std::to_string(i) + "]";
        int64_t key = 0;
        if (!WholeNumber(list[i], &key) || key < LowestKey || key > HighestKey)
            return path + ": " + Shown(list[i]) + " is not a key, a whole number" + range;
        if (keys[key])
            return path + ": key " + std::to_string(key) + " is given twice";
        keys[key] = true;
    }
    return {};
}

// The sound of a parsed document: empty when it is one, else why not.
std::string ReadDocument(const Json& root, Sound* sound)
{
    if (!root.is_object())
        return "not a Dorvane sound file: the top level is " + Shown(root) + ", not an object";
    int64_t version = 0;
    std::string refusal = CheckVersion(root, &version);
    if (!refusal.empty())
        return refusal;
    for (auto member = root.begin(); member != root.end() && refusal.empty(); ++member) {
        const std::string& key = member.key();
        const Json& value = member.value();
        if (key == soundFileVersionKey)
            continue;
        const int32_t waveRow = WaveformRow(key);
        const int32_t keyRow = KeyListRow(key);
        if (waveRow >= 0) {
            const int32_t waveform = value.is_string() ? FindWaveform(value.get_ref<const std::string&>().c_str()) : -1;
            if (waveform < 0 || value.get_ref<const std::string&>().find('\0') != std::string::npos)
                refusal = key + ": " + Shown(value) + " is not a waveform (" + WaveformChoices() + ")";
            else
                sound->waveform[waveRow] = static_cast<uint32_t>(waveform);
        } else if (keyRow >= 0) {
            refusal = ReadKeys(key, value, sound->keys[keyRow]);
        } else if (key == "name") {
            refusal = ReadText(key, value, version, SoundNameLimit, sound->name);
        } else if (key == "description") {
            refusal = ReadText(key, value, version, SoundDescriptionLimit, sound->description);
        } else if (key == "controls") {
            refusal = ReadControls(value, sound);
        } else {
            refusal = PathPiece(key) + ": unknown key (known: " + TopLevelNames() + ")";
        }
    }
    return refusal;
}

// A name or a description as held, up to its terminator or its limit.
std::string HeldText(const char* text, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

}  // namespace

bool ReadSoundText(const char* text, std::size_t length, const char* name, Sound* sound, std::string* message)
{
    const std::string prefix = std::string(name) + ": ";
    if (length > SoundFileLimit) {
        *message = TooLargeRefusal(name, SoundFileLimit, "a sound file");
        return false;
    }
    // A file of another kind is named; a text with a zero byte is JSON up to it at the most.
    const FileKind kind = KindOfFileStart(reinterpret_cast<const uint8_t*>(text), length);
    if (kind != FileKind::Text && kind != FileKind::SoundFile && kind != FileKind::Binary) {
        *message = prefix + FileKindRefusal(kind, "a sound file");
        return false;
    }
    std::size_t blank = 0;
    while (blank < length && std::strchr(" \t\r\n", text[blank]) != nullptr && text[blank] != '\0')
        ++blank;
    if (blank == length) {
        *message = prefix + "not a sound file: empty";
        return false;
    }
    // The JSON reader takes a zero byte for the end of the text.
    if (const void* zero = std::memchr(text, '\0', length)) {
        *message = prefix + NotJson(text, static_cast<std::size_t>(static_cast<const char*>(zero) - text), ": a zero byte");
        return false;
    }
    Json root;
    SoundDocumentReader reader(root);
    const bool parsed = Json::sax_parse(text, text + length, &reader, nlohmann::detail::input_format_t::json, true);
    if (!parsed) {
        const std::size_t at = reader.parseErrorAt > 0 ? reader.parseErrorAt - 1 : 0;
        *message = prefix + (!reader.parsed ? NotJson(text, at < length ? at : length) : reader.refusal);
        return false;
    }
    Sound read = DefaultSound();
    const std::string refusal = ReadDocument(root, &read);
    if (!refusal.empty()) {
        *message = prefix + refusal;
        return false;
    }
    *sound = read;
    return true;
}

std::string WriteSoundText(const Sound& sound)
{
    nlohmann::ordered_json document;
    const bool named = sound.name[0] != '\0' || sound.description[0] != '\0';
    document[soundFileVersionKey] = named ? SoundFileNamesVersion : 1;
    if (named) {
        // Held zero-terminated within the limits; a name set by hand holds valid UTF-8.
        document["name"] = HeldText(sound.name, SoundNameLimit);
        document["description"] = HeldText(sound.description, SoundDescriptionLimit);
    }
    for (int row = 0; row < RowCount; ++row)
        document[waveformListNames[row]] = soundWaveformNames[sound.waveform[row] % WaveformCount];
    nlohmann::ordered_json controls = nlohmann::ordered_json::object();
    for (int k = 0; k < TrackbarCount; ++k)
        controls[namedTrackbars[k].name] = sound.position[k] - namedTrackbars[k].positionOffset;
    document["controls"] = controls;
    for (int row = 0; row < RowCount; ++row) {
        if (keyListNames[row] == nullptr)
            continue;
        nlohmann::ordered_json keys = nlohmann::ordered_json::array();
        for (int n = LowestKey; n <= HighestKey; ++n) {
            if (sound.keys[row][n])
                keys.push_back(n);
        }
        document[keyListNames[row]] = keys;
    }
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

SoundFileResult ReadSoundFile(const char* path, Sound* sound, std::string* message)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *message = std::string(path) + ": cannot open: " + std::strerror(errno);
        return SoundFileResult::Unreadable;
    }
    // One byte more than the limit, to notice a longer file.
    std::vector<char> text(SoundFileLimit + 1);
    errno = 0;
    const std::size_t length = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int why = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (failed) {
        *message = std::string(path) + ": cannot read: " + std::strerror(why);
        return SoundFileResult::Unreadable;
    }
    return ReadSoundText(text.data(), length, path, sound, message) ? SoundFileResult::Read
                                                                     : SoundFileResult::Refused;
}

bool WriteSoundFile(const char* path, const Sound& sound, std::string* message)
{
    const std::string text = WriteSoundText(sound);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *message = std::string(path) + ": cannot write: " + std::strerror(errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        const int why = !written && writeError != 0 ? writeError : errno != 0 ? errno : EIO;
        *message = std::string(path) + ": cannot write: " + std::strerror(why);
        return false;
    }
    return true;
}
