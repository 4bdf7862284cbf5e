// Finding and loading the card driver library, and forwarding to its C functions.
#include "driver/LoadedCardDriver.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <climits>
#include <fstream>
#include <optional>
#include <string_view>

namespace {

// Resolves one symbol into a typed pointer; on failure describes it in error.
template <typename Function>
bool resolve(void* handle, const std::string& path, const char* symbol, Function& target,
             std::string& error)
{
    dlerror();  // clear any earlier report, so the one read below is this symbol's
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        const char* reason = dlerror();
        error = "Cannot use the card driver library " + path + ": the operation " + symbol +
                " is missing (" + (reason != nullptr ? reason : "no address") + ")";
        return false;
    }
    target = reinterpret_cast<Function>(address);
    return true;
}

// The identifying bytes of an ELF file's header: magic, class (32 or 64 bits), data
// encoding, and the machine field at offset 18.
struct ElfIdentity {
    bool isElf = false;
    unsigned char elfClass = 0;
    unsigned char encoding = 0;
    unsigned machine = 0;
};

// Nothing when the file is shorter than these bytes.
std::optional<ElfIdentity> readElfIdentity(const char* path)
{
    ElfIdentity identity;
    unsigned char header[20] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    identity.isElf = header[0] == 0x7f && header[1] == 'E' && header[2] == 'L' && header[3] == 'F';
    identity.elfClass = header[4];
    identity.encoding = header[5];
    // The machine field is in the file's own byte order.
    identity.machine = header[5] == 2 ? (header[18] << 8 | header[19]) : (header[19] << 8 | header[18]);
    return identity;
}

// Why the loader refuses a file that exists, when its header shows it: glibc reports a
// library built for another processor as "No such file or directory", which sends the
// user looking for a file that is right there.
std::string refusalFromHeader(const std::string& path)
{
    const std::optional<ElfIdentity> library = readElfIdentity(path.c_str());
    const std::optional<ElfIdentity> program = readElfIdentity("/proc/self/exe");
    if (!library || !program || !program->isElf) return {};  // the loader's reason stands
    if (!library->isElf) return "the file is not a shared library";
    if (library->elfClass != program->elfClass || library->encoding != program->encoding ||
        library->machine != program->machine) {
        const auto bits = [](const ElfIdentity& file) { return file.elfClass == 2 ? "64" : "32"; };
        return "the library is built for another processor (ELF machine " +
               std::to_string(library->machine) + ", " + bits(*library) +
               "-bit; this program is machine " + std::to_string(program->machine) + ", " +
               bits(*program) + "-bit)";
    }
    return {};
}

}  // namespace

std::vector<std::string> LoadedCardDriver::searchFolders(const char* libraryPathVariable,
                                                         const std::string& programFolder)
{
    std::vector<std::string> folders;
    const std::string variable = libraryPathVariable != nullptr ? libraryPathVariable : "";
    // The loader splits LD_LIBRARY_PATH at colons and at semicolons; so does the program.
    std::string::size_type begin = 0;
    while (begin <= variable.size()) {
        std::string::size_type end = variable.find_first_of(":;", begin);
        if (end == std::string::npos) end = variable.size();
        std::string entry = variable.substr(begin, end - begin);
        // "", "." and "lib" all mean a folder below wherever the user happens to stand.
        if (!entry.empty() && entry.front() == '/') folders.push_back(std::move(entry));
        begin = end + 1;
    }
    if (!programFolder.empty()) folders.push_back(programFolder);
    return folders;
}

std::string LoadedCardDriver::findLibrary(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::string candidate =
            folder + (folder.back() == '/' ? "" : "/") + LibraryName;
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return {};
}

std::string LoadedCardDriver::programFolder()
{
    // readlink(2), not std::filesystem: a start that never needs the C++ library's file
    // system code then maps none of it.
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || static_cast<size_t>(length) == sizeof self) return {};
    const std::string_view path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash == 0 ? 1 : slash));  // "/" for a program at the root
}

std::unique_ptr<LoadedCardDriver> LoadedCardDriver::load(std::string& error)
{
    const std::vector<std::string> folders =
        searchFolders(std::getenv("LD_LIBRARY_PATH"), programFolder());
    const std::string path = findLibrary(folders);
    if (path.empty()) {
        error = std::string("Cannot find the card driver library ") + LibraryName + " in";
        const char* separator = " ";
        for (const std::string& folder : folders) {
            error += separator + folder;
            separator = ", ";
        }
        if (folders.empty()) error += " any folder (LD_LIBRARY_PATH names none, and the "
                                      "program's own folder is unknown)";
        return nullptr;
    }
    return load(error, path);
}

std::unique_ptr<LoadedCardDriver> LoadedCardDriver::load(std::string& error,
                                                         const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        error = "Cannot load the card driver library " + path + ": not an absolute path";
        return nullptr;
    }
    // A path with a slash is opened as it stands, with no search; RTLD_NOW reports
    // unresolved dependencies here, not mid-run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* loaderReason = dlerror();
        std::string reason = refusalFromHeader(path);
        if (reason.empty()) reason = loaderReason != nullptr ? loaderReason : "unknown reason";
        error = "Cannot load the card driver library " + path + ": " + reason;
        return nullptr;
    }

    std::unique_ptr<LoadedCardDriver> driver(new LoadedCardDriver(handle, path));
    const bool complete =
        resolve(handle, path, "Initial", driver->initial_, error) &&
        resolve(handle, path, "StartIntr", driver->startIntr_, error) &&
        resolve(handle, path, "StopIntr", driver->stopIntr_, error) &&
        resolve(handle, path, "QueryBuf", driver->queryBuf_, error) &&
        resolve(handle, path, "ADResult", driver->adResult_, error) &&
        resolve(handle, path, "GetLastADError", driver->getLastADError_, error) &&
        resolve(handle, path, "IOCtl", driver->ioCtl_, error) &&
        resolve(handle, path, "Qal_DI", driver->qalDI_, error) &&
        resolve(handle, path, "Qal_DO", driver->qalDO_, error) &&
        resolve(handle, path, "Qal_DOBit", driver->qalDOBit_, error);
    if (!complete) {
        return nullptr;  // the destructor closes the library
    }
    return driver;
}

LoadedCardDriver::~LoadedCardDriver()
{
    dlclose(handle_);
}

int32_t LoadedCardDriver::Initial(int32_t a1, int32_t a2, int32_t a3, int32_t a4)
{
    return initial_(a1, a2, a3, a4);
}

int32_t LoadedCardDriver::StartIntr(int16_t startArg1, int32_t scansPerBlock,
                                    int16_t startArg3, int16_t channelCount,
                                    int32_t startArg5, int32_t startArg6, int16_t startArg7)
{
    return startIntr_(startArg1, scansPerBlock, startArg3, channelCount, startArg5,
                      startArg6, startArg7);
}

int32_t LoadedCardDriver::StopIntr() { return stopIntr_(); }
int32_t LoadedCardDriver::QueryBuf() { return queryBuf_(); }
int32_t LoadedCardDriver::ADResult(int16_t* blockBuf) { return adResult_(blockBuf); }
int32_t LoadedCardDriver::GetLastADError() { return getLastADError_(); }

int32_t LoadedCardDriver::IOCtl(int32_t querySize, uint8_t* cardQuery, int32_t infoSize,
                                uint8_t* cardInfo)
{
    return ioCtl_(querySize, cardQuery, infoSize, cardInfo);
}

int32_t LoadedCardDriver::Qal_DI(int32_t count, int16_t* diIn) { return qalDI_(count, diIn); }
int32_t LoadedCardDriver::Qal_DO(int16_t group, int16_t value) { return qalDO_(group, value); }

int32_t LoadedCardDriver::Qal_DOBit(int16_t bitIndex, int16_t value)
{
    return qalDOBit_(bitIndex, value);
}
