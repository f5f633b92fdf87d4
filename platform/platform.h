// The calls that differ between the systems the programs run on, behind one interface: files
// created only when new and cut back; standard streams in binary mode; whether a stream is a
// terminal; whether two names are one file; and the stop signals. Each system has its
// implementation, picked by CMake: platform_posix.cpp (Linux, and Node, whose files are the
// host's) and platform_win.cpp, and whether a stream is a terminal in terminal_posix.cpp,
// terminal_win.cpp or terminal_node.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Creates the file at path for reading and writing, binary, only when no file of that name
// exists: its descriptor, or -1 with errno set (EEXIST when the name is taken).
int CreateNewFile(const char* path);

// A binary stream for reading and writing over the descriptor fd; null with errno set, the
// descriptor closed, when there is none.
std::FILE* StreamOfDescriptor(int fd);

// Writes out what the stream holds and cuts its file back to size bytes; false with errno set
// when the file cannot be cut.
bool TruncateFile(std::FILE* file, uint64_t size);

// Sets a standard stream (stdin, stdout) to pass bytes as they are, where text mode would turn
// line ends around.
void SetBinaryMode(std::FILE* stream);

// Whether the stream is a terminal (a console).
bool IsTerminal(std::FILE* stream);

// Whether path names the same file as other, through any link; false when either is missing.
bool SameFile(const char* path, const char* other);

// Whether path names the file that standard input reads.
bool SameFileAsStandardInput(const char* path);

// What kind of existing file at path cannot seek: "a pipe", "a socket", "a terminal or other
// character device". Null for a file that can seek, one that does not exist yet, and the null
// device, which takes anything. A system that cannot tell answers null.
const char* UnseekableKind(const char* path);

// The folder part of path, up to its last folder separator ('/', and on Windows '\\'); false
// when there is none or it is the root ("/out.wav", "C:\\out.wav").
bool FolderOfPath(const char* path, std::string* folder);

// Whether the programs are run from a command prompt (cmd.exe), whose quoting and echo differ
// from a POSIX shell's: the examples in messages are written in its words.
extern const bool commandPrompt;

// The signals that ask a program to stop: SIGINT, SIGTERM and, where there is one, SIGHUP.
struct StopSignal {
    int number;
    const char* name;
};
extern const StopSignal stopSignals[];
extern const int stopSignalCount;

// Installs handler for each of stopSignals, except one the caller left ignored (nohup), which
// stays ignored; no restart of an interrupted read. A closed pipe or the file size limit makes a
// write fail instead of ending the process.
void CatchStopSignals(void (*handler)(int));

// A standard stream the caller closed gets a stand-in on the null device, so that no file opened
// later takes its number. Standard input and output get theirs opened the other way round, so that
// reading or writing them still fails as it would have; standard error's takes the messages and
// drops them.
void StandInForClosedStreams();
