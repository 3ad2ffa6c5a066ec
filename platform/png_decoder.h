// PNG files decoded with libpng's simplified interface (errors come back as a
// result, never as an exit), converted to premultiplied pixels after decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image_pixels.h"

bool IsPngData(const std::uint8_t* pData, std::size_t nSize);
bool DecodePng(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture);
