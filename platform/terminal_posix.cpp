// Whether a stream is a terminal, on POSIX systems.
#include "platform/platform.h"

#include <unistd.h>

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}
