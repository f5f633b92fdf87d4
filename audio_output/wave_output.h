// The WAV output: the record box's own writer, WaveIo, at 192000 Hz byte for byte as the record box
// writes, at the lower rates through the resampler. Unlike the record box, which writes every buffer
// as it comes, it hands the file its sound a second at a time (after the first frames), each piece
// one write followed by the header's update.
#pragma once

#include <memory>
#include <string>

#include "audio_output/audio_output.h"

// Null, with why filled in, when the file cannot be created.
std::unique_ptr<AudioOutput> OpenWaveOutput(const char* path, uint32_t rate, char* why, std::size_t size,
                                            std::string* name);

// The WAV file to standard output ("-o -"), its header written at once for dataBytes of sound at
// rate; null, with why filled in, when that first write fails.
std::unique_ptr<AudioOutput> OpenStreamWaveOutput(uint32_t rate, uint32_t dataBytes, char* why, std::size_t size,
                                                  std::string* name);
