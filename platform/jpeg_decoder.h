// JPEG files decoded with libjpeg-turbo. Every error returns to the caller
// (the library's exit on error is replaced by a jump back), a file that ends
// before its last scan is refused, and the picture size is checked before
// any pixel memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image_pixels.h"

bool IsJpegData(const std::uint8_t* pData, std::size_t nSize);
bool DecodeJpeg(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture);
