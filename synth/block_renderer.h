// The block renderer, compiled once per instruction set into the namespace BLOCK_ISA names (see
// block_builds.h). The frames of a buffer are rendered in blocks of BlockFrames; within a block
// each stage runs over all its oscillators and frames at once: the envelopes, the phase of every
// switched-on modulator key (whose frequency is fixed for the whole buffer), the waveform values,
// the two row sums, the voice frequencies and phases, the mix and the samples. The formulas are
// kept operation for operation: sums are added in the same order, phases advance one frame at a
// time by the same increments, and the random waveforms draw in the same order (FM keys, AM keys,
// voices, frame by frame). Only the sine, and the frequency of a voice whose pitch FM moves, come
// from the vector maths, within a unit or two in the last place of the library's values;
// everything else, the state included, is the same to the bit as RenderFramesReference.
//
// A block takes one of three paths (ChooseBlockPath):
// - steady (steady_path.cpp): no random waveform sounds;
// - scheduled (scheduled_path.cpp): whether a random oscillator draws in a frame depends on its
//   phase alone, so the frames that draw are found for the whole block first, the draws are then
//   made in their order, and the values follow;
// - interleaved (interleaved_path.cpp): random FM keys at a depth that moves random voices, whose
//   draws depend on the FM sum of each frame.
#pragma once

#include <cstdint>

#include "synth/engine.h"
#include "synth/block_builds.h"
#include "synth/block_storage.h"

#ifndef BLOCK_ISA
#error "BLOCK_ISA names the instruction-set build (baseline or avx2)"
#endif

namespace BLOCK_ISA {

// How many keys of row r draw in frame i.
inline int RowFrameDraws(const BlockDraws& d, int r, int i)
{
    return d.rowFrameFirst[r][i + 1] - d.rowFrameFirst[r][i];
}

// The paths of a block of `frames` frames, once its envelopes and modulator phases are done.
void SteadyBlock(SynthState& synth, BufferWork& work, int frames);
void ScheduledBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, int frames, bool fmRandom,
                    bool amRandom, bool voicesRandom);
void InterleavedBlock(SynthState& synth, RandomGenerator& random, BufferWork& work, BetweenBuffers& memory, int frames,
                      bool amRandom);

// The steps the paths share.

// fmSum and amSum from the row sums.
void ScaleFmSums(SynthState& synth, BufferWork& work);
void ScaleAmSums(SynthState& synth, BufferWork& work);
// The motion of the voices through the block, from its FM sums.
void ChooseVoiceMotion(SynthState& synth, BufferWork& work, int frames);
// Each sounding voice's phase increment per frame of the block (0 once it has stopped sounding),
// then its phase after each frame.
void StepVoices(BufferWork& work);
void AdvanceVoices(SynthState& synth, BufferWork& work, int frames);
// The mix of the block for voices without random values.
void MixVoices(SynthState& synth, BufferWork& work, int frames);
// The mix of the block from the voices' contributions, once their values are known.
void MixContributions(BufferWork& work);

// Random rows and voices.
// The frames in which row r's keys draw in the block (rowMask, rowFrameKeys and the list of
// draws), and each key's nextStep moved past its last draw.
void ScheduleRow(BufferWork& work, int r, int frames);
// The keys of row r that draw in frames from..to-1 (once ScheduleRow has run), as RowSums takes them.
void KeysDrawing(const BlockDraws& d, int r, int from, int to, uint64_t* keys);
void RandomRowValues(BufferWork& work, int r);
void RandomVoiceValues(SynthState& synth, BufferWork& work);

}  // namespace BLOCK_ISA
