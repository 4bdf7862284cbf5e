// The simulated card's lines on standard error.
#include "simcard/SayLine.h"

#include <cstdarg>
#include <cstdio>

void sayLine(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "adcard: %s\n", line);
}
