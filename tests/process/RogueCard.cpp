// A library that must never be loaded: when anything maps it, it leaves a file named
// rogue-card-was-loaded in the current folder, before a single operation is called.
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void announce()
{
    const int file = open("rogue-card-was-loaded", O_WRONLY | O_CREAT, 0644);
    if (file != -1) close(file);
}

}  // namespace
