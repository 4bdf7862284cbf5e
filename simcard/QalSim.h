/* Extras of the simulated card for tests: a real driver has none of these and the
 * program never calls them. Reach them with dlsym on the loaded library's handle. */
#ifndef QAL_SIMCARD_QALSIM_H
#define QAL_SIMCARD_QALSIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the QALSIM_* environment variables again and puts the card back as it was
 * when the library loaded: not initialised, outputs 0, the wall clock. Returns 1. */
int32_t QalSim_Reset(void);

/* From now on the card's clock stands at 0 and moves only by QalSim_AdvanceClock.
 * Call it before Initial, right after QalSim_Reset. Returns 1. */
int32_t QalSim_UseManualClock(void);

/* Moves the manual clock on by the given milliseconds (negative values are ignored).
 * Returns 1, or 0 when the card is on the wall clock. */
int32_t QalSim_AdvanceClock(int32_t milliseconds);

/* Blocks dropped since StartIntr because the program fell behind, as of the last
 * call of QueryBuf, ADResult, GetLastADError or StopIntr. */
int32_t QalSim_DroppedBlocks(void);

#ifdef __cplusplus
}
#endif

#endif
