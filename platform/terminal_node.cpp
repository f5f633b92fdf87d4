// Whether a stream is a terminal, in the WebAssembly renderer under Node. The C library's standard
// streams there all say they are terminals, whatever they are; Node knows the real answer for the
// descriptor, which is the host's own.
#include "platform/platform.h"

#include <emscripten/emscripten.h>

EM_JS(int, NodeIsTerminal, (int fd), { return require('tty').isatty(fd) ? 1 : 0; });

bool IsTerminal(std::FILE* stream)
{
    return NodeIsTerminal(fileno(stream)) != 0;
}
