// Opening libzip by its soname and finding the operations the session replay uses.
#include "simcard/ZipLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The soname of the libzip the card was built against.
constexpr const char* libraryName = "libzip.so.4";

template <typename Function>
bool resolve(void* library, const char* name, Function& function, std::string& missing)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) missing = name;
    return function != nullptr;
}

}  // namespace

const ZipLibrary* ZipLibrary::get(std::string& error)
{
    static ZipLibrary zip{};
    static std::string loadError;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            loadError = std::string(libraryName) + " could not be loaded: " + (reason ? reason : "unknown");
            return;
        }
        std::string missing;
        const bool complete =
            resolve(library, "zip_source_function_create", zip.source_function_create, missing) &&
            resolve(library, "zip_source_free", zip.source_free, missing) &&
            resolve(library, "zip_open_from_source", zip.open_from_source, missing) &&
            resolve(library, "zip_discard", zip.discard, missing) &&
            resolve(library, "zip_error_init", zip.error_init, missing) &&
            resolve(library, "zip_error_strerror", zip.error_strerror, missing) &&
            resolve(library, "zip_error_fini", zip.error_fini, missing) &&
            resolve(library, "zip_strerror", zip.strerror, missing) &&
            resolve(library, "zip_stat_init", zip.stat_init, missing) &&
            resolve(library, "zip_fopen_index", zip.fopen_index, missing) &&
            resolve(library, "zip_fread", zip.fread, missing) &&
            resolve(library, "zip_fseek", zip.fseek, missing) &&
            resolve(library, "zip_fclose", zip.fclose, missing) &&
            resolve(library, "zip_file_strerror", zip.file_strerror, missing);
        if (!complete) loadError = std::string(libraryName) + " lacks " + missing;
    });
    error = loadError;
    return loadError.empty() ? &zip : nullptr;
}
