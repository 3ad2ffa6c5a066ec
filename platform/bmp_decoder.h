// Windows bitmap files decoded by hand, every header field and offset checked
// against the bytes actually present: 1, 4 and 8 bits with a palette, 16 bits
// (5-5-5 or bit fields), 24 bits, 32 bits (plain or bit fields with alpha),
// rows bottom-up or top-down. Run-length and embedded JPEG/PNG compression
// are refused (the terminal's pictures never use them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image_pixels.h"

bool IsBmpData(const std::uint8_t* pData, std::size_t nSize);
bool DecodeBmp(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture);
