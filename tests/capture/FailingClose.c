/* A stand-in for a file system that reports a delayed write error only at close(), as
   NFS and some FUSE file systems do: preloaded, it makes close() of any descriptor open
   on a file named *.part fail with EIO, after really closing it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int close(int fd)
{
    static int (*realClose)(int) = NULL;
    if (realClose == NULL) {
        /* POSIX lets a dlsym result be copied into a function pointer this way. */
        void* symbol = dlsym(RTLD_NEXT, "close");
        memcpy(&realClose, &symbol, sizeof realClose);
    }
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    const int result = realClose(fd);
    if (result == 0 && length > 5 && memcmp(target + length - 5, ".part", 5) == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
