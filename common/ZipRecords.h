// The ZIP format's record signatures and markers, written once for the session writer,
// its repair and the session reader on the card's side. Header only, so that the
// simulated card takes nothing else of the program with it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ZipLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t ZipCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t ZipEndSignature = 0x06054b50;
inline constexpr uint32_t Zip64EndSignature = 0x06064b50;
inline constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
inline constexpr uint16_t Zip64ExtraId = 0x0001;
// The fixed parts of a local header and of a central record, before their names.
inline constexpr size_t ZipLocalFixedLength = 30;
inline constexpr size_t ZipCentralFixedLength = 46;
// "See the ZIP64 field", in a field of 32 or of 16 bits.
inline constexpr uint32_t ZipNoFit32 = 0xFFFFFFFF;
inline constexpr uint16_t ZipNoFit16 = 0xFFFF;
