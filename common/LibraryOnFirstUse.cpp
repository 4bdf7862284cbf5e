// Opening a library on first use with dlopen, and the one message when it can't be done.
#include "common/LibraryOnFirstUse.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace LibraryOnFirstUse {

void* function(const char* soname, const char* name)
{
    // The loader counts how often a library is opened: each caller opens it once, and
    // every later dlopen only finds the one already mapped.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    void* found = library != nullptr ? dlsym(library, name) : nullptr;
    if (found == nullptr) {
        const char* reason = dlerror();
        std::fprintf(stderr, "%s: %s %s: %s\n", program_invocation_short_name, soname,
                     library == nullptr ? "could not be loaded" : "lacks a function",
                     reason != nullptr ? reason : name);
        std::abort();
    }
    return found;
}

}  // namespace LibraryOnFirstUse
