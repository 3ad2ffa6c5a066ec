#include "platform/png_decoder.h"

#include <png.h>

#include <cstring>

bool IsPngData(const std::uint8_t* pData, std::size_t nSize)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return pData != nullptr && nSize >= 8 && std::memcmp(pData, signature, 8) == 0;
}

bool DecodePng(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture)
{
    if (pPicture == nullptr || !IsPngData(pData, nSize)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, pData, nSize)) return false;
    if (!IsSanePictureSize(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    // The bytes B, G, R, A in memory are one native 0xAARRGGBB word on a
    // little-endian machine, A, R, G, B on a big-endian one.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    image.format = PNG_FORMAT_BGRA;
#else
    image.format = PNG_FORMAT_ARGB;
#endif
    DecodedPicture picture;
    picture.nWidth = static_cast<int>(image.width);
    picture.nHeight = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.nWidth) * picture.nHeight);
    // On failure the library frees its own state.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), static_cast<png_int_32>(image.width * 4),
                               nullptr)) {
        return false;
    }
    PremultiplyPicture(picture);
    *pPicture = std::move(picture);
    return true;
}
