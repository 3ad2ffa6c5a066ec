// A decoded picture as the three decoders hand it over: rows of 32-bit pixels
// 0xAARRGGBB in native byte order with premultiplied colour, the layout of a
// cairo ARGB32 image, and the bounds every decoder enforces before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures of the terminal are screen-sized; anything far beyond that is a
// corrupt or hostile file, refused before a single pixel is allocated.
constexpr int MAX_PICTURE_SIDE = 8192;
constexpr std::int64_t MAX_PICTURE_PIXELS = 16LL * 1024 * 1024;

struct DecodedPicture {
    int nWidth = 0;
    int nHeight = 0;
    // False when every pixel is opaque: such pictures are copied, not blended.
    bool bHasAlpha = false;
    std::vector<std::uint32_t> pixels; // nWidth * nHeight, top row first
};

inline bool IsSanePictureSize(std::int64_t nWidth, std::int64_t nHeight)
{
    return nWidth > 0 && nHeight > 0 && nWidth <= MAX_PICTURE_SIDE && nHeight <= MAX_PICTURE_SIDE &&
           nWidth * nHeight <= MAX_PICTURE_PIXELS;
}

// Straight (unassociated) alpha to premultiplied, rounding to nearest.
inline std::uint32_t PremultiplyPixel(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplies pixels given as 0xAARRGGBB with straight alpha and notes
// whether any pixel is not opaque.
inline void PremultiplyPicture(DecodedPicture& picture)
{
    bool bAlpha = false;
    for (std::uint32_t& px : picture.pixels) {
        std::uint32_t a = px >> 24;
        if (a == 255) continue;
        bAlpha = true;
        px = PremultiplyPixel(a, (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    }
    picture.bHasAlpha = bAlpha;
}
