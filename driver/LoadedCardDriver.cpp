// Loading the card driver library by name and forwarding to its C functions.
#include "driver/LoadedCardDriver.h"

#include <dlfcn.h>

namespace {

// Resolves one symbol into a typed pointer; on failure describes it in error.
template <typename Function>
bool resolve(void* handle, const char* libraryName, const char* symbol, Function& target,
             std::string& error)
{
    dlerror();  // clear any earlier report, so the one read below is this symbol's
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        const char* reason = dlerror();
        error = std::string("Cannot use the card driver library ") + libraryName +
                ": the operation " + symbol + " is missing (" +
                (reason != nullptr ? reason : "no address") + ")";
        return false;
    }
    target = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

std::unique_ptr<LoadedCardDriver> LoadedCardDriver::load(std::string& error,
                                                         const char* libraryName)
{
    // A plain name (no slash) makes dlopen search the library path, never the
    // current folder; RTLD_NOW reports unresolved dependencies here, not mid-run.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = std::string("Cannot load the card driver library ") + libraryName + ": " +
                (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }

    std::unique_ptr<LoadedCardDriver> driver(new LoadedCardDriver(handle));
    const bool complete =
        resolve(handle, libraryName, "Initial", driver->initial_, error) &&
        resolve(handle, libraryName, "StartIntr", driver->startIntr_, error) &&
        resolve(handle, libraryName, "StopIntr", driver->stopIntr_, error) &&
        resolve(handle, libraryName, "QueryBuf", driver->queryBuf_, error) &&
        resolve(handle, libraryName, "ADResult", driver->adResult_, error) &&
        resolve(handle, libraryName, "GetLastADError", driver->getLastADError_, error) &&
        resolve(handle, libraryName, "IOCtl", driver->ioCtl_, error) &&
        resolve(handle, libraryName, "Qal_DI", driver->qalDI_, error) &&
        resolve(handle, libraryName, "Qal_DO", driver->qalDO_, error) &&
        resolve(handle, libraryName, "Qal_DOBit", driver->qalDOBit_, error);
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
