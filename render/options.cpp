/*
 * Turns the command line into Options and prints the usage text, both from the table
 * renderOptions, so that an option is accepted and described by the same entry; the trackbars'
 * options come from namedTrackbars instead. ParseOptions walks the arguments once, looks each name
 * up and hands its value to SetTrackbarOption or SetOption, then checks which options go together.
 * In these functions -1 means go on, and 0 or more is an exit status whose message has been
 * printed. The paths are only recorded here, not opened.
 */
#include "render/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "platform/platform.h"
#include "render/program.h"
#include "version.h"

namespace {

// What an option does is chosen by its kind, not by its name. Options that differ just in the
// keyboard row they set share a kind: wave, fm-wave and am-wave are all WaveformOption.
enum OptionKind {
    OutputOption,
    MidiLogOption,
    WaveformOption,
    TrackbarOptions,  // the named trackbars, from their own table
    KeysOption,
    SoundOption,
    SaveSoundOption,
    SeedOption,
    TailOption,
    MarkersOption,
    FormatOption,
    RateOption,
    QualityOption,
    PlayOption,
    ToScoreOption,
    DrumsOption,
    IsaOption,
    HelpOption,
    VersionOption,
};

// One option: its name after "--", what it sets, and its entry in the usage text. The entry is
// synopsis, then help; an option with a range shows it between help and helpAfter. A line break
// in the help starts a line under the help column.
struct RenderOption {
    // Null in the entry that stands for the trackbars, which marks their place in the usage text.
    // Each search of the table has to skip it before comparing names.
    const char* name;
    OptionKind kind;
    int row;  // the keyboard row of a waveform or a key list
    const char* synopsis;
    const char* help;
    // When set, RangeText must have a case for the option's kind, or the usage text shows nothing
    // between help and helpAfter.
    bool showsRange;
    const char* helpAfter;
};

// In the order of the usage text.
const RenderOption renderOptions[] = {
    {"output", OutputOption, 0, "-o, --output PATH",
     "the file (default: a new file named after the current time, as the\nrecord box names it); its extension "
     "picks the format: .wav, .flac,\n.ogg (Vorbis), .opus (Ogg Opus) or .mp3; a path without one is WAV;\n"
     "- is standard output, WAV at 192000 Hz, its header written at once with\nthe score's length: a stream cut "
     "short (interrupted, a pipe closed) is\nshorter than its header says; not with --tail or --markers",
     false, ""},
    {"format", FormatOption, 0, "--format NAME", "", true, ", whatever the extension"},
    {"rate", RateOption, 0, "--rate R", "", true,
     " Hz (the format's default,\nmarked * below), resampled from 192000 Hz at very high quality, undithered"},
    {"quality", QualityOption, 0, "--quality Q",
     "ogg, opus and mp3: 0 (smallest) to 10 (best), default in the table\nbelow; variable bitrate for ogg and "
     "opus, for mp3 a constant one in kbit/s:\n",
     true, ""},
    {"play", PlayOption, 0, "--play",
     "also play the score through the default audio output, in real time;\nwithout -o nothing is written. The "
     "output is opened at --rate or the\nnearest rate it takes; Ctrl-C stops after what was sent has played",
     false, ""},
    {"midi-log", MidiLogOption, 0, "--midi-log FILE",
     "also play the timed MIDI messages of FILE, as a MIDI keyboard plays the\nwindow: one a line, the step and "
     "three bytes in hexadecimal (\"12 90 45 7F\"),\nor the step and a frame in it, 0 to 3999 (\"12+2000 80 45 "
     "00\");\nsteps 0 to 28799 (600 s), 16 MiB at most; the render lasts "
     "to the\nlater of the score's end and the log's last step, and SCORE may then\nbe left out",
     false, ""},
    {"wave", WaveformOption, Play, "--wave NAME", "voice waveform: ", true, "\n(default sine)"},
    {"fm-wave", WaveformOption, FrequencyModulation, "--fm-wave NAME", "FM modulator waveform (default sine)",
     false, ""},
    {"am-wave", WaveformOption, AmplitudeModulation, "--am-wave NAME", "AM modulator waveform (default sine)",
     false, ""},
    {nullptr, TrackbarOptions, 0, nullptr, nullptr, false, nullptr},
    {"fm-keys", KeysOption, FrequencyModulation, "--fm-keys LIST", "comma-separated note numbers ", true,
     " switched on in the FM keyboard"},
    {"am-keys", KeysOption, AmplitudeModulation, "--am-keys LIST", "the same for the AM keyboard", false, ""},
    {"sound", SoundOption, 0, "--sound FILE",
     "a sound file applied first: its waveforms, trackbars and keys, as the\nwindow's \"Open sound\" sets them; "
     "the options above override its\nfields wherever they stand, --fm-keys and --am-keys replace its lists",
     false, ""},
    {"save-sound", SaveSoundOption, 0, "--save-sound FILE",
     "write the sound that the other options give to FILE; with no SCORE,\nonly that file is written", false, ""},
    {"seed", SeedOption, 0, "--seed N", "seed of the random source, ", true,
     " (default: the current time in\nseconds)"},
    {"tail", TailOption, 0, "--tail",
     "also write the buffer of the last step and the following ones, until\nevery voice is idle (at most ", true,
     " s more)"},
    {"markers", MarkersOption, 0, "--markers",
     "print each marker as playback performs its step, one line \"STEP #M\",\nto standard output", false, ""},
    {"to-score", ToScoreOption, 0, "--to-score",
     "print a MIDI file as score text instead of rendering it; rendered with\nthe same options, the text gives "
     "the same WAV file, except a text over\n32767 characters: printed all the same, with a warning, it is refused\n"
     "as SCORE and cut short by the score box",
     false, ""},
    {"drums", DrumsOption, 0, "--drums", "also play a MIDI file's percussion channel 10 (skipped otherwise)", false,
     ""},
    {"isa", IsaOption, 0, "--isa NAME",
     "diagnostic: render with the synthesizer's build for this instruction set,\nbaseline or avx2, instead of the one chosen for this processor", false,
     ""},
    {"help", HelpOption, 0, "-h, --help", "show this text", false, ""},
    {"version", VersionOption, 0, "--version", "show the version", false, ""},
};

// The largest value of a uint32_t, so the cast of a parsed seed in SetOption loses nothing.
constexpr long long SeedMaximum = 4294967295LL;

// The usage text is split where generated parts go in: PrintUsage puts the option entries after
// this piece and the format table between the next two.
const char usageHead[] =
    "Usage: dorvane-render [OPTIONS] SCORE\n"
    "  or:  dorvane-render [OPTIONS] --midi-log FILE [SCORE]\n"
    "  or:  dorvane-render --to-score [--drums] MIDI-FILE\n"
    "  or:  dorvane-render [OPTIONS] --save-sound FILE\n"
    "Plays a score on a freshly started synthesizer and writes it to a WAV file, 16-bit stereo at\n"
    "192000 Hz, exactly as the record box captures it: one buffer of 1/48 s per performed step,\n"
    "except the last. A Standard MIDI File is played the same way, through the same timeline, or\n"
    "printed as score text. The Linux build also writes FLAC, Ogg Vorbis, Ogg Opus and MP3, at\n"
    "lower rates, and plays the score through the audio output.\n"
    "\n"
    "  SCORE                a file holding the score text, or - for standard input; a Standard\n"
    "                       MIDI File (format 0 or 1), known by its \"MThd\" header whatever its\n"
    "                       name, is read as one\n";

const char usageOptionsEnd[] =
    "\n"
    "P is the position of the control panel's trackbar of that name; N is the octave shift itself.\n"
    "\n";

// The limits in this text, such as 28800 steps and 32767 characters, are written out by hand and
// do not follow the constants in the code.
const char usageTail[] =
    "The Windows and browser builds write WAV at 192000 Hz only and do not play; --format, --rate,\n"
    "--quality, --play and the other extensions need the Linux build.\n"
    "\n"
    "MIDI files: every note goes onto the score's 16 tracks of 28800 steps (600 s) at the step of its\n"
    "time, rounded to 1/48 s, for at least 2 steps, as MIDI note - 12 (69 is o4a, 440 Hz), on the\n"
    "lowest free track. Left out and counted: the percussion channel without --drums, notes 12 and\n"
    "below, notes starting after 600 s, and notes that find all 16 tracks busy. With a time\n"
    "signature each bar gets a marker #1, #2, ... After every render or conversion standard error\n"
    "gets one line: \"FILE: N notes on K tracks; D dropped (more than 16 at once); S drum notes\n"
    "skipped; R out of range; C cut at 600 s\". A score text longer than the 32767 characters the\n"
    "score box holds is printed all the same, with a warning.\n"
    "\n"
    "Exit status: 0 written; 1 invalid score (reported as FILE:LINE:COLUMN: error: MESSAGE) or\n"
    "malformed MIDI file (reported as FILE: byte OFFSET: MESSAGE), a MIDI file or log larger than\n"
    "16 MiB, nothing written; 2 usage error, a refused sound file (at most 1 MiB) among them; 3 a\n"
    "file or standard output that cannot be read or written; 4 out of memory; 128 + N stopped by\n"
    "signal N (SIGINT, SIGTERM, SIGHUP) at a buffer boundary, the file finished with what was\n"
    "rendered until then, in every format. A full disk leaves a FLAC, Ogg, Opus or MP3 file that\n"
    "decodes up to the failure (a WAV file is removed). --play without an audio output is status 3.\n"
    "\n"
    "Killed without warning (SIGKILL, a crash, power lost), a WAV file still opens with all but at\n"
    "most its last second: its header is brought up to date every second of sound. FLAC and Ogg\n"
    "Vorbis and Opus files are readable up to the last page or frame the encoder wrote; an MP3 file\n"
    "up to its last whole frame.\n"
    "\n";

// In the shell's own words. A command prompt (cmd.exe) keeps quotes and escapes ">" with "^"; the
// redirection comes first, so that no space, and no digit before it, is taken into the file.
const char promptExamples[] =
    "Example, in a command prompt:\n"
    "  >scale.txt echo t100o4l8cdefgab^>c4\n"
    "  dorvane-render.exe --wave square --duty 25 --seed 1 --tail -o scale.wav scale.txt\n"
    "  dorvane-render.exe --seed 1 -o song.wav song.mid\n"
    "  dorvane-render.exe --to-score song.mid > song.txt\n"
    "  dorvane-render.exe --wave square --duty 25 --fm-keys 57,64 --save-sound bright.json\n"
    "  dorvane-render.exe --sound bright.json --release 60 --seed 1 -o scale.wav scale.txt\n";
const char shellExamples[] =
    "Example:\n"
    "  echo 't100o4l8cdefgab>c4' > scale.txt\n"
    "  dorvane-render --wave square --duty 25 --seed 1 --tail -o scale.wav scale.txt\n"
    "  dorvane-render --seed 1 -o song.wav song.mid\n"
    "  dorvane-render --to-score song.mid > song.txt\n"
    "  dorvane-render --wave square --duty 25 --fm-keys 57,64 --save-sound bright.json\n"
    "  dorvane-render --sound bright.json --release 60 --seed 1 -o scale.wav scale.txt\n";

// The usage text's columns: the synopsis from column 2, its help from column 23.
constexpr int HelpColumn = 23;

// Matches the whole name, so a shortened "--out" is not found. The short forms -o and -h reach
// this as "output" and "help", put in by ParseOptions.
const RenderOption* FindOption(const char* name)
{
    for (const RenderOption& option : renderOptions) {
        if (option.name != nullptr && std::strcmp(name, option.name) == 0)
            return &option;
    }
    return nullptr;
}

// The number of one-character edits (a character put in, left out or changed, or two neighbours
// swapped) that turn a into b; at most 32 characters of each are compared.
int EditDistance(const char* a, const char* b)
{
    // Keeps the table at 33 by 33 entries whatever is typed. An argument with a single dash comes
    // here at its full length, so the limit is needed.
    constexpr std::size_t Most = 32;
    const std::size_t m = std::strlen(a) < Most ? std::strlen(a) : Most;
    const std::size_t n = std::strlen(b) < Most ? std::strlen(b) : Most;
    int d[Most + 1][Most + 1];
    // The edges of the table: turning i characters into none takes i removals, and none into j
    // characters takes j insertions.
    for (std::size_t i = 0; i <= m; ++i)
        d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= n; ++j)
        d[0][j] = static_cast<int>(j);
    // d[i][j] becomes the number of edits from the first i characters of a to the first j of b. It
    // is built from shorter beginnings, so the rows and columns have to be filled in rising order.
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            const int changed = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            int best = d[i - 1][j] + 1 < d[i][j - 1] + 1 ? d[i - 1][j] + 1 : d[i][j - 1] + 1;
            best = changed < best ? changed : best;
            // Two neighbours swapped count as one edit: "waev" to "wave" gives d[2][2] + 1 = 1,
            // where two changed characters would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && d[i - 2][j - 2] + 1 < best)
                best = d[i - 2][j - 2] + 1;
            d[i][j] = best;
        }
    }
    return d[m][n];
}

// The option name nearest to a mistyped one, or null when none is near: within one edit, or one
// for every three characters of a longer name; the first of the table on a tie.
const char* NearestOptionName(const char* name)
{
    const std::size_t length = std::strlen(name);
    // One more than the distance allowed, since the comparison below is strict. "wav" has 3
    // characters and allows 1 edit, so this starts at 2; a name of 8 characters allows 2, so it
    // starts at 3.
    int nearestDistance = (length / 3 > 1 ? static_cast<int>(length / 3) : 1) + 1;
    const char* nearest = nullptr;
    auto consider = [&](const char* candidate) {
        const int distance = EditDistance(name, candidate);
        // Strictly less, so a later name at the same distance does not replace an earlier one. The
        // trackbars are tried last, and an option therefore wins a tie with a trackbar.
        if (distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    };
    for (const RenderOption& option : renderOptions) {
        if (option.name != nullptr)
            consider(option.name);
    }
    for (const NamedTrackbar& named : namedTrackbars)
        consider(named.name);
    return nearest;
}

// "unknown option '--wav'; did you mean '--wave'?", name being the option as given, less its dashes.
int UnknownOption(const char* arg, const char* name)
{
    const char* nearest = NearestOptionName(name);
    if (nearest == nullptr)
        return UsageError("unknown option '%s'", arg);
    return UsageError("unknown option '%s'; did you mean '--%s'?", arg, nearest);
}

// "sine, square, sawtooth, triangle, sample-and-hold, noise".
void WaveformList(char* text, std::size_t capacity)
{
    // snprintf returns the length it wanted to write, even when it had to cut the text. used can
    // thus pass capacity, and the loop must test it before capacity - used is computed, which
    // would otherwise wrap round to a huge size.
    std::size_t used = 0;
    text[0] = '\0';
    for (int i = 0; i < WaveformCount && used < capacity; ++i)
        used += std::snprintf(text + used, capacity - used, "%s%s", i > 0 ? ", " : "", soundWaveformNames[i]);
}

// "44100, 48000, 88200, 96000 or 192000".
void RateList(char* text, std::size_t capacity)
{
    std::size_t used = 0;
    text[0] = '\0';
    // The separator goes before each rate but the first: a comma in the middle, " or " before the
    // last, where i + 1 equals outputRateCount.
    for (int i = 0; i < outputRateCount && used < capacity; ++i)
        used += std::snprintf(text + used, capacity - used, "%s%u", i == 0 ? "" : i + 1 < outputRateCount ? ", " : " or ",
                              static_cast<unsigned>(outputRates[i]));
}

// "32, 48, ..., 224 (the default), 256 or 320".
void Mp3List(char* text, std::size_t capacity)
{
    // The result is used without a test, so the table of output formats must keep an entry named
    // "mp3" in every build that prints the usage text.
    const OutputFormat& mp3 = *FindOutputFormat("mp3");
    std::size_t used = 0;
    text[0] = '\0';
    for (int q = 0; q <= HighestQuality && used < capacity; ++q)
        used += std::snprintf(text + used, capacity - used, "%s%d%s", q == 0 ? "" : q < HighestQuality ? ", " : " or ",
                              Mp3Kilobits(q), q == mp3.defaultQuality ? " (the default)" : "");
}

// The values an option takes, as its usage entry shows them.
void RangeText(const RenderOption& option, char* text, std::size_t capacity)
{
    switch (option.kind) {
    case FormatOption: std::snprintf(text, capacity, "%s", OutputFormatList()); break;
    case RateOption: RateList(text, capacity); break;
    // The bitrates, not 0 to 10, are listed here: the option's help already gives that range and
    // ends by announcing the MP3 rates.
    case QualityOption: Mp3List(text, capacity); break;
    case WaveformOption: WaveformList(text, capacity); break;
    case KeysOption: std::snprintf(text, capacity, "%d..%d", LowestKey, HighestKey); break;
    case SeedOption: std::snprintf(text, capacity, "0..%lld", SeedMaximum); break;
    case TailOption: std::snprintf(text, capacity, "%d", TailSeconds); break;
    default: text[0] = '\0'; break;
    }
}

// Help text, each line break followed by the indent of the help column.
void PrintHelpText(const char* text)
{
    // The text goes out character by character and not as a format string. The indent follows the
    // line break at once, so a help text ending in a break leaves the range that comes next in the
    // help column.
    for (const char* p = text; *p != '\0'; ++p) {
        std::putchar(*p);
        if (*p == '\n')
            std::printf("%*s", HelpColumn, "");
    }
}

// "--attack P           0..100, default 10", two to a line.
void PrintTrackbarOptions()
{
    // Even entries open a line and odd ones close it. The left half takes 2 + 21 + 26 = 49
    // columns, so the right synopsis starts in column 49 and its range in column 66, as long as
    // the texts fit their widths.
    for (int k = 0; k < TrackbarCount; ++k) {
        const NamedTrackbar& named = namedTrackbars[k];
        char synopsis[32];
        char range[48];
        // A trackbar with an offset takes a value that differs from its position, shown as N; the
        // others take the position itself, shown as P.
        std::snprintf(synopsis, sizeof synopsis, "--%s %c", named.name, named.positionOffset != 0 ? 'N' : 'P');
        std::snprintf(range, sizeof range, "%d..%d, default %d", static_cast<int>(NamedTrackbarMinimum(named)),
                      static_cast<int>(NamedTrackbarMaximum(named)), static_cast<int>(NamedTrackbarDefault(named)));
        if (k % 2 == 0)
            std::printf("  %-21s%-26s", synopsis, range);
        else
            std::printf("%-17s%s\n", synopsis, range);
    }
    // With an odd number of trackbars the last one stands alone on the left, and its line is still
    // open.
    if (TrackbarCount % 2 != 0)
        std::putchar('\n');
}

// "  flac   44100 48000 88200 96000 192000*  FLAC (16-bit, lossless)", the default rate marked,
// and the lossy formats' default quality.
void PrintFormatTable()
{
    std::puts("Formats, the rates they are written at (Hz, * the default) and their default --quality:");
    for (int f = 0; f < outputFormatCount; ++f) {
        const OutputFormat& format = outputFormats[f];
        char rates[64];
        std::size_t used = 0;
        rates[0] = '\0';
        for (int r = 0; r < outputRateCount; ++r) {
            // RateForFormat wants room for its reason when it refuses a rate. Here a refusal,
            // returned as 0, just leaves the rate out of the row, and the reason is dropped.
            char why[160];
            if (RateForFormat(format, outputRates[r], why, sizeof why) == 0)
                continue;
            // The blank depends on used and not on r, because the first rates may have been
            // skipped and the row must not begin with one.
            used += std::snprintf(rates + used, sizeof rates - used, "%s%u%s", used > 0 ? " " : "",
                                  static_cast<unsigned>(outputRates[r]),
                                  outputRates[r] == format.defaultRate ? "*" : "");
        }
        // Opus and MP3 are tested by codec before the general lossy case, because their quality
        // can also be shown as a bitrate. A lossless format keeps the empty text.
        char quality[48] = "";
        if (format.codec == CodecOpus)
            std::snprintf(quality, sizeof quality, ", quality %d (%d kbit/s)", format.defaultQuality,
                          OpusKilobits(format.defaultQuality));
        else if (format.codec == CodecMp3)
            std::snprintf(quality, sizeof quality, ", quality %d (%d kbit/s)", format.defaultQuality,
                          Mp3Kilobits(format.defaultQuality));
        else if (format.lossy)
            std::snprintf(quality, sizeof quality, ", quality %d", format.defaultQuality);
        std::printf("  %-7s%-38s%s%s\n", format.name, rates, format.title, quality);
    }
}

void PrintUsage()
{
    std::fputs(usageHead, stdout);
    for (const RenderOption& option : renderOptions) {
        // This entry's synopsis and help are null, so it has to be dealt with before they are
        // printed.
        if (option.kind == TrackbarOptions) {
            PrintTrackbarOptions();
            continue;
        }
        // Two leading blanks and a field of 21 put the help in column 23. A longer synopsis would
        // not be cut but would push its help to the right.
        std::printf("  %-*s", HelpColumn - 2, option.synopsis);
        PrintHelpText(option.help);
        if (option.showsRange) {
            char range[96];
            RangeText(option, range, sizeof range);
            std::fputs(range, stdout);
            PrintHelpText(option.helpAfter);
        }
        std::putchar('\n');
    }
    std::fputs(usageOptionsEnd, stdout);
    PrintFormatTable();
    std::fputs(usageTail, stdout);
    std::fputs(commandPrompt ? promptExamples : shellExamples, stdout);
}

// A whole decimal number within [minimum, maximum]; no spaces, an optional sign.
bool ParseNumber(const char* text, long long minimum, long long maximum, long long* value)
{
    // Stores the number only when all of the text is valid; on false, value is left as it was.
    // "+7" gives 7, while an empty text, a sign alone and "7 " are refused.
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '\0')
        return false;
    long long magnitude = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        magnitude = magnitude * 10 + (*p - '0');
        // Stops long digit strings well before a long long could overflow. The cap lies above the
        // largest maximum passed in, SeedMaximum, so it refuses nothing that the range check would
        // accept.
        if (magnitude > 10000000000LL)
            return false;
    }
    const long long result = negative ? -magnitude : magnitude;
    if (result < minimum || result > maximum)
        return false;
    *value = result;
    return true;
}

// "9,21,33": note numbers of the drawn keyboards, each switched on.
bool ParseKeys(const char* text, bool* keys)
{
    // Switches notes on and clears none, so a second list for the same keyboard adds to the first.
    // The notes before a bad item stay set on false; the caller then ends with a usage error.
    const char* p = text;
    for (;;) {
        char item[16];
        std::size_t n = 0;
        while (*p != '\0' && *p != ',') {
            // Leaves room for the closing zero, so an item may have up to 15 characters. Leading
            // zeros count towards them.
            if (n + 1 >= sizeof item)
                return false;
            item[n++] = *p++;
        }
        item[n] = '\0';
        long long note = 0;
        // An empty item fails here, which refuses "9,,21" and an empty list. The range check also
        // guards the index below: keys needs an entry for each note up to HighestKey.
        if (!ParseNumber(item, LowestKey, HighestKey, &note))
            return false;
        keys[note] = true;
        if (*p == '\0')
            return true;
        // After a closing comma the loop comes round once more with an empty item, which is
        // refused.
        ++p;  // the comma; a list may not end with one
    }
}

// Note numbers and commas only: what a key list's second half looks like when a space split it.
bool LooksLikeKeys(const char* text)
{
    // Without this an empty argument would pass the loop below and count as a key list.
    if (*text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if ((*p < '0' || *p > '9') && *p != ',')
            return false;
    }
    return true;
}

// A trackbar's value: its position, or for an octave the shift itself.
int SetTrackbarOption(int32_t trackbar, const char* value, Options* options)
{
    const NamedTrackbar& named = namedTrackbars[trackbar];
    const int minimum = NamedTrackbarMinimum(named);
    const int maximum = NamedTrackbarMaximum(named);
    long long n = 0;
    if (!ParseNumber(value, minimum, maximum, &n))
        return UsageError("--%s takes a whole number from %d to %d, not '%s'", named.name, minimum, maximum, value);
    // The range was checked in the user's units; the offset turns the value into a position. With
    // an offset of 4, for instance, a shift of -1 would be stored as 3.
    options->sound.position[trackbar] = static_cast<int32_t>(n + named.positionOffset);
    // Records that the value came from the command line, which the position alone cannot tell when
    // it equals the default.
    options->given.position[trackbar] = true;
    return -1;
}

// A path option's value: -1, else the exit status for an empty one.
int TakePath(const char* value, const char* what, const char** path)
{
    // An empty value can come from "--output=" or from an empty argument. The pointer kept below
    // is into the argument itself, not a copy.
    if (value[0] == '\0')
        return UsageError("empty %s path", what);
    *path = value;
    return -1;
}

// An option that takes a value, given it: -1, else the exit status.
int SetOption(const RenderOption& option, const char* value, Options* options)
{
    // Called for options that take a value; the flags, help and version are dealt with in
    // ParseOptions before it gets here.
    switch (option.kind) {
    case OutputOption:
        return TakePath(value, "output", &options->outputPath);
    case MidiLogOption:
        return TakePath(value, "MIDI log", &options->midiLogPath);
    case WaveformOption: {
        const int32_t waveform = FindWaveform(value);
        // Tested before the cast, since a negative result would become a huge unsigned waveform
        // number.
        if (waveform < 0) {
            char names[96];
            WaveformList(names, sizeof names);
            return UsageError("unknown waveform '%s' (%s)", value, names);
        }
        options->sound.waveform[option.row] = static_cast<uint32_t>(waveform);
        options->given.waveform[option.row] = true;
        return -1;
    }
    case FormatOption:
        // The name is recorded as typed and not compared with the known formats here.
        options->formatName = value;
        return -1;
    case RateOption: {
        long long rate = 0;
        // The wide range just lets ParseNumber read the text; IsOutputRate decides which rates
        // exist, and is asked only when the text was a number.
        if (!ParseNumber(value, 1, 1000000, &rate) || !IsOutputRate(rate)) {
            char rates[64];
            RateList(rates, sizeof rates);
            return UsageError("bad rate '%s' (%s)", value, rates);
        }
        options->rate = static_cast<uint32_t>(rate);
        return -1;
    }
    case QualityOption: {
        long long quality = 0;
        if (!ParseNumber(value, 0, HighestQuality, &quality))
            return UsageError("bad quality '%s' (a whole number from 0 to %d)", value, HighestQuality);
        options->quality = static_cast<int>(quality);
        return -1;
    }
    case KeysOption:
        // The notes go straight into the sound's row for this keyboard, so there is no separate
        // list to copy afterwards.
        if (!ParseKeys(value, options->sound.keys[option.row]))
            return UsageError("bad key list '%s' (comma-separated note numbers %d to %d)", value, LowestKey,
                              HighestKey);
        options->given.keys[option.row] = true;
        return -1;
    case SoundOption:
        // A second sound file is refused, unlike a second --output, --midi-log or --save-sound,
        // where the last one given counts.
        if (options->soundPath != nullptr)
            return UsageError("more than one sound file given: '%s'", value);
        return TakePath(value, "sound file", &options->soundPath);
    case SaveSoundOption:
        return TakePath(value, "sound file", &options->saveSoundPath);
    case IsaOption:
        // Chosen here, before anything is rendered.
        switch (ForceBuild(value)) {
        case BuildForced: return -1;
        case BuildUnknown: return UsageError("unknown instruction set '%s' (baseline, avx2)", value);
        // The name is known but the build cannot be used here, so the message differs from the one
        // for a mistyped name.
        case BuildNotOnThisProcessor:
            return UsageError("this processor or this build of the program lacks the instruction set '%s'", value);
        }
        return -1;
    // Of the kinds that reach this switch, just SeedOption has no case of its own. A new option
    // that takes a value needs a case above, or its value would be read as a seed.
    default: {
        long long seed = 0;
        if (!ParseNumber(value, 0, SeedMaximum, &seed))
            return UsageError("bad seed '%s' (0 to %lld)", value, SeedMaximum);
        // A flag of its own, because 0 is a valid seed and cannot stand for "not given".
        options->seedGiven = true;
        options->seed = static_cast<uint32_t>(seed);
        return -1;
    }
    }
}

}  // namespace

// Returns -1 for help and version too, with options->help or options->version set and perhaps no
// score, so the caller has to look at those two before going on.
int ParseOptions(int argc, char** argv, Options* options)
{
    bool endOfOptions = false;
    // A key list's last argument, and the option and its value: "--fm-keys 57 64" takes 64 for
    // the score, which shows only once the real score follows.
    int keysEnd = -1;
    const char* keysOption = nullptr;
    const char* keysValue = nullptr;
    bool scoreLooksLikeKeys = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is a score path, meaning standard input, and not an option. After "--" a name
        // that begins with a dash is taken as the score as well.
        if (endOfOptions || arg[0] != '-' || arg[1] == '\0') {
            // Tested before the general message below, which would blame the real score. With
            // "--fm-keys 57 64 song.txt", 64 was taken as the score and song.txt arrives second;
            // the message then suggests "57,64".
            if (options->scorePath != nullptr && scoreLooksLikeKeys)
                return UsageError("'%s' after --%s %s is taken for the score: a key list is one argument, with "
                                  "commas, as in --%s %s,%s",
                                  options->scorePath, keysOption, keysValue, keysOption, keysValue,
                                  options->scorePath);
            if (options->scorePath != nullptr)
                return UsageError("more than one score given: '%s'", arg);
            options->scorePath = arg;
            // Remembered but not refused yet, since a file may really be named "64". It becomes an
            // error only if another score follows.
            scoreLooksLikeKeys = i == keysEnd + 1 && LooksLikeKeys(arg);
            continue;
        }
        // Just the first "--" ends the options; a second one is caught by the test above and taken
        // as a score.
        if (std::strcmp(arg, "--") == 0) {
            endOfOptions = true;
            continue;
        }

        // The option's name, and its value if written as --name=value or -oPATH.
        char name[32];
        const char* value = nullptr;
        if (arg[1] == '-') {
            // The first equals sign divides name and value, so "--output=a=b.wav" names the file
            // "a=b.wav". For "--seed=7" the sign is at index 6 and the name's length is 6 - 2 = 4.
            const char* equals = std::strchr(arg, '=');
            const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - arg - 2)
                                                         : std::strlen(arg + 2);
            // Keeps the copy below within name, with one place left for the zero that memcpy does
            // not add.
            if (length >= sizeof name)
                return UsageError("unknown option '%s'", arg);
            std::memcpy(name, arg + 2, length);
            name[length] = '\0';
            if (equals != nullptr)
                value = equals + 1;
        } else if (arg[1] == 'o') {
            // The short form is turned into the long name, so both take the same path from here
            // on. All that follows -o in the same argument is the path.
            std::snprintf(name, sizeof name, "output");
            if (arg[2] != '\0')
                value = arg + 2;
        } else if (std::strcmp(arg, "-h") == 0) {
            std::snprintf(name, sizeof name, "help");
        } else {
            return UnknownOption(arg, arg + 1);
        }

        // The trackbars are looked up first, and the table only when none matches. From here on,
        // option is null exactly when the argument names a trackbar.
        const int32_t trackbar = FindNamedTrackbar(name);
        const RenderOption* option = trackbar >= 0 ? nullptr : FindOption(name);
        if (trackbar < 0 && option == nullptr)
            return UnknownOption(arg, name);
        // Ends the parsing at once: the arguments after it are not looked at, and the checks at
        // the end, such as the one for a missing score, are passed over. A mistake before it is
        // still reported.
        if (option != nullptr && (option->kind == HelpOption || option->kind == VersionOption)) {
            // Only as the whole argument: help or version, and nothing is rendered.
            if (value != nullptr)
                return UsageError("unknown option '%s'", arg);
            (option->kind == HelpOption ? options->help : options->version) = true;
            return -1;
        }
        // Points at the field a valueless option sets, or is null when the option or trackbar
        // takes a value. A new flag has to be added here, or it would swallow the next argument.
        bool* flag = option == nullptr                  ? nullptr
                     : option->kind == TailOption    ? &options->tail
                     : option->kind == MarkersOption ? &options->markers
                     : option->kind == ToScoreOption ? &options->toScore
                     : option->kind == DrumsOption   ? &options->drums
                     : option->kind == PlayOption    ? &options->play
                                                     : nullptr;
        if (flag != nullptr) {
            if (value != nullptr)
                return UsageError("option '%s' takes no value", arg);
            *flag = true;
            continue;
        }
        // Null means that no value was attached; an attached empty one, as in "--output=", goes on
        // to be refused by its own check.
        if (value == nullptr) {
            if (i + 1 >= argc)
                return UsageError("option '%s' needs a value", arg);
            // The next argument is taken whatever it begins with, so "-o -" and negative numbers
            // work. Moving i keeps the loop from reading it again as an argument of its own.
            value = argv[++i];
        }
        const int status = trackbar >= 0 ? SetTrackbarOption(trackbar, value, options)
                                         : SetOption(*option, value, options);
        if (status >= 0)
            return status;
        if (option != nullptr && option->kind == KeysOption) {
            // i is the index of the argument that holds the list, be it the option itself
            // ("--fm-keys=57") or the one after it, so the score test above can compare with i ==
            // keysEnd + 1.
            keysEnd = i;
            keysOption = option->name;
            keysValue = value;
        }
    }
    // A MIDI log or a sound to save is enough without a score. This and the checks below wait
    // until all arguments are read, because the options may come in any order.
    if (options->scorePath == nullptr && options->midiLogPath == nullptr && options->saveSoundPath == nullptr)
        return UsageError("%s", "no score given");
    if (options->toScore && options->outputPath != nullptr)
        return UsageError("%s", "--to-score prints the score on standard output and writes no WAV file: drop -o");
    if (options->toScore && options->midiLogPath != nullptr)
        return UsageError("%s", "--to-score converts a MIDI file and plays no MIDI log: drop --midi-log");
    return -1;
}

int ShowHelpOrVersion(const Options& options)
{
    // A text longer than the stream's buffer meets a full device before the flush: its errno first.
    errno = 0;
    if (options.help)
        PrintUsage();
    else
        std::printf("%s %s\n", programName, DORVANE_VERSION);
    const int earlier = errno;
    // This call alone decides whether the output failed; errno may be nonzero after printing that
    // went well, so earlier serves just to name the cause.
    if (!StandardOutputWritten()) {
        if (earlier != 0)
            errno = earlier;
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", programName, std::strerror(errno));
        return ExitFile;
    }
    return ExitWritten;
}
