// The card driver library loaded at run time: the program's implementation of
// CardDriver, forwarding each operation to the symbol of the same name.
#pragma once

#include "driver/CardDriver.h"
#include "driver/adcard.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class LoadedCardDriver final : public CardDriver {
public:
    // The file the program looks for.
    static constexpr const char* LibraryName = "libadcard.so";

    // Finds the driver library and loads it. The program searches itself, so that which
    // file answers is never a matter of the loader's habits: the folders of
    // LD_LIBRARY_PATH in order, then the program's own folder. The first of them holding
    // a libadcard.so decides: that file is loaded by its absolute path or the load fails;
    // no later candidate, no current folder, no system folder is ever tried. On failure
    // returns null and puts a message naming the file (or the folders searched) and the
    // loader's reason in error.
    static std::unique_ptr<LoadedCardDriver> load(std::string& error);

    // Loads exactly this file, named by its absolute path, and resolves every operation
    // the program calls. On failure returns null and puts a message naming the file and
    // the loader's reason in error.
    static std::unique_ptr<LoadedCardDriver> load(std::string& error, const std::string& path);

    // The folders the program searches, in order, for the value of LD_LIBRARY_PATH
    // (null when unset) and the program's own folder. Entries that are empty or relative
    // are left out: the loader would read them as the current folder.
    static std::vector<std::string> searchFolders(const char* libraryPathVariable,
                                                  const std::string& programFolder);

    // The first of these folders' libadcard.so that exists, or empty when none does.
    static std::string findLibrary(const std::vector<std::string>& folders);

    // The folder of the running program's own file, or empty when it can't be read.
    static std::string programFolder();

    ~LoadedCardDriver() override;

    LoadedCardDriver(const LoadedCardDriver&) = delete;
    LoadedCardDriver& operator=(const LoadedCardDriver&) = delete;

    // The loader's handle, for code that needs further symbols of the same library.
    void* handle() const { return handle_; }
    // The absolute path of the library loaded, for telling the user which driver answers.
    const std::string& libraryPath() const { return path_; }

    int32_t Initial(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    int32_t StartIntr(int16_t startArg1, int32_t scansPerBlock, int16_t startArg3,
                      int16_t channelCount, int32_t startArg5, int32_t startArg6,
                      int16_t startArg7) override;
    int32_t StopIntr() override;
    int32_t QueryBuf() override;
    int32_t ADResult(int16_t* blockBuf) override;
    int32_t GetLastADError() override;
    int32_t IOCtl(int32_t querySize, uint8_t* cardQuery, int32_t infoSize,
                  uint8_t* cardInfo) override;
    int32_t Qal_DI(int32_t count, int16_t* diIn) override;
    int32_t Qal_DO(int16_t group, int16_t value) override;
    int32_t Qal_DOBit(int16_t bitIndex, int16_t value) override;

private:
    LoadedCardDriver(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_;
    std::string path_;
    // The types come from the library's own declarations, so a width can't drift.
    decltype(&::Initial) initial_ = nullptr;
    decltype(&::StartIntr) startIntr_ = nullptr;
    decltype(&::StopIntr) stopIntr_ = nullptr;
    decltype(&::QueryBuf) queryBuf_ = nullptr;
    decltype(&::ADResult) adResult_ = nullptr;
    decltype(&::GetLastADError) getLastADError_ = nullptr;
    decltype(&::IOCtl) ioCtl_ = nullptr;
    decltype(&::Qal_DI) qalDI_ = nullptr;
    decltype(&::Qal_DO) qalDO_ = nullptr;
    decltype(&::Qal_DOBit) qalDOBit_ = nullptr;
};
