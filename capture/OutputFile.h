// The file a capture goes to, and the rules that keep what stood at its path and what
// was recorded: a regular file is written as NAME.part beside NAME, created new with
// O_EXCL | O_NOFOLLOW, and renamed over NAME once finished; standard output, FIFOs and
// devices are written directly. Plain POSIX; nothing of the card.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

// A failed write, with a message that names the file and the system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A blocked open or write of a FIFO, pipe or device given up because the program was
// asked to end (see OutputFile's stopRequested).
class OutputInterrupted : public WriteError {
public:
    using WriteError::WriteError;
};

// What to do with a regular file that stands at NAME: replace it once the recording is
// finished (the window asked the user already), or refuse before anything is made.
enum class ExistingFile { Replace, Refuse };

// The temporary name a recording to NAME is written as: NAME.part, with NAME's last part
// cut short (at a character's start) when NAME.part would be too long a name.
std::string partNameOf(const std::string& name);

// True when a running recorder holds the lock of the NAME.part at `path`.
bool partIsLocked(const std::string& path);

class OutputFile {
public:
    // Opens the output:
    // - "-": standard output, as it is;
    // - an existing FIFO, character device or socket (also through a symbolic link):
    //   opened for writing as it is, never created or truncated;
    // - anything else: NAME.part is created beside NAME. NAME itself, whatever it is (a
    //   file, a symbolic link), is left as it was until finish() renames over it.
    // Throws WriteError: the folder is missing or unwritable, NAME is a folder, or
    // NAME.part exists (another recorder writes NAME, or one that crashed left it).
    // `stopRequested`, when given, is asked whenever a signal interrupts a blocked open
    // or write; true gives up with OutputInterrupted instead of waiting on. With
    // ExistingFile::Refuse, a NAME that exists (other than a FIFO or a device) is a
    // WriteError, and finish() does not rename over one made meanwhile. The NAME.part is
    // locked (flock) for as long as this object has it open.
    explicit OutputFile(const std::string& name, std::function<bool()> stopRequested = {},
                        ExistingFile existing = ExistingFile::Replace);
    // Closes the file without finishing it: a NAME.part stays where it is, plainly
    // unfinished, as a crash leaves it.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all the bytes or throws WriteError (a full disk, a closed pipe), also for
    // an error the last sync found.
    void write(const void* bytes, size_t count);
    // Asks for the data written so far to be made durable (fdatasync) on a thread of
    // its own, so the caller never waits on the disk; an error it finds is thrown by the
    // next write(), requestSync() or finish(). Nothing for standard output or a FIFO.
    void requestSync();
    // For a regular file: moves on `bytes` without writing them, so the file holds zeros
    // there, kept as a hole where the file system keeps holes. No capture needs it; it
    // lets an archive's tests reach offsets past 4 GiB in no time and no disk space.
    void skip(uint64_t bytes);
    // For a regular file: cuts it back to its first `size` bytes, so that it ends at the
    // last whole record after a failed write. False when that is not possible (a pipe).
    bool cutTo(uint64_t size);
    // Ends the file: makes it durable, closes it and, for NAME.part, renames it over
    // NAME. Throws WriteError for the errors a delayed write gives only now; NAME.part
    // then stays as it is.
    void finish();
    // For a recording that holds nothing: closes and removes the NAME.part this object
    // created (never any other name). True when removed.
    bool discard();

    // The name as the user gave it ("standard output" for "-").
    const std::string& name() const { return name_; }
    // Where the data is now: NAME.part until finish() renamed it, NAME after.
    const std::string& path() const { return path_; }
    // True when written through NAME.part, so a cut back and a rename are possible.
    bool isPart() const { return part_; }
    // Bytes in the file.
    uint64_t size() const { return size_; }
    // Where a writer's scratch files go: beside NAME.part, so that they need no other
    // file system; $TMPDIR (or /tmp) for standard output, FIFOs and devices.
    std::string scratchFolder() const;

private:
    void openDirectly(const std::string& name);
    void openPart(const std::string& name);
    void stopSyncThread();
    void throwSyncError();
    [[noreturn]] void fail(const char* action, int error) const;

    std::string name_;
    std::string path_;
    std::function<bool()> stopRequested_;
    ExistingFile existing_ = ExistingFile::Replace;
    int fd_ = -1;
    bool ownsFd_ = false;  // false for standard output, which is not ours to close
    bool part_ = false;    // written as NAME.part
    uint64_t size_ = 0;

    // The sync thread: started at the first requestSync(), ended by finish().
    std::thread syncThread_;
    std::mutex syncMutex_;
    std::condition_variable syncWanted_;
    bool syncRequested_ = false;
    bool syncStopping_ = false;
    int syncError_ = 0;  // errno of a failed fdatasync, until thrown
};
