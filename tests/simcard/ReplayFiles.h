// Recordings made up for the replay tests and benchmarks: CSV text, and sigrok sessions
// written with libzip, whole or damaged on purpose, in a folder of their own. A failure
// to make one throws.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A folder under the system's temporary folder, removed with what the test put in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qal-replay-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The bytes of little-endian floats, as a session's chunk holds them.
inline std::string floatBytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// One entry of a session: its name and its bytes.
using SessionEntry = std::pair<std::string, std::string>;

// The metadata of a session with these analog channel names, as sigrok writes it.
inline std::string sessionMetadata(const std::vector<std::string>& names,
                                   const std::string& rate = "20 kHz")
{
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=" + rate +
                       "\ntotal analog=" + std::to_string(names.size()) + "\n";
    for (size_t k = 0; k < names.size(); ++k) {
        text += "analog" + std::to_string(k + 1) + "=" + names[k] + "\n";
    }
    return text;
}

// Writes a session: "version" 2, the metadata, then the entries as given, deflated as
// sigrok's own writer does or stored as the recorder does.
inline std::string writeSession(const std::string& path, const std::string& metadata,
                                const std::vector<SessionEntry>& entries, bool deflated = false)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path);
    std::vector<SessionEntry> all = {{"version", "2"}, {"metadata", metadata}};
    all.insert(all.end(), entries.begin(), entries.end());
    // libzip reads the buffers when the archive is closed: they must live until then.
    for (const auto& [name, bytes] : all) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("cannot add " + name + " to " + path);
        zip_set_file_compression(archive, index, deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
    return path;
}

// A session of these channels, each channel's samples split into chunks of chunkSamples.
inline std::string writeSessionOf(const std::string& path, const std::vector<std::string>& names,
                                  const std::vector<std::vector<float>>& channels,
                                  size_t chunkSamples, bool deflated = false,
                                  const std::string& rate = "20 kHz")
{
    std::vector<SessionEntry> entries;
    for (size_t k = 0; k < channels.size(); ++k) {
        for (size_t first = 0, chunk = 1; first < channels[k].size(); first += chunkSamples, ++chunk) {
            const size_t count = std::min(chunkSamples, channels[k].size() - first);
            entries.emplace_back("analog-1-" + std::to_string(k + 1) + "-" + std::to_string(chunk),
                                 floatBytes({channels[k].begin() + first,
                                             channels[k].begin() + first + count}));
        }
    }
    return writeSession(path, sessionMetadata(names, rate), entries, deflated);
}
