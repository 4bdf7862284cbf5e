/* A stand-in for a disk that fails to make written data durable: preloaded, it makes
   fdatasync() of any descriptor open on a file named *.part fail with EIO, without
   syncing, as a failing disk or a lost network file system reports it. */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int fdatasync(int fd)
{
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length > 5 && memcmp(target + length - 5, ".part", 5) == 0) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}
