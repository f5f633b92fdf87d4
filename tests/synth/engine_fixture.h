// A freshly started engine for each test.
#pragma once

#include <gtest/gtest.h>

#include "app/synth_state.h"
#include "synth/random.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = SynthState{};
        RandomSeed(12345u);
    }
};
