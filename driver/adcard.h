/* The card driver library's C interface: every operation libadcard.so exports.
 * Shared by the program's loader (which only takes the types from here) and by
 * the simulated card (which defines them), so the two can never disagree on a width.
 * Integers are 32-bit unless they are int16_t; a pointer is the first entry of a table. */
#ifndef QAL_DRIVER_ADCARD_H
#define QAL_DRIVER_ADCARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* --- Operations the program calls --------------------------------------- */

/* Readies the card; the program always passes 0, 0, 0, 0.
 * Returns nonzero when the card is ready, 0 on failure (see GetLastADError). */
int32_t Initial(int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);

/* Starts interrupt-driven acquisition in blocks of channelCount x scansPerBlock
 * samples. Returns nonzero when running, 0 on failure (see GetLastADError). */
int32_t StartIntr(int16_t startArg1, int32_t scansPerBlock, int16_t startArg3,
                  int16_t channelCount, int32_t startArg5, int32_t startArg6,
                  int16_t startArg7);

/* Stops acquisition. The result carries no meaning for the program. */
int32_t StopIntr(void);

/* Number of finished blocks waiting; only the low 16 bits, signed, are meaningful. */
int32_t QueryBuf(void);

/* Copies the oldest finished block into words 1..N of blockBuf (N samples, scan
 * after scan, channels in order within a scan). Returns 1 when a block was copied;
 * any other value means no block. The table must hold words 0..N+1. */
int32_t ADResult(int16_t *blockBuf);

/* Code of the last failure, for display in decimal. */
int32_t GetLastADError(void);

/* Device request: with size 100, query bytes 70, 64, 0 it fills the card
 * information record (bytes 0..4: name numbers, speed in 10 k, resolution, type). */
int32_t IOCtl(int32_t querySize, uint8_t *cardQuery, int32_t infoSize, uint8_t *cardInfo);

/* Reads the digital inputs: with count 2, group 0 into diIn[0] and group 1 into diIn[1]. */
int32_t Qal_DI(int32_t count, int16_t *diIn);

/* Writes one 8-bit output group. */
int32_t Qal_DO(int16_t group, int16_t value);

/* Writes one output bit: index 0..15 across both groups, low group first; value 0 or 1. */
int32_t Qal_DOBit(int16_t bitIndex, int16_t value);

/* --- Operations the driver offers and this program never calls ---------- */

int32_t StartSnapshot(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                      int32_t a5, int32_t a6, int32_t a7, int32_t a8);
int32_t RegisterNotify(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5);
int32_t ADResultRecent(int16_t *buffer);
int32_t GetSnapshot(int32_t a1, int32_t a2, int16_t *buffer);
int32_t ConfigInfo(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                   int32_t a5, int32_t a6, int32_t a7, int32_t a8);
int32_t ChannelFrq(int32_t channel, int32_t frequency);
int32_t Qal_ADResult(int32_t count, int16_t *buffer);
int32_t Qal_Init(int32_t a1, int32_t a2, int32_t a3);
int32_t Qal_DA(int32_t channel, int32_t value);
int32_t Qal_USB_Inportb(int32_t a1, int32_t a2, int32_t a3);
int32_t Qal_USB_Outportb(int32_t a1, int32_t a2, int32_t a3);
int32_t Qal_Readb(int32_t a1, int32_t a2, int32_t a3, int32_t a4);
int32_t Qal_Writeb(int32_t a1, int32_t a2, int32_t a3, int32_t a4);

#ifdef __cplusplus
}
#endif

#endif
