// A sigrok session (srzip, version 2) as a recording: the analog channels of its first
// device, read with libzip chunk by chunk, a piece of each chunk at a time. The archive's
// directory is read once by ZipDirectory, keeping a few numbers a chunk; libzip sees one
// entry at a time, so its memory stays the same for a session of any length. Card side.
#pragma once

#include "simcard/ReplayFile.h"
#include "simcard/ZipDirectory.h"

#include <cstdint>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct ZipLibrary;

class SessionReplayFile final : public ReplayFile {
public:
    // Opens the file and checks its metadata and its directory: the analog channels,
    // each one's chunks numbered from 1 with none missing, every chunk whole 4-byte
    // samples, every channel as long as the others. Reads no sample yet.
    explicit SessionReplayFile(const std::string& path);
    ~SessionReplayFile() override;

    SessionReplayFile(const SessionReplayFile&) = delete;
    SessionReplayFile& operator=(const SessionReplayFile&) = delete;

    uint64_t read(float* values, uint64_t count) override;
    void seek(uint64_t scan) override;

    // Bytes of samples read through libzip so far, checks included: what a move costs.
    uint64_t bytesRead() const { return bytesRead_; }

private:
    struct FoundChunk;

    // An entry opened through libzip, alone in an archive of its own (openEntry).
    struct OpenEntry {
        zip* archive = nullptr;
        zip_file* file = nullptr;
    };

    // One analog channel: its chunk entries and where in them the next sample lies.
    struct Channel {
        int key = 0;                        // the N of its "analogN" key, in its entries' names
        std::vector<ZipEntryPlace> entries; // chunk 1, 2, ... in the directory
        std::vector<uint64_t> chunkStarts;  // first sample of each chunk, then the total
        std::vector<bool> stored;           // each chunk stored, not compressed: seekable
        std::vector<bool> checked;          // each chunk's checksum found true once
        size_t chunk = 0;                   // the chunk the next sample is in
        uint64_t sample = 0;                // the next sample's number in the channel
        OpenEntry open;                     // that chunk's entry, once opened
    };

    std::vector<FoundChunk> readDirectory();
    void readMetadata();
    std::string readWholeEntry(const char* name, const ZipDirectoryEntry& entry);
    void findChunks(std::vector<FoundChunk>& chunks);
    // Copies the channel's next count samples to column[0 .. count - 1].
    void readChannel(Channel& channel, float* column, uint64_t count);
    // Opens the chunk that holds `sample` and moves to it.
    void moveTo(Channel& channel, uint64_t sample);
    // Opens the chunk at its start, its checksum checked first if not yet.
    void openChunk(Channel& channel, size_t chunk);
    void openChunkEntry(Channel& channel, size_t chunk);
    // The entry alone in an archive that libzip reads as any other: it inflates the entry
    // and checks its CRC. Null file with the reason in `error` when libzip refuses it.
    OpenEntry openEntry(const ZipEntryPlace& place, std::string& error) const;
    void closeEntry(OpenEntry& entry) const;
    void skipSamples(Channel& channel, uint64_t count);
    // Closes the open chunk's file, after checking that it held no more bytes than the
    // directory says and that its checksum holds; its archive stays open.
    void finishFile(Channel& channel);
    // Closes the open chunk; with atEnd, checks it first as finishFile does.
    void closeChunk(Channel& channel, bool atEnd);
    void readBytes(Channel& channel, void* bytes, uint64_t count);
    std::string chunkName(const Channel& channel, size_t chunk) const;

    const ZipLibrary* zip_ = nullptr;  // libzip, loaded with the first session
    int fd_ = -1;                      // the file, read by the directory and every entry
    uint64_t dataEnd_ = 0;             // where the directory starts: the entries' data end
    // The "version" and "metadata" entries, their names cleared; a record length of 0
    // while none is found.
    ZipDirectoryEntry version_;
    ZipDirectoryEntry metadata_;
    std::vector<int> metadataKeys_;  // the N of each "analogN" key, in the file's order
    std::vector<Channel> channels_;
    std::vector<float> column_;      // one channel's piece of a read
    uint64_t bytesRead_ = 0;
};
