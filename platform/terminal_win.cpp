// Whether a stream is a terminal, on Windows: a console, or another character device.
#include "platform/platform.h"

#include <io.h>

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}
