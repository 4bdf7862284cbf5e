// Making whole a sigrok session that a crash, a power cut or a full disk cut short
// before its directory was written: every entry on disk, found from the local headers
// the recorder writes front to back, is checked against its CRC; a damaged chunk, or one
// missing from a set, is listed as NaN of its set's length so that later samples keep
// their time, and only a set cut short by the file's end is dropped. New entries and the
// directory are appended; nothing in the file is changed or removed. Plain POSIX and zlib.
#pragma once

#include <string>

struct RepairOutcome {
    int status = 0;       // 0: made whole, or whole already; 1: not repairable
    std::string message;  // one line for the user
};

// Repairs the session at `path` in place. A name ending in ".part" is then given the
// name without it, unless a file of that name exists; so is a session already whole (a
// recording ended during its last sync) and a CSV, which reads as it stands. Refused,
// with nothing changed: a file a recorder is writing (it holds its lock), and a session
// cut inside its metadata.
RepairOutcome repairSession(const std::string& path);
