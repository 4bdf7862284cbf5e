// A sigrok session of 32 channels at 20 000 scans a second, written as the recorder lays
// one out (version, metadata, one stored entry per channel and chunk of 131 072 samples),
// its samples made as libzip reads each entry, so that no file is ever held whole. For
// the benchmarks that open or replay long recordings.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace generated {

constexpr int Channels = 32;
constexpr int64_t ScansPerSecond = 20000;
constexpr int64_t ChunkSamples = 131072;

// The sample of channel c at scan s.
using SampleOf = float (*)(int c, int64_t s);

// Writes `scans` scans of `sampleOf` to `path` as a session; says so on stderr if it can't.
inline void writeSession(const std::string& path, int64_t scans, SampleOf sampleOf)
{
    struct Chunk {
        SampleOf sampleOf;
        int channel;
        int64_t first;
        int64_t samples;
        int64_t position = 0;
    };
    const auto read = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        auto* chunk = static_cast<Chunk*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN: chunk->position = 0; return 0;
        case ZIP_SOURCE_READ: {
            const auto count = std::min<int64_t>(length / sizeof(float), chunk->samples - chunk->position);
            auto* values = static_cast<float*>(data);
            for (int64_t k = 0; k < count; ++k) {
                values[k] = chunk->sampleOf(chunk->channel, chunk->first + chunk->position + k);
            }
            chunk->position += count;
            return count * static_cast<zip_int64_t>(sizeof(float));
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = chunk->samples * sizeof(float);
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: delete chunk; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    };
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    static const std::string version = "2";
    std::string metadata = "[device 1]\nsamplerate=20000 Hz\ntotal analog=32\n";
    for (int c = 0; c < Channels; ++c) metadata += "analog" + std::to_string(c + 1) + "=CH" + std::to_string(c) + "\n";
    // libzip reads the buffers at the close.
    zip_file_add(archive, "version", zip_source_buffer(archive, version.data(), version.size(), 0), 0);
    zip_file_add(archive, "metadata", zip_source_buffer(archive, metadata.data(), metadata.size(), 0), 0);
    for (int64_t first = 0, number = 1; first < scans; first += ChunkSamples, ++number) {
        for (int c = 0; c < Channels; ++c) {
            auto* chunk = new Chunk{sampleOf, c, first, std::min(ChunkSamples, scans - first)};
            const std::string name = "analog-1-" + std::to_string(c + 1) + "-" + std::to_string(number);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), zip_source_function(archive, read, chunk), 0);
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        }
    }
    if (zip_close(archive) != 0) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace generated
