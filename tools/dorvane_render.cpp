// dorvane-render: plays a score on a freshly started synthesizer, buffer by buffer as the sound
// stream does, and writes what the record box would capture to a WAV file.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>

#include <sys/stat.h>
#include <fcntl.h>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "app/trackbars.h"
#include "audio/buffer_cycle.h"
#include "record/wave_io.h"
#include "score/parser.h"
#include "score/sequencer.h"
#include "synth/random.h"
#include "version.h"

namespace {

const char usageText[] =
    "Usage: dorvane-render [OPTIONS] SCORE\n"
    "Plays a score on a freshly started synthesizer and writes it to a WAV file, 16-bit stereo at\n"
    "192000 Hz, exactly as the record box captures it: one buffer of 1/48 s per performed step,\n"
    "except the last.\n"
    "\n"
    "  SCORE                a file holding the score text, or - for standard input\n"
    "  -o, --output PATH    the WAV file (default: a new file named after the current time, as the\n"
    "                       record box names it)\n"
    "  --wave NAME          voice waveform: sine, square, sawtooth, triangle, sample-and-hold, noise\n"
    "                       (default sine)\n"
    "  --fm-wave NAME       FM modulator waveform (default sine)\n"
    "  --am-wave NAME       AM modulator waveform (default sine)\n"
    "  --overdrive P        0..1000, default 500      --duty P         1..99, default 50\n"
    "  --apex P             1..99, default 50         --level P        0..100, default 100\n"
    "  --octave N           -7..7, default 0          --fm-depth P     0..2400, default 0\n"
    "  --fm-octave N        -7..7, default 0          --am-depth P     0..100, default 0\n"
    "  --am-octave N        -14..14, default 0        --attack-level P 0..100, default 100\n"
    "  --attack P           0..100, default 10        --decay P        0..100, default 10\n"
    "  --sustain P          0..100, default 40        --release P      0..100, default 20\n"
    "  --fm-keys LIST       comma-separated note numbers 9..96 switched on in the FM keyboard\n"
    "  --am-keys LIST       the same for the AM keyboard\n"
    "  --seed N             seed of the random source, 0..4294967295 (default: the current time in\n"
    "                       seconds)\n"
    "  --tail               also write the buffer of the last step and the following ones, until\n"
    "                       every voice is idle (at most 10 s more)\n"
    "  --markers            print each marker as playback performs its step, one line \"STEP #M\",\n"
    "                       to standard output\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n"
    "\n"
    "P is the position of the control panel's trackbar of that name; N is the octave shift itself.\n"
    "\n"
    "Exit status: 0 written; 1 invalid score (reported as FILE:LINE:COLUMN: error: MESSAGE);\n"
    "2 usage error; 3 a file or standard output that cannot be read or written; 128 + N stopped\n"
    "by signal N (SIGINT, SIGTERM, SIGHUP) at a buffer boundary, the WAV file finished with what\n"
    "was rendered until then.\n"
    "\n"
    "Example:\n"
    "  echo 't100o4l8cdefgab>c4' > scale.txt\n"
    "  dorvane-render --wave square --duty 25 --seed 1 --tail -o scale.wav scale.txt\n";

const char programName[] = "dorvane-render";

constexpr int ExitWritten = 0;
constexpr int ExitInvalidScore = 1;
constexpr int ExitUsage = 2;
constexpr int ExitFile = 3;

// The most buffers --tail adds: 10 s.
constexpr int TailBuffers = 10 * BuffersPerSecond;

// The signal that asked the render to stop, 0 while none has. Checked between buffers.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void CatchStop(int number)
{
    stopSignal = number;
}

const char* SignalName(int number)
{
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifndef _WIN32
    case SIGHUP: return "SIGHUP";
#endif
    default: return "a signal";
    }
}

// An option that sets a trackbar: its position, or an octave shift that maps onto one. Its
// range is the trackbar's own, shifted by the offset.
struct TrackbarOption {
    const char* name;
    int32_t id;
    int32_t positionOffset;  // position = value + offset
};

const TrackbarOption trackbarOptions[] = {
    {"overdrive", OverdriveId, 0},       {"duty", SquareDutyId, 0},           {"apex", TriangleApexId, 0},
    {"level", VoiceLevelId, 0},          {"octave", VoiceOctaveId, OctaveCentre},
    {"fm-depth", FmDepthId, 0},          {"fm-octave", FmOctaveId, OctaveCentre},
    {"am-depth", AmDepthId, 0},          {"am-octave", AmOctaveId, AmOctaveCentre},
    {"attack-level", AttackLevelId, 0},  {"attack", AttackTimeId, 0},         {"decay", DecayTimeId, 0},
    {"sustain", SustainLevelId, 0},      {"release", ReleaseTimeId, 0},
};
constexpr int TrackbarOptionCount = sizeof trackbarOptions / sizeof trackbarOptions[0];

const char* const waveformNames[] = {"sine", "square", "sawtooth", "triangle", "sample-and-hold", "noise"};

struct Options {
    const char* scorePath = nullptr;
    const char* outputPath = nullptr;
    uint32_t waveform[RowCount] = {Sine, Sine, Sine};
    bool trackbarGiven[TrackbarOptionCount] = {};
    int32_t trackbarPosition[TrackbarOptionCount] = {};
    bool keys[RowCount][NoteCount] = {};
    bool seedGiven = false;
    uint32_t seed = 0;
    bool tail = false;
    bool markers = false;
    bool help = false;
    bool version = false;
};

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
int UsageError(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", programName);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", programName);
    return ExitUsage;
}

// A whole decimal number within [minimum, maximum]; no spaces, an optional sign.
bool ParseNumber(const char* text, long long minimum, long long maximum, long long* value)
{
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
        if (magnitude > 10000000000LL)
            return false;
    }
    const long long result = negative ? -magnitude : magnitude;
    if (result < minimum || result > maximum)
        return false;
    *value = result;
    return true;
}

bool ParseWaveform(const char* text, uint32_t* waveform)
{
    for (uint32_t i = 0; i < sizeof waveformNames / sizeof waveformNames[0]; ++i) {
        if (std::strcmp(text, waveformNames[i]) == 0) {
            *waveform = i;
            return true;
        }
    }
    return false;
}

// "9,21,33": note numbers of the drawn keyboards, each switched on.
bool ParseKeys(const char* text, bool* keys)
{
    const char* p = text;
    for (;;) {
        char item[16];
        std::size_t n = 0;
        while (*p != '\0' && *p != ',') {
            if (n + 1 >= sizeof item)
                return false;
            item[n++] = *p++;
        }
        item[n] = '\0';
        long long note = 0;
        if (!ParseNumber(item, LowestKey, HighestKey, &note))
            return false;
        keys[note] = true;
        if (*p == '\0')
            return true;
        ++p;  // the comma; a list may not end with one
    }
}

// Fills options from the command line; returns -1 when it is usable, else the exit status.
int ParseOptions(int argc, char** argv, Options* options)
{
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (endOfOptions || arg[0] != '-' || arg[1] == '\0') {
            if (options->scorePath != nullptr)
                return UsageError("more than one score given: '%s'", arg);
            options->scorePath = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            endOfOptions = true;
            continue;
        }
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            options->help = true;
            return -1;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options->version = true;
            return -1;
        }

        // The option's name, and its value if written as --name=value or -oPATH.
        char name[32];
        const char* value = nullptr;
        if (arg[1] == '-') {
            const char* equals = std::strchr(arg, '=');
            const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - arg - 2)
                                                         : std::strlen(arg + 2);
            if (length >= sizeof name)
                return UsageError("unknown option '%s'", arg);
            std::memcpy(name, arg + 2, length);
            name[length] = '\0';
            if (equals != nullptr)
                value = equals + 1;
        } else if (arg[1] == 'o') {
            std::snprintf(name, sizeof name, "output");
            if (arg[2] != '\0')
                value = arg + 2;
        } else {
            return UsageError("unknown option '%s'", arg);
        }

        if (std::strcmp(name, "tail") == 0 || std::strcmp(name, "markers") == 0) {
            if (value != nullptr)
                return UsageError("option '%s' takes no value", arg);
            (name[0] == 't' ? options->tail : options->markers) = true;
            continue;
        }

        int trackbar = -1;
        for (int k = 0; k < TrackbarOptionCount; ++k) {
            if (std::strcmp(name, trackbarOptions[k].name) == 0)
                trackbar = k;
        }
        const bool known = trackbar >= 0 || std::strcmp(name, "output") == 0 ||
                           std::strcmp(name, "wave") == 0 || std::strcmp(name, "fm-wave") == 0 ||
                           std::strcmp(name, "am-wave") == 0 || std::strcmp(name, "fm-keys") == 0 ||
                           std::strcmp(name, "am-keys") == 0 || std::strcmp(name, "seed") == 0;
        if (!known)
            return UsageError("unknown option '%s'", arg);
        if (value == nullptr) {
            if (i + 1 >= argc)
                return UsageError("option '%s' needs a value", arg);
            value = argv[++i];
        }

        if (trackbar >= 0) {
            const TrackbarOption& option = trackbarOptions[trackbar];
            const TrackbarSetup* setup = FindTrackbar(option.id);
            const int minimum = setup->minimum - option.positionOffset;
            const int maximum = setup->maximum - option.positionOffset;
            long long n = 0;
            if (!ParseNumber(value, minimum, maximum, &n))
                return UsageError("--%s takes a whole number from %d to %d, not '%s'", option.name, minimum,
                                  maximum, value);
            options->trackbarGiven[trackbar] = true;
            options->trackbarPosition[trackbar] = static_cast<int32_t>(n + option.positionOffset);
        } else if (std::strcmp(name, "output") == 0) {
            if (value[0] == '\0')
                return UsageError("%s", "empty output path");
            options->outputPath = value;
        } else if (std::strcmp(name, "wave") == 0 || std::strcmp(name, "fm-wave") == 0 ||
                   std::strcmp(name, "am-wave") == 0) {
            const int row = name[0] == 'w' ? Play : name[0] == 'f' ? FrequencyModulation : AmplitudeModulation;
            if (!ParseWaveform(value, &options->waveform[row]))
                return UsageError("unknown waveform '%s' (sine, square, sawtooth, triangle, sample-and-hold, noise)",
                                  value);
        } else if (std::strcmp(name, "fm-keys") == 0 || std::strcmp(name, "am-keys") == 0) {
            const int row = name[0] == 'f' ? FrequencyModulation : AmplitudeModulation;
            if (!ParseKeys(value, options->keys[row]))
                return UsageError("bad key list '%s' (comma-separated note numbers 9 to 96)", value);
        } else {
            long long seed = 0;
            if (!ParseNumber(value, 0, 4294967295LL, &seed))
                return UsageError("bad seed '%s' (0 to 4294967295)", value);
            options->seedGiven = true;
            options->seed = static_cast<uint32_t>(seed);
        }
    }
    if (options->scorePath == nullptr)
        return UsageError("%s", "no score given");
    return -1;
}

// Reads the whole score; false with errno set when it cannot be read.
bool ReadScore(const char* path, char* text, std::size_t capacity, std::size_t* length)
{
    std::FILE* file = nullptr;
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file = stdin;
    } else {
        file = std::fopen(path, "rb");
        if (file == nullptr)
            return false;
    }
    errno = 0;
    *length = std::fread(text, 1, capacity, file);
    const bool ok = !std::ferror(file);
    const int why = errno;
    if (file != stdin)
        std::fclose(file);
    errno = why != 0 ? why : EIO;
    return ok;
}

// Line and column, from 1, of the byte at index; a carriage return-line feed ends one line.
void Locate(const char* text, std::size_t index, long* line, long* column)
{
    *line = 1;
    *column = 1;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) {
            *line += 1;
            *column = 1;
        } else if (text[i] != '\r') {
            *column += 1;
        }
    }
}

// FILE:LINE:COLUMN: KIND: MESSAGE, for the byte at index.
void Report(const char* name, const char* text, std::size_t index, const char* kind, const char* message)
{
    long line = 0;
    long column = 0;
    Locate(text, index, &line, &column);
    std::fprintf(stderr, "%s:%ld:%ld: %s: %s\n", name, line, column, kind, message);
}

int InvalidScore(const char* name, const char* text, std::size_t index, const char* message)
{
    Report(name, text, index, "error", message);
    return ExitInvalidScore;
}

void ShowWarnings(const char* name, const char* text, const ScoreWarnings& warnings)
{
    const int32_t shown = warnings.count < MaxScoreWarnings ? warnings.count : MaxScoreWarnings;
    for (int32_t i = 0; i < shown; ++i)
        Report(name, text, static_cast<std::size_t>(warnings.list[i].index), "warning", warnings.list[i].message);
    if (warnings.count > shown)
        std::fprintf(stderr, "%s: %d more warnings of the same kind\n", name,
                     static_cast<int>(warnings.count - shown));
}

void PrintMarker(const char* text)
{
    std::printf("%d %s\n", static_cast<int>(synth.sequencerStep), text);
}

bool AllVoicesIdle()
{
    for (const Voice& voice : synth.voices) {
        if (voice.stage != Idle)
            return false;
    }
    return true;
}

// Whether standard error is a terminal, where the progress line goes.
bool ErrorIsTerminal()
{
#ifdef __EMSCRIPTEN__
    // Under Node the C library's streams all look like terminals; Node knows the real one.
    return EM_ASM_INT({ return require('tty').isatty(2) ? 1 : 0; }) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// Flushes standard output; false, with errno set, once anything written to it was lost.
bool StandardOutputWritten()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return true;
    if (errno == 0)
        errno = EIO;
    return false;
}

#ifdef _WIN32
// Volume and file index of an open handle; false for what has none (a console, a pipe).
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION* identity)
{
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, identity) != 0;
}

bool PathIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = FileIdentity(file, identity);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return known;
}
#endif

// True when the output path names the score's own file, through any link, or the file that
// standard input reads when the score comes from there.
bool OutputIsScore(const char* outputPath, const char* scorePath, bool fromStdin)
{
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION output;
    BY_HANDLE_FILE_INFORMATION score;
    if (!PathIdentity(outputPath, &output))
        return false;
    const bool known =
        fromStdin ? FileIdentity(GetStdHandle(STD_INPUT_HANDLE), &score) : PathIdentity(scorePath, &score);
    return known && output.dwVolumeSerialNumber == score.dwVolumeSerialNumber &&
           output.nFileIndexHigh == score.nFileIndexHigh && output.nFileIndexLow == score.nFileIndexLow;
#else
    struct stat output;
    struct stat score;
    if (stat(outputPath, &output) != 0)
        return false;
    const bool known = fromStdin ? fstat(fileno(stdin), &score) == 0 : stat(scorePath, &score) == 0;
    return known && output.st_dev == score.st_dev && output.st_ino == score.st_ino;
#endif
}

// What kind of existing output cannot take a WAV file, whose header is written last: a pipe, a
// socket, a terminal or another character device. Null for an output that can seek, one that does
// not exist yet, and /dev/null, which is kept for checking a score without writing one.
const char* UnseekableKind(const char* path)
{
#ifdef _WIN32
    (void)path;
    return nullptr;
#else
    struct stat info;
    if (stat(path, &info) != 0)
        return nullptr;
    if (S_ISFIFO(info.st_mode))
        return "a pipe";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISCHR(info.st_mode)) {
        struct stat null;
        if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == info.st_rdev)
            return nullptr;
        return "a terminal or other character device";
    }
    return nullptr;
#endif
}

void ShowProgress(bool show, int32_t performed)
{
    if (show && performed % BuffersPerSecond == 0)
        std::fprintf(stderr, "\r%s: %d s of score rendered", programName,
                     static_cast<int>(performed / BuffersPerSecond));
}

// The score text as read, one byte more than the score box takes, to notice a longer one.
char readBuffer[ScoreTextSize + 1];

// Not a step: the help text or the version, if asked for.
int ShowHelpOrVersion(const Options& options)
{
    if (options.help)
        std::fputs(usageText, stdout);
    else
        std::printf("%s %s\n", programName, DORVANE_VERSION);
    if (!StandardOutputWritten()) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", programName, std::strerror(errno));
        return ExitFile;
    }
    return ExitWritten;
}

// Nothing is opened for writing before the output is known to be usable: -1 if it is, else the
// exit status.
int RefuseUnusableOutput(const Options& options, const char* scoreName, bool fromStdin)
{
    if (options.outputPath == nullptr)
        return -1;
    if (OutputIsScore(options.outputPath, options.scorePath, fromStdin)) {
        if (fromStdin)
            return UsageError("the output '%s' is the score file that standard input reads; name another "
                              "output file",
                              options.outputPath);
        return UsageError("the output '%s' is the score file '%s'; name another output file", options.outputPath,
                          scoreName);
    }
    if (const char* kind = UnseekableKind(options.outputPath)) {
        std::fprintf(stderr,
                     "%s: %s: cannot write a WAV file to %s: its header is written last and needs a "
                     "file that can seek (-o /dev/null checks a score without writing one)\n",
                     programName, options.outputPath, kind);
        return ExitFile;
    }
    return -1;
}

// The score read into readBuffer and parsed into the sequencer: -1 if it is valid, else the exit
// status.
int LoadScore(const Options& options, const char* scoreName)
{
    std::size_t length = 0;
    const bool read = ReadScore(options.scorePath, readBuffer, sizeof readBuffer - 1, &length);
    if (stopSignal != 0) {
        std::fprintf(stderr, "%s: stopped by %s before rendering; nothing written\n", programName,
                     SignalName(stopSignal));
        return 128 + stopSignal;
    }
    if (!read) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", programName, scoreName, std::strerror(errno));
        return ExitFile;
    }
    readBuffer[length] = '\0';
    const std::size_t zero = std::strlen(readBuffer);
    if (zero < length) {
        char message[160];
        DescribeDisallowedCharacter(0, message, sizeof message);
        return InvalidScore(scoreName, readBuffer, zero, message);
    }
    if (length > ScoreTextSize - 1)
        return InvalidScore(scoreName, readBuffer, ScoreTextSize - 1, "score longer than 32767 characters");

    ScoreError error = {0, ""};
    ScoreWarnings warnings;
    const bool valid = ParseScoreString(readBuffer, &error, &warnings);
    ShowWarnings(scoreName, readBuffer, warnings);
    if (!valid)
        return InvalidScore(scoreName, readBuffer, static_cast<std::size_t>(error.index), error.message);
    return -1;
}

// A freshly started synthesizer with the panel set as asked, seeded once.
void SetUpPanel(const Options& options)
{
    for (int row = 0; row < RowCount; ++row)
        synth.waveform[row] = options.waveform[row];
    for (int k = 0; k < TrackbarOptionCount; ++k) {
        if (options.trackbarGiven[k])
            SetTrackbarParameter(trackbarOptions[k].id, options.trackbarPosition[k]);
    }
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row) {
        for (int n = 0; n < NoteCount; ++n) {
            if (options.keys[row][n])
                synth.noteFlags[row][n] = 1;
        }
    }
    RandomSeed(options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr)));
}

// How writing the markers went.
struct MarkerOutput {
    bool written = true;
    int error = 0;  // errno of the first failed write
};

void CheckMarkers(MarkerOutput& markers)
{
    if (markers.written && !StandardOutputWritten()) {
        markers.written = false;
        markers.error = errno;
    }
}

// "Play", then one refill after another until playback ends by itself, then the tail if asked.
// Each turn stops early for a signal, a failed write of the file or of the markers.
void Perform(const Options& options, WaveIo& recorder, MarkerOutput& markers)
{
    static int16_t block[BufferSamples];
    const bool progress = ErrorIsTerminal();
    auto goOn = [&]() {
        if (options.markers)
            CheckMarkers(markers);
        return stopSignal == 0 && markers.written && recorder.ErrorText() == nullptr;
    };
    BeginPlayback();
    int32_t performed = 0;
    while (synth.sequencerRunning != 0 && goOn()) {
        RefillBuffer(block);
        // The buffer of the step that ended playback, which the record box leaves out.
        if (synth.sequencerRunning == 0 && options.tail)
            recorder.WriteSamples(block, BufferSamples);
        ShowProgress(progress, ++performed);
    }
    for (int n = 1; options.tail && n < TailBuffers && !AllVoicesIdle() && goOn(); ++n) {
        RefillBuffer(block);
        recorder.WriteSamples(block, BufferSamples);
    }
    if (progress)
        std::fprintf(stderr, "\r%*s\r", 60, "");
    CheckMarkers(markers);
}

// The file finished with what was rendered, or removed when it is not whole: the exit status.
int FinishOutput(WaveIo& recorder, const char* outputName, const MarkerOutput& markers)
{
    if (!recorder.Finalise()) {
        std::fprintf(stderr, "%s: %s: %s\n", programName, outputName,
                     recorder.ErrorText() != nullptr ? recorder.ErrorText() : "cannot write the file");
        RemoveOrdinaryFile(outputName);
        return ExitFile;
    }
    if (stopSignal != 0) {
        const uint32_t buffers = recorder.DataBytes() / BufferBytes;
        std::fprintf(stderr, "%s: stopped by %s after %.2f s of sound (%u buffers); %s holds what was rendered\n",
                     programName, SignalName(stopSignal), buffers * double{BufferFrames} / SampleRate,
                     static_cast<unsigned>(buffers), outputName);
        return 128 + stopSignal;
    }
    if (!markers.written) {
        std::fprintf(stderr, "%s: cannot write the markers to standard output: %s; %s removed\n", programName,
                     std::strerror(markers.error), outputName);
        RemoveOrdinaryFile(outputName);
        return ExitFile;
    }
    return ExitWritten;
}

}  // namespace

int RenderMain(int argc, char** argv)
{
    Options options;
    int status = ParseOptions(argc, argv, &options);
    if (status >= 0)
        return status;
    if (options.help || options.version)
        return ShowHelpOrVersion(options);

    const bool fromStdin = std::strcmp(options.scorePath, "-") == 0;
    const char* scoreName = fromStdin ? "<stdin>" : options.scorePath;
    if ((status = RefuseUnusableOutput(options, scoreName, fromStdin)) >= 0)
        return status;
    if ((status = LoadScore(options, scoreName)) >= 0)
        return status;
    SetUpPanel(options);

    // The record box ticked.
    std::unique_ptr<WaveIo> recorder(options.outputPath != nullptr ? new WaveIo(options.outputPath) : new WaveIo());
    const char* outputName = options.outputPath != nullptr ? options.outputPath : recorder->Path();
    if (recorder->stream == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", programName, outputName, recorder->ErrorText());
        return ExitFile;
    }
    recorder->sampleRate = SampleRate;
    synth.recorder = recorder.get();
    markerSink = options.markers ? PrintMarker : nullptr;

    MarkerOutput markers;
    Perform(options, *recorder, markers);

    // The record box cleared.
    synth.recorder = nullptr;
    markerSink = nullptr;
    return FinishOutput(*recorder, outputName, markers);
}

#ifndef DORVANE_RENDER_NO_MAIN
namespace {

// Ctrl-C, a termination request and a hang-up stop the render at the next buffer boundary, so
// that the file is finished with what was rendered. A signal the caller left ignored (nohup)
// stays ignored. A closed pipe or the file size limit makes the write fail instead of ending the
// process, so that the failure is reported and the file removed.
void CatchSignals()
{
#ifdef _WIN32
    for (int number : {SIGINT, SIGTERM}) {
        if (std::signal(number, CatchStop) == SIG_IGN)
            std::signal(number, SIG_IGN);
    }
#else
    struct sigaction action = {};
    action.sa_handler = CatchStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a score being read from a terminal is given up at Ctrl-C
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// A standard stream the caller closed gets a stand-in on /dev/null, so that no file opened later
// takes its number (markers would land in the WAV file). Standard input and output get theirs
// opened the other way round, so that reading or writing them still fails as it would have;
// standard error's takes the messages and drops them.
void StandInForClosedStreams()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    StandInForClosedStreams();
    CatchSignals();
    return RenderMain(argc, argv);
}
#endif
