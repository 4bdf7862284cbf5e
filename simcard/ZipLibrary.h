// libzip for the session replay, opened the first time a session is replayed. Card side.
// A card that replays nothing then maps neither libzip nor the compression and crypto
// libraries it brings, and a program that loads the simulated card starts as light as
// it would on a real card's driver.
#pragma once

#include <zip.h>

#include <string>

struct ZipLibrary {
    decltype(&::zip_source_function_create) source_function_create;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fseek) fseek;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_strerror) file_strerror;

    // The library, loaded once and kept for the life of the process; null when it can't
    // be loaded, `error` then saying why.
    static const ZipLibrary* get(std::string& error);
};
