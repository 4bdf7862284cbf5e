// libdeflate's CRC-32, opening libdeflate the first time a session's checksum is made.
// The program shows its windows and the recorder writes CSV without it mapped.
#include "common/LibraryOnFirstUse.h"

#include <libdeflate.h>

extern "C" uint32_t libdeflate_crc32(uint32_t crc, const void* buffer, size_t length)
{
    static const auto real =
        LibraryOnFirstUse::resolve<decltype(&libdeflate_crc32)>("libdeflate.so.0", "libdeflate_crc32");
    return real(crc, buffer, length);
}
