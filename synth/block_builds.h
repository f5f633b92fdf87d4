// The block renderer is compiled once per instruction set (the x86-64 baseline and, on x86-64,
// AVX2) from the same sources; each build is one BlockBuild, and RenderFrames uses the one chosen
// at start-up. Both give the same bits: every step is a single IEEE operation on each lane.
#pragma once

#include <cstdint>

// Frames rendered side by side: the working arrays hold one row of this many frames per oscillator.
constexpr int BlockFrames = 32;

// For an oscillator that advances by the same step every frame: the angle i * (TwoPi * step) of
// each frame offset i in a block, with its sine and cosine.
struct StepTable {
    double angle[BlockFrames];
    double sine[BlockFrames];
    double cosine[BlockFrames];
};

// The tables of four oscillators side by side, frame by frame: entry [i][l] is entry i of the
// table of the l-th of the four.
struct StepTableGroup {
    double angle[BlockFrames][4];
    double sine[BlockFrames][4];
    double cosine[BlockFrames][4];
};

// The block kernels of one build, for the tests that hold them against their definitions and the
// two builds against each other (the renderer calls them directly). What each computes is told at
// its definition, in the header of its stage: shape_kernels.h, sine_kernels.h, draw_kernels.h,
// step_kernels.h or sample_kernels.h.
struct BlockKernels {
    void (*sine)(const double* phase, double* out, int count);
    void (*frequencies)(const double* pitch, double* out, int count);
    void (*shapes)(uint32_t waveform, const double* phase, double* out, int count, double squareDuty,
                   double trianglePeak);
    void (*shapeSums)(uint32_t waveform, const double (*phase)[BlockFrames], int count, double squareDuty,
                      double trianglePeak, double* sum);
    void (*advance)(double* phase, const double* step, int count, int frames, double (*out)[BlockFrames]);
    void (*tables)(const double* step, int count, StepTable* tables);
    void (*groupTables)(const StepTable* const* tables, int count, StepTableGroup* groups);
    void (*sineRows)(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                     double (*out)[BlockFrames]);
    void (*sineRowSums)(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                        double* sum);
    void (*sineSums)(double* phase, const double* step, const StepTableGroup* tables, const int* sounding,
                     const double* const* level, const double* amSum, int count, int frames, double* sum);
    void (*contributions)(const double (*values)[BlockFrames], const double (*level)[BlockFrames], const int* slots,
                          const int* sounding, int count, const double* amSum, double* mix);
    uint32_t (*drawMaskOfCrossings)(const double* phase, int frames, int32_t nextStep, int32_t lastCount);
    void (*drawMasks)(const double (*phase)[BlockFrames], const int* frames, const int32_t* nextStep, int count,
                      uint32_t* masks, double (*fractions)[BlockFrames]);
    void (*randomValues)(uint32_t waveform, const double (*phase)[BlockFrames], const uint32_t* masks,
                         const double (*drawn)[BlockFrames], const double (*fractions)[BlockFrames],
                         double* previous, double* current, int count, double (*out)[BlockFrames]);
    void (*rowSums)(uint32_t waveform, const double (*phases)[BlockFrames], const uint32_t* masks,
                    const uint64_t* drawing, const double (*drawn)[BlockFrames], double* previous, double* current,
                    int count, int from, int to, bool keep, double* sum);
    void (*frameVoiceSteps)(const double* fmSum, int first, int n, const double* basePitch,
                            const double* baseFrequency, const int* sounding, int count, double* step);
    void (*blockSteps)(const double* fmSum, const double* basePitch, const double* baseFrequency,
                       const int* sounding, int count, double (*step)[BlockFrames]);
    void (*samples)(const double* mix, int frames, double gain, double ceiling, int16_t* buffer);
    void (*floatSamples)(const int16_t* frames, int count, float* left, float* right);
};

struct Engine;

struct BlockBuild {
    const char* name;  // "baseline" or "avx2"
    void (*renderEngineFrames)(Engine& engine, int16_t* buffer, int frames);
    void (*renderFrames)(int16_t* buffer, int frames);  // on the app's engine record
    // renderEngineFrames in its three parts, for the spans (synth/spans.cpp): a run of blocks
    // prepared from the record's state, blocks of BlockFrames from the buffer given (the last may
    // be shorter), the run's state put back in the record.
    void (*beginRun)(Engine& engine);
    void (*renderRunBlocks)(Engine& engine, int16_t* buffer, int frames);
    void (*endRun)(Engine& engine);
    BlockKernels kernels;
};

namespace baseline {
extern const BlockBuild build;
}

#if defined(DORVANE_HAVE_AVX2_BUILD)  // x86-64 (synth/CMakeLists.txt)
namespace avx2 {
extern const BlockBuild build;
}
#endif

// The build RenderFrames uses: AVX2 where the processor has it, chosen once before main.
const BlockBuild& ChosenBuild();

// From now on the baseline build, as on a processor without AVX2 (for timing that case).
void ChooseBaselineBuild();

// A diagnostic: from now on the build named NAME ("baseline" or "avx2") instead of the start-up
// choice. Changes nothing unless the outcome is BuildForced.
enum BuildForcing { BuildForced, BuildUnknown, BuildNotOnThisProcessor };
BuildForcing ForceBuild(const char* name);
