// A driver library that lacks one operation the program calls (QueryBuf), to show
// that the loader names what is missing instead of failing later.
#include "driver/adcard.h"

extern "C" {
int32_t Initial(int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t StartIntr(int16_t, int32_t, int16_t, int16_t, int32_t, int32_t, int16_t) { return 1; }
int32_t StopIntr(void) { return 0; }
int32_t ADResult(int16_t*) { return 0; }
int32_t GetLastADError(void) { return 0; }
int32_t IOCtl(int32_t, uint8_t*, int32_t, uint8_t*) { return 0; }
int32_t Qal_DI(int32_t, int16_t*) { return 0; }
int32_t Qal_DO(int16_t, int16_t) { return 0; }
int32_t Qal_DOBit(int16_t, int16_t) { return 0; }
}
