// Sound files: what a valid file stands for, the written form and its round trip, and every
// refusal with its message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/synth_state.h"
#include "sound/sound.h"
#include "sound/sound_file.h"
#include "ui/trackbars.h"

namespace {

// Takes the value as a sound file writes it and adds the control's offset to get the slider
// position that Sound holds. It returns nothing because ASSERT_GE needs a void function; on an
// unknown name it leaves before the negative index is used, though the calling test goes on.
void SetControl(Sound& sound, const char* name, int32_t value)
{
    const int32_t k = FindNamedTrackbar(name);
    ASSERT_GE(k, 0) << name;
    sound.position[k] = value + namedTrackbars[k].positionOffset;
}

// Compares field by field rather than as raw memory, so that a failure names the row, control or
// key, and goes on after a difference to list the others. It does not look at name and
// description; a test that cares about them must compare them itself.
void ExpectSameSound(const Sound& a, const Sound& b, const std::string& context)
{
    for (int row = 0; row < RowCount; ++row)
        EXPECT_EQ(a.waveform[row], b.waveform[row]) << context << " row " << row;
    for (int k = 0; k < TrackbarCount; ++k)
        EXPECT_EQ(a.position[k], b.position[k]) << context << " " << namedTrackbars[k].name;
    // Only the rows from FrequencyModulation to AmplitudeModulation are compared here, which
    // relies on the order of those constants.
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = 0; n < NoteCount; ++n)
            EXPECT_EQ(a.keys[row][n], b.keys[row][n]) << context << " row " << row << " key " << n;
    }
}

// ExampleSound must stand for the same sound as this text. The text spells out every control,
// while ExampleSound sets only duty, so the other values here have to equal the defaults; a
// changed default needs a change here too.
const char exampleText[] = R"({"dorvane-sound": 1,
 "wave": "square", "fm-wave": "sine", "am-wave": "noise",
 "controls": {"overdrive": 500, "duty": 25, "apex": 50, "level": 100, "octave": 0,
              "fm-depth": 0, "fm-octave": 0, "am-depth": 0, "am-octave": 0,
              "attack-level": 100, "attack": 10, "decay": 10, "sustain": 40, "release": 20},
 "fm-keys": [57, 64], "am-keys": []}
)";

// Serves both as an expected result and as the earlier content of a sound that a read must replace
// completely or, when refused, leave alone. Keys 57 and 64 make a reset to the defaults visible,
// since the default sound has no keys set.
Sound ExampleSound()
{
    Sound sound = DefaultSound();
    sound.waveform[Play] = Square;
    sound.waveform[AmplitudeModulation] = Noise;
    SetControl(sound, "duty", 25);
    sound.keys[FrequencyModulation][57] = true;
    sound.keys[FrequencyModulation][64] = true;
    return sound;
}

TEST(SoundFile, ValidFilesStandForTheirSounds)
{
    // The expected sound is a function, so each case can build its own from the defaults; lambdas
    // without captures convert to this pointer type.
    struct Case {
        const char* text;
        Sound (*expected)();
    };
    // A member left out takes its default, so the version alone is a whole file. A UTF-8 byte
    // order mark is skipped, and the version may come after other members, as in the octave case.
    const Case cases[] = {
        {R"({"dorvane-sound": 1})", [] { return DefaultSound(); }},
        {exampleText, ExampleSound},
        {"\xEF\xBB\xBF{\"dorvane-sound\":1,\"fm-keys\":[],\"am-keys\":[]}\n", [] { return DefaultSound(); }},
        {R"({"controls": {"octave": -7, "fm-octave": 3, "am-octave": 14}, "dorvane-sound": 1})",
         [] {
             // Octaves are signed in the file. SetControl applies the same offset the reader has
             // to apply, so -7 is compared as a position, not as a raw number.
             Sound s = DefaultSound();
             SetControl(s, "octave", -7);
             SetControl(s, "fm-octave", 3);
             SetControl(s, "am-octave", 14);
             return s;
         }},
        {R"({"dorvane-sound": 1, "controls": {"overdrive": 1000, "duty": 1, "apex": 99, "level": 0,
             "fm-depth": 2400, "am-depth": 100, "attack-level": 0, "attack": 100, "decay": 0,
             "sustain": 100, "release": 0}})",
         [] {
             Sound s = DefaultSound();
             // Several of these are the ends of their ranges, such as duty 1 and apex 99, or
             // fm-depth 2400; an end must be accepted where the next value beyond it is refused.
             const std::pair<const char*, int32_t> values[] = {
                 {"overdrive", 1000}, {"duty", 1},   {"apex", 99},     {"level", 0},
                 {"fm-depth", 2400},  {"am-depth", 100}, {"attack-level", 0}, {"attack", 100},
                 {"decay", 0},        {"sustain", 100},  {"release", 0}};
             for (const auto& v : values)
                 SetControl(s, v.first, v.second);
             return s;
         }},
        {R"({"dorvane-sound": 1, "wave": "sample-and-hold", "fm-wave": "triangle", "am-wave": "sawtooth",
             "fm-keys": [96, 9], "am-keys": [33]})",
         [] {
             // The file lists 96 before 9: keys form a set, so their order does not matter. 9 and
             // 96 are also the lowest and highest keys a file may name.
             Sound s = DefaultSound();
             s.waveform[Play] = SampleAndHold;
             s.waveform[FrequencyModulation] = Triangle;
             s.waveform[AmplitudeModulation] = Sawtooth;
             s.keys[FrequencyModulation][9] = true;
             s.keys[FrequencyModulation][96] = true;
             s.keys[AmplitudeModulation][33] = true;
             return s;
         }},
    };
    for (const Case& c : cases) {
        Sound sound = ExampleSound();  // every field is set by the reader, none kept from before
        // No expected sound has this key, so a reader that added keys to the old ones instead of
        // replacing them would fail in every case.
        sound.keys[AmplitudeModulation][40] = true;
        std::string message;
        ASSERT_TRUE(ReadSoundText(c.text, std::strlen(c.text), "s.json", &sound, &message)) << c.text << "\n"
                                                                                               << message;
        ExpectSameSound(sound, c.expected(), c.text);
    }
}

// Pins the exact bytes: the order of members, every control even at its default, one key to a
// line, an empty list as [] and the closing newline. The version is 1 because the example has no
// name or description.
TEST(SoundFile, WrittenInAFixedOrderWithTwoSpacesAndAFinalNewline)
{
    const char expected[] = R"({
  "dorvane-sound": 1,
  "wave": "square",
  "fm-wave": "sine",
  "am-wave": "noise",
  "controls": {
    "overdrive": 500,
    "duty": 25,
    "apex": 50,
    "level": 100,
    "octave": 0,
    "fm-depth": 0,
    "fm-octave": 0,
    "am-depth": 0,
    "am-octave": 0,
    "attack-level": 100,
    "attack": 10,
    "decay": 10,
    "sustain": 40,
    "release": 20
  },
  "fm-keys": [
    57,
    64
  ],
  "am-keys": []
}
)";
    EXPECT_EQ(WriteSoundText(ExampleSound()), expected);
}

// Both comparisons are needed. If the writer dropped a field, the second text would still equal
// the first, and only comparing the sounds would show the loss; comparing the bytes in turn covers
// what ExpectSameSound leaves out.
TEST(SoundFile, WriteReadWriteGivesTheSameBytes)
{
    Sound edges = DefaultSound();
    // The trackbar limits are already slider positions, so they go in without the offset that
    // SetControl adds.
    for (int k = 0; k < TrackbarCount; ++k)
        edges.position[k] = FindTrackbar(namedTrackbars[k].id)->minimum;
    edges.waveform[Play] = Noise;
    // Steps of 7 give a list with gaps; from 9 that is 9, 16, 23 and so on up to 93.
    for (int n = LowestKey; n <= HighestKey; n += 7)
        edges.keys[AmplitudeModulation][n] = true;
    Sound highest = DefaultSound();
    for (int k = 0; k < TrackbarCount; ++k)
        highest.position[k] = FindTrackbar(namedTrackbars[k].id)->maximum;
    // Every key in both rows is the longest list a sound can hold, 88 keys a row for the range 9
    // to 96.
    for (int n = LowestKey; n <= HighestKey; ++n)
        highest.keys[FrequencyModulation][n] = highest.keys[AmplitudeModulation][n] = true;

    for (const Sound& sound : {DefaultSound(), ExampleSound(), edges, highest}) {
        const std::string first = WriteSoundText(sound);
        Sound read = DefaultSound();
        std::string message;
        ASSERT_TRUE(ReadSoundText(first.data(), first.size(), "s.json", &read, &message)) << message;
        ExpectSameSound(read, sound, first);
        EXPECT_EQ(WriteSoundText(read), first);
    }
}

// Each case holds the complete message, so a change of wording, of a range, or of the list of
// known names has to be made here as well.
TEST(SoundFile, RefusedFilesSayWhatToFix)
{
    // The text is a std::string rather than a C string because some cases contain zero bytes,
    // which need an explicit length, and others are built 500 KB long.
    struct Case {
        std::string text;
        std::string message;
    };
    // An opening left unfinished: each case adds its members and the closing brace. It is 21 bytes
    // long, so adding only "}" leaves a trailing comma and puts the error at column 22.
    const std::string v = R"({"dorvane-sound": 1, )";
    const Case cases[] = {
        // versions
        {"{}", "s.json: not a Dorvane sound file: it has no \"dorvane-sound\" version"},
        {R"({"wave": "square"})", "s.json: not a Dorvane sound file: it has no \"dorvane-sound\" version"},
        {R"({"dorvane-sound": 0})", "s.json: dorvane-sound: 0 is not a format version, a whole number from 1"},
        {R"({"dorvane-sound": -3})", "s.json: dorvane-sound: -3 is not a format version, a whole number from 1"},
        {R"({"dorvane-sound": 1.0})", "s.json: dorvane-sound: 1.0 is not a format version, a whole number from 1"},
        {R"({"dorvane-sound": "1"})", "s.json: dorvane-sound: \"1\" is not a format version, a whole number from 1"},
        {R"({"dorvane-sound": 3, "reverb": 3})",
         "s.json: dorvane-sound: 3: made by a newer version of Dorvane; this one reads versions up to 2"},
        // whole numbers, ranges and types
        {v + R"("controls": {"duty": 25.5}})", "s.json: controls.duty: 25.5 is not a whole number from 1 to 99"},
        {v + R"("controls": {"duty": 25.0}})", "s.json: controls.duty: 25.0 is not a whole number from 1 to 99"},
        {v + R"("controls": {"duty": 100}})", "s.json: controls.duty: 100 is not a whole number from 1 to 99"},
        {v + R"("controls": {"duty": 0}})", "s.json: controls.duty: 0 is not a whole number from 1 to 99"},
        {v + R"("controls": {"duty": "25"}})", "s.json: controls.duty: \"25\" is not a whole number from 1 to 99"},
        {v + R"("controls": {"duty": null}})", "s.json: controls.duty: null is not a whole number from 1 to 99"},
        {v + R"("controls": {"octave": 8}})", "s.json: controls.octave: 8 is not a whole number from -7 to 7"},
        {v + R"("controls": {"am-octave": -15}})",
         "s.json: controls.am-octave: -15 is not a whole number from -14 to 14"},
        {v + R"("controls": {"fm-depth": 99999999999999999999}})",
         "s.json: controls.fm-depth: 1e+20 is not a whole number from 0 to 2400"},
        {v + R"("controls": {"fm-depth": 18446744073709551615}})",
         "s.json: controls.fm-depth: 18446744073709551615 is not a whole number from 0 to 2400"},
        {v + R"("controls": 5})", "s.json: controls: 5 is not an object of controls by name"},
        // unknown keys
        {v + R"("wav": "sine"})",
         "s.json: wav: unknown key (known: dorvane-sound, wave, fm-wave, am-wave, name, description, controls, fm-keys, am-keys)"},
        {v + R"("controls": {"dutty": 25}})",
         "s.json: controls.dutty: unknown control (known: overdrive, duty, apex, level, octave, fm-depth, "
         "fm-octave, am-depth, am-octave, attack-level, attack, decay, sustain, release)"},
        {v + "\"controls\": {\"duty\\u0000\": 25}}",
         "s.json: controls.\"duty\\u0000\": unknown control (known: overdrive, duty, apex, level, octave, "
         "fm-depth, fm-octave, am-depth, am-octave, attack-level, attack, decay, sustain, release)"},
        // names of 500 KB shown as values are: cut at 40 bytes
        {v + "\"" + std::string(500000, 'b') + "\": 1}",
         "s.json: " + std::string(40, 'b') + "...: unknown key (known: dorvane-sound, wave, fm-wave, am-wave, "
                                             "name, description, controls, fm-keys, am-keys)"},
        {v + "\"controls\": {\"" + std::string(500000, 'd') + "\": 1}}",
         "s.json: controls." + std::string(40, 'd') + "...: unknown control (known: overdrive, duty, apex, level, "
                                                      "octave, fm-depth, fm-octave, am-depth, am-octave, "
                                                      "attack-level, attack, decay, sustain, release)"},
        {v + "\"a b" + std::string(500000, 'c') + "\": 1}",
         "s.json: \"a b" + std::string(36, 'c') + "...: unknown key (known: dorvane-sound, wave, fm-wave, "
                                                   "am-wave, name, description, controls, fm-keys, am-keys)"},
        {v + "\"" + std::string(500000, 'w') + "\": 1, \"" + std::string(500000, 'w') + "\": 2}",
         "s.json: " + std::string(40, 'w') + "...: given twice in one object"},
        // member names given twice
        {v + R"("wave": "sine", "wave": "square"})", "s.json: wave: given twice in one object"},
        {v + R"("controls": {"duty": 25, "duty": 30}})", "s.json: controls.duty: given twice in one object"},
        {R"({"dorvane-sound": 1, "dorvane-sound": 1})", "s.json: dorvane-sound: given twice in one object"},
        // waveforms
        {v + R"("wave": "squar"})",
         "s.json: wave: \"squar\" is not a waveform (sine, square, sawtooth, triangle, sample-and-hold, noise)"},
        {v + R"("am-wave": 1})",
         "s.json: am-wave: 1 is not a waveform (sine, square, sawtooth, triangle, sample-and-hold, noise)"},
        // keys
        {v + R"("fm-keys": [57, 8]})", "s.json: fm-keys[1]: 8 is not a key, a whole number from 9 to 96"},
        {v + R"("am-keys": [97]})", "s.json: am-keys[0]: 97 is not a key, a whole number from 9 to 96"},
        {v + R"("am-keys": [57.0]})", "s.json: am-keys[0]: 57.0 is not a key, a whole number from 9 to 96"},
        {v + R"("fm-keys": [57, 64, 57]})", "s.json: fm-keys[2]: key 57 is given twice"},
        {v + R"("fm-keys": 57})", "s.json: fm-keys: 57 is not a list of keys (whole numbers from 9 to 96)"},
        // the JSON itself and its shape
        {v + "}", "s.json: not a sound file: not JSON (line 1, column 22)"},
        {"", "s.json: not a sound file: empty"},
        {" \r\n\t", "s.json: not a sound file: empty"},
        {R"({"dorvane-sound": 1} x)", "s.json: not a sound file: not JSON (line 1, column 22)"},
        {std::string("{\"dorvane-sound\": 1, \"wave\": \"\xFF\"}"), "s.json: not a sound file: not JSON (line 1, column 31)"},
        {std::string("{\"dorvane-sound\": 1}\0", 21), "s.json: not a sound file: not JSON (line 1, column 21: a zero byte)"},
        // the line and column as an editor shows them, whatever the library counts
        {"{\n  \"dorvane-sound\": 1,\n  \"wave\": squar\n}", "s.json: not a sound file: not JSON (line 3, column 11)"},
        {"t100o4l8cdefgab>c4", "s.json: not a sound file: not JSON (line 1, column 2)"},
        {"{\"dorvane-sound\": 1,", "s.json: not a sound file: not JSON (line 1, column 21)"},
        // files of other kinds, named
        {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "s.json: not a sound file: a WAV audio file"},
        {std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14), "s.json: not a sound file: a Standard MIDI File"},
        {std::string("\xFF\xFE{\0}\0", 6), "s.json: not a sound file: a text in UTF-16 (little-endian); save it as UTF-8"},
        {"[1]", "s.json: not a Dorvane sound file: the top level is a list, not an object"},
        {"5", "s.json: not a Dorvane sound file: the top level is 5, not an object"},
        {v + R"("controls": {"duty": [25]}})",
         "s.json: controls.duty: nested deeper than a sound file goes (whole numbers and names only)"},
        {v + R"("fm-keys": [57, [64]]})",
         "s.json: fm-keys[1]: nested deeper than a sound file goes (whole numbers and names only)"},
        {v + R"("controls": {"a": {"b": {"c": {}}}}})",
         "s.json: controls.a: nested deeper than a sound file goes (whole numbers and names only)"},
    };
    for (const Case& c : cases) {
        // Starting from the example makes partial work visible: in [57, 64, 57] or a duty of 25
        // and then 30, valid values come before the refusal, and none of them may reach the sound.
        Sound sound = ExampleSound();
        std::string message;
        EXPECT_FALSE(ReadSoundText(c.text.data(), c.text.size(), "s.json", &sound, &message)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        ExpectSameSound(sound, ExampleSound(), c.text);  // a refused file changes nothing
    }
}

// A sound's name and description come with version 2; a sound without them is written as version
// 1, byte for byte as before, so that a program reading version 1 only still opens it.
TEST(SoundFile, NamesAndDescriptionsComeWithVersionTwo)
{
    Sound named = ExampleSound();
    SetSoundName(&named, "Glass Bell \xE9\x90\x98");
    SetSoundDescription(&named, "FM at a fifth: \"struck\" glass");
    const std::string text = WriteSoundText(named);
    // rfind with position 0 finds the text only at the very start, so this checks the beginning of
    // the file: version 2, then name and description ahead of the waveforms.
    EXPECT_EQ(text.rfind("{\n  \"dorvane-sound\": 2,\n  \"name\": \"Glass Bell \xE9\x90\x98\",\n"
                         "  \"description\": \"FM at a fifth: \\\"struck\\\" glass\",\n  \"wave\": \"square\",",
                         0),
              0u)
        << text;
    Sound read = DefaultSound();
    std::string message;
    ASSERT_TRUE(ReadSoundText(text.data(), text.size(), "s.json", &read, &message)) << message;
    ExpectSameSound(read, named, text);
    EXPECT_STREQ(read.name, named.name);
    EXPECT_STREQ(read.description, named.description);
    EXPECT_EQ(WriteSoundText(read), text);
    // Here "wave" follows the version directly, so an absent name is left out and not written as
    // an empty text.
    EXPECT_EQ(WriteSoundText(ExampleSound()).rfind("{\n  \"dorvane-sound\": 1,\n  \"wave\"", 0), 0u);

    // A name alone, and the limits to the byte: a longer text is cut on a whole character.
    const std::string longest(SoundNameLimit, 'n');
    const std::string nameOnly = R"({"dorvane-sound": 2, "name": ")" + longest + R"("})";
    // Reads into the sound that still holds the description from above. It must come back empty,
    // as a file without a description clears the old one.
    ASSERT_TRUE(ReadSoundText(nameOnly.data(), nameOnly.size(), "s.json", &read, &message)) << message;
    EXPECT_EQ(read.name, longest);
    EXPECT_STREQ(read.description, "");
    Sound cut = DefaultSound();
    // 47 letters and a three-byte character make 50 bytes against a limit of 48. One byte of the
    // character would still fit, but the cut goes back to 47 so that no broken UTF-8 is left.
    SetSoundName(&cut, (std::string(SoundNameLimit - 1, 'a') + "\xE9\x90\x98").c_str());
    EXPECT_EQ(std::string(cut.name), std::string(SoundNameLimit - 1, 'a'));

    struct Case {
        std::string text;
        std::string message;
    };
    const Case refused[] = {
        {R"({"dorvane-sound": 1, "name": "Bell"})", "s.json: name: comes with format version 2; this file says 1"},
        {R"({"dorvane-sound": 2, "name": 5})", "s.json: name: 5 is not a text"},
        {R"({"dorvane-sound": 2, "description": ["a"]})", "s.json: description: [\"a\"] is not a text"},
        {R"({"dorvane-sound": 2, "name": "a\nb"})", "s.json: name: \"a\\nb\" holds a control character"},
        {R"({"dorvane-sound": 2, "name": "a\u0000b"})", "s.json: name: \"a\\u0000b\" holds a control character"},
        {R"({"dorvane-sound": 2, "name": ")" + longest + R"(n"})",
         "s.json: name: \"" + std::string(39, 'n') + "... is longer than 48 bytes"},
        {R"({"dorvane-sound": 2, "description": ")" + std::string(SoundDescriptionLimit + 1, 'd') + R"("})",
         "s.json: description: \"" + std::string(39, 'd') + "... is longer than 160 bytes"},
        {R"({"dorvane-sound": 2, "name": "a", "name": "b"})", "s.json: name: given twice in one object"},
    };
    for (const Case& c : refused) {
        Sound sound = ExampleSound();
        EXPECT_FALSE(ReadSoundText(c.text.data(), c.text.size(), "s.json", &sound, &message)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        // This matters most for the name given twice, where "a" is valid by itself and must still
        // not be kept.
        EXPECT_STREQ(sound.name, "");
    }
}

// A parser that calls itself for each level could run out of stack here. The text is about 600 KB,
// under the size limit, so the refusal comes from the depth, and the message names the first level
// too deep even though no brace is ever closed.
TEST(SoundFile, DeepNestingIsRefusedWithoutRecursion)
{
    std::string text = R"({"dorvane-sound": 1, "controls": )";
    for (int i = 0; i < 100000; ++i)
        text += "{\"a\": ";
    Sound sound = DefaultSound();
    std::string message;
    EXPECT_FALSE(ReadSoundText(text.data(), text.size(), "s.json", &sound, &message));
    EXPECT_EQ(message, "s.json: controls.a: nested deeper than a sound file goes (whole numbers and names only)");
}

// Trailing spaces are valid JSON, so padding changes the size and nothing else: exactly 1048576
// bytes are read, and one more space brings the refusal.
TEST(SoundFile, AtMostOneMebibyte)
{
    std::string text = R"({"dorvane-sound": 1})";
    text.resize(SoundFileLimit, ' ');
    Sound sound = DefaultSound();
    std::string message;
    EXPECT_TRUE(ReadSoundText(text.data(), text.size(), "s.json", &sound, &message)) << message;
    text += ' ';
    EXPECT_FALSE(ReadSoundText(text.data(), text.size(), "s.json", &sound, &message));
    EXPECT_EQ(message, "s.json: larger than 1 MiB (1048576 bytes), the most a sound file may hold");
}

// Goes through the three results of ReadSoundFile with one path, so the steps depend on their
// order: a good file, then a bad one written over it, then none at all.
TEST(SoundFile, FilesOnDisk)
{
    const std::string path = ::testing::TempDir() + "sound_file_test.json";
    std::string message;
    ASSERT_TRUE(WriteSoundFile(path.c_str(), ExampleSound(), &message)) << message;
    Sound sound = DefaultSound();
    ASSERT_EQ(ReadSoundFile(path.c_str(), &sound, &message), SoundFileResult::Read) << message;
    ExpectSameSound(sound, ExampleSound(), path);

    // Written directly because WriteSoundFile takes a Sound and not arbitrary text. The file has
    // to be closed before the read, or the text could still sit in the stream's buffer.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(R"({"dorvane-sound": 1, "controls": {"duty": 150}})", file);
    std::fclose(file);
    EXPECT_EQ(ReadSoundFile(path.c_str(), &sound, &message), SoundFileResult::Refused);
    EXPECT_EQ(message, path + ": controls.duty: 150 is not a whole number from 1 to 99");
    // The removal also sets up the next check, which needs the path to name no file.
    std::remove(path.c_str());

    EXPECT_EQ(ReadSoundFile(path.c_str(), &sound, &message), SoundFileResult::Unreadable);
    // Only the beginning is compared here and for the failed write below; what follows the last
    // colon is left open.
    EXPECT_EQ(message.rfind(path + ": cannot open: ", 0), 0u) << message;
    // The writer does not create a missing directory; it returns false and names the path in the
    // message.
    const std::string directory = ::testing::TempDir() + "no-such-directory/s.json";
    EXPECT_FALSE(WriteSoundFile(directory.c_str(), DefaultSound(), &message));
    EXPECT_EQ(message.rfind(directory + ": cannot write: ", 0), 0u) << message;
}

}  // namespace
