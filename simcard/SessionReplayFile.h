// A sigrok session (srzip, version 2) as a recording: the analog channels of its first
// device, read with libzip chunk by chunk, a piece of each chunk at a time. Card side.
#pragma once

#include "simcard/ReplayFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct ZipLibrary;

class SessionReplayFile final : public ReplayFile {
public:
    // Opens the archive and checks its metadata and its directory: the analog channels,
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
    // One analog channel: its chunk entries and where in them the next sample lies.
    struct Channel {
        std::vector<uint64_t> entries;      // archive index of chunk 1, 2, ...
        std::vector<uint64_t> chunkStarts;  // first sample of each chunk, then the total
        std::vector<bool> stored;           // each chunk stored, not compressed: seekable
        std::vector<bool> checked;          // each chunk's checksum found true once
        size_t chunk = 0;                   // the chunk the next sample is in
        uint64_t sample = 0;                // the next sample's number in the channel
        zip_file* open = nullptr;           // that chunk's entry, once opened
    };

    void readMetadata();
    void findChunks();
    // Copies the channel's next count samples to column[0 .. count - 1].
    void readChannel(Channel& channel, float* column, uint64_t count);
    // Opens the chunk that holds `sample` and moves to it.
    void moveTo(Channel& channel, uint64_t sample);
    // Opens the chunk at its start, its checksum checked first if not yet.
    void openChunk(Channel& channel, size_t chunk);
    void openEntry(Channel& channel, size_t chunk);
    void skipSamples(Channel& channel, uint64_t count);
    // Closes the open chunk; with atEnd, first checks that it held no more bytes than
    // the directory says and that its checksum holds.
    void closeChunk(Channel& channel, bool atEnd);
    void readBytes(Channel& channel, void* bytes, uint64_t count);
    std::string entryName(uint64_t index) const;

    const ZipLibrary* zip_ = nullptr;  // libzip, loaded with the first session
    zip* archive_ = nullptr;
    std::vector<int> metadataKeys_;  // the N of each "analogN" key, in the file's order
    std::vector<Channel> channels_;
    std::vector<float> column_;      // one channel's piece of a read
    uint64_t bytesRead_ = 0;
};
