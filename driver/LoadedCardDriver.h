// The card driver library loaded at run time by name: the program's implementation of
// CardDriver, forwarding each operation to the symbol of the same name.
#pragma once

#include "driver/CardDriver.h"
#include "driver/adcard.h"

#include <memory>
#include <string>

class LoadedCardDriver final : public CardDriver {
public:
    // The name the program asks the loader for. The search follows the platform's
    // rules: LD_LIBRARY_PATH, then the program's own folder (its RUNPATH), then the
    // system's folders; never the current working folder.
    static constexpr const char* LibraryName = "libadcard.so";

    // Loads the library and resolves every operation the program calls. On failure
    // returns null and puts a message naming the library and the loader's reason in error.
    static std::unique_ptr<LoadedCardDriver> load(std::string& error,
                                                  const char* libraryName = LibraryName);
    ~LoadedCardDriver() override;

    LoadedCardDriver(const LoadedCardDriver&) = delete;
    LoadedCardDriver& operator=(const LoadedCardDriver&) = delete;

    // The loader's handle, for code that needs further symbols of the same library.
    void* handle() const { return handle_; }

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
    explicit LoadedCardDriver(void* handle) : handle_(handle) {}

    void* handle_;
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
