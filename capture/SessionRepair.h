// Making whole a sigrok session that a crash, a power cut or a full disk cut short
// before its directory was written: every whole entry on disk, found from the local
// headers the recorder writes front to back, is listed in a new directory appended
// after them. Nothing in the file is changed or removed; plain POSIX and zlib.
#pragma once

#include <string>

struct RepairOutcome {
    int status = 0;       // 0: made whole, or whole already; 1: not repairable
    std::string message;  // one line for the user
};

// Repairs the session at `path` in place. A name ending in ".part" is then given the
// name without it, unless a file of that name exists.
RepairOutcome repairSession(const std::string& path);
