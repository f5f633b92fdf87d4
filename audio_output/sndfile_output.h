// FLAC, Ogg Vorbis, Ogg Opus and MP3 files through libsndfile. Linux build only.
#pragma once

#include <memory>
#include <string>

#include "audio_output/audio_output.h"

// Whether libsndfile on this machine writes format at rate (frames 16-bit stereo).
bool SndfileWrites(const OutputFormat& format, uint32_t rate);

// Null, with why filled in, when the file cannot be opened; then no file of ours is left.
std::unique_ptr<AudioOutput> OpenSndfileOutput(const OutputFormat& format, const char* path, uint32_t rate,
                                               int quality, char* why, std::size_t size, std::string* name);
