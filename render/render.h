// The top of dorvane-render: the whole render, which runs its parts in order (program.h lists
// them).
#pragma once

// The whole render, from the command line to the finished file: the exit status.
int RenderMain(int argc, char** argv);
