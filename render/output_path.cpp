#include "render/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "platform/platform.h"
#include "render/program.h"

// True when the output path names the score's own file, through any link, or the file that
// standard input reads when the score comes from there.
bool OutputIsScore(const char* outputPath, const char* scorePath, bool fromStdin)
{
    return fromStdin ? SameFileAsStandardInput(outputPath) : SameFile(outputPath, scorePath);
}

int RefuseUnusableOutput(const char* outputPath, const char* formatName, const char* scorePath,
                         const char* scoreName, bool fromStdin, const char* midiLogPath)
{
    // Null: a new file named after the current time; "-": standard output, which takes a pipe.
    if (outputPath == nullptr || std::strcmp(outputPath, "-") == 0)
        return -1;
    if (midiLogPath != nullptr && OutputIsScore(outputPath, midiLogPath, false))
        return UsageError("the output '%s' is the MIDI log '%s'; name another output file", outputPath, midiLogPath);
    if (scorePath != nullptr && OutputIsScore(outputPath, scorePath, fromStdin)) {
        if (fromStdin)
            return UsageError("the output '%s' is the score file that standard input reads; name another "
                              "output file",
                              outputPath);
        return UsageError("the output '%s' is the score file '%s'; name another output file", outputPath,
                          scoreName);
    }
    if (const char* kind = UnseekableKind(outputPath)) {
        std::fprintf(stderr,
                     "%s: %s: cannot write a %s file to %s: its header is written last and needs a "
                     "file that can seek (-o /dev/null checks a score without writing one)\n",
                     programName, outputPath, formatName, kind);
        return ExitFile;
    }
    return -1;
}

bool MissingFolder(const char* path, std::string* folder)
{
    if (!FolderOfPath(path, folder))
        return false;
    struct stat info;
    return stat(folder->c_str(), &info) != 0 && errno == ENOENT;
}
