/*
 * Decodes an in-memory Windows bitmap into a DecodedPicture whose pixels start as straight-alpha
 * 0xAARRGGBB. ReadInfoHeader parses and bounds-checks the info header into a BmpHeader: size, row
 * order, bit depth, compression, channel masks and palette extent. DecodeBmp then checks that the
 * pixel array fits in the buffer. It builds a PixelSource from the header and the buffer, and
 * fills the output rows top first, whatever the file's row order. Every multi-byte field is read
 * byte by byte, little-endian, so neither alignment nor host byte order matters. Finally the
 * pixels are handed to PremultiplyPicture before being moved into the caller's picture.
 */
#include "platform/bmp_decoder.h"

#include <bit>

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;
constexpr std::size_t FILE_HEADER_SIZE = 14;

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel described by a mask: where it sits and how wide it is.
struct Channel {
    std::uint32_t nMask = 0;
    int nShift = 0;
    std::uint32_t nMax = 0;

    explicit Channel(std::uint32_t nMaskIn = 0) : nMask(nMaskIn)
    {
        if (nMask == 0) return;
        // The shift is the position of the mask's lowest set bit, and nMax is the mask moved down
        // to bit 0, so nMax is the largest raw value the channel can hold.
        nShift = std::countr_zero(nMask);
        nMax = nMask >> nShift;
    }

    std::uint32_t Extract(std::uint32_t nPixel) const
    {
        if (nMax == 0) return 0;
        std::uint64_t v = (nPixel & nMask) >> nShift;
        // Scales a raw value onto 0..255 with rounding. For the 5-bit mask 0x7C00: shift 10, nMax
        // 31, and a raw value of 16 gives (16*255+15)/31 = 132.
        return static_cast<std::uint32_t>((v * 255 + nMax / 2) / nMax);
    }
};

struct BmpHeader {
    std::int64_t nWidth = 0;
    std::int64_t nHeight = 0; // always positive; bTopDown says the row order
    bool bTopDown = false;
    int nBits = 0;
    std::uint32_t nCompression = BI_RGB;
    std::size_t nPixelOffset = 0;
    std::size_t nPaletteOffset = 0;
    std::size_t nPaletteEntries = 0;
    std::size_t nPaletteEntrySize = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
};

bool ReadInfoHeader(const std::uint8_t* pData, std::size_t nSize, BmpHeader& header)
{
    const std::uint8_t* pInfo = pData + FILE_HEADER_SIZE;
    std::uint32_t nInfoSize = Read32(pInfo);
    // The caller guarantees at least 18 bytes, so the size field is readable. Bounding it by the
    // bytes after the file header keeps every fixed-offset read below inside the buffer.
    if (nInfoSize < 12 || nInfoSize > nSize - FILE_HEADER_SIZE) return false;
    header.nPixelOffset = Read32(pData + 10);
    std::int64_t nHeight = 0;
    if (nInfoSize == 12) { // the old core header: 16-bit sizes, 3-byte palette entries
        header.nWidth = Read16(pInfo + 4);
        nHeight = Read16(pInfo + 6);
        header.nBits = Read16(pInfo + 10);
        header.nPaletteEntrySize = 3;
    } else {
        if (nInfoSize < 40) return false;
        // Width and height are sign-extended from 32 bits. Negating an int32 value in an int64
        // cannot overflow, even for the most negative height.
        header.nWidth = static_cast<std::int32_t>(Read32(pInfo + 4));
        nHeight = static_cast<std::int32_t>(Read32(pInfo + 8));
        header.nBits = Read16(pInfo + 14);
        header.nCompression = Read32(pInfo + 16);
        header.nPaletteEntries = Read32(pInfo + 32);
    }
    header.bTopDown = nHeight < 0;
    header.nHeight = nHeight < 0 ? -nHeight : nHeight;
    if (!IsSanePictureSize(header.nWidth, header.nHeight)) return false;

    // Where the palette begins: after the info header, plus any separate bit-field masks that
    // follow a 40-byte header.
    std::size_t nMasksEnd = FILE_HEADER_SIZE + nInfoSize;
    if (header.nCompression == BI_BITFIELDS || header.nCompression == BI_ALPHABITFIELDS) {
        if (header.nBits != 16 && header.nBits != 32) return false;
        // Headers of 52 bytes or more carry the red, green and blue masks at offset 40. Headers of
        // 56 bytes or more also carry the alpha mask at offset 52.
        if (nInfoSize >= 52) { // the masks are part of the larger headers
            for (int i = 0; i < 3; ++i) header.masks[i] = Read32(pInfo + 40 + 4 * i);
            if (nInfoSize >= 56) header.masks[3] = Read32(pInfo + 52);
        } else { // after a 40-byte header: three masks, four with alpha bit fields
            int nMasks = header.nCompression == BI_ALPHABITFIELDS ? 4 : 3;
            // The separate masks must lie inside the buffer; 12 or 16 bytes past the header.
            if (nMasksEnd + 4 * nMasks > nSize) return false;
            for (int i = 0; i < nMasks; ++i) header.masks[i] = Read32(pData + nMasksEnd + 4 * i);
            nMasksEnd += 4 * nMasks;
        }
    } else if (header.nCompression != BI_RGB) {
        return false; // run-length and embedded JPEG/PNG are not supported
    }

    switch (header.nBits) {
    case 1:
    case 4:
    case 8: {
        // A declared count of 0, or one above what the depth can index, becomes the full 2^bits.
        // This never exceeds the 256 entries of PixelSource's table.
        std::size_t nMaxEntries = std::size_t{1} << header.nBits;
        if (header.nPaletteEntries == 0 || header.nPaletteEntries > nMaxEntries) header.nPaletteEntries = nMaxEntries;
        header.nPaletteOffset = nMasksEnd;
        // A short palette is allowed as long as it lies inside the file; the
        // indexes beyond it give black.
        std::size_t nAvailable = nSize > nMasksEnd ? (nSize - nMasksEnd) / header.nPaletteEntrySize : 0;
        if (header.nPaletteEntries > nAvailable) header.nPaletteEntries = nAvailable;
        if (header.nPaletteEntries == 0) return false;
        break;
    }
    case 16:
        header.nPaletteEntries = 0; // a colour table beside direct colours is only a hint; unused
        if (header.nCompression == BI_RGB) {
            // A plain 16-bit bitmap is 5-5-5. The alpha mask stays 0, so these pixels are opaque.
            header.masks[0] = 0x7C00;
            header.masks[1] = 0x03E0;
            header.masks[2] = 0x001F;
        }
        break;
    case 24:
        header.nPaletteEntries = 0;
        break;
    case 32:
        header.nPaletteEntries = 0;
        // With no alpha mask set, Masked gives every pixel alpha 255.
        if (header.nCompression == BI_RGB) { // the fourth byte is not alpha in a plain 32-bit bitmap
            header.masks[0] = 0x00FF0000;
            header.masks[1] = 0x0000FF00;
            header.masks[2] = 0x000000FF;
        }
        break;
    default:
        return false;
    }
    return true;
}

// Keeps a reference to the header, so the header must outlive it. DecodeBmp's local BmpHeader
// does.
class PixelSource {
public:
    PixelSource(const BmpHeader& header, const std::uint8_t* pData) : m_header(header)
    {
        for (std::size_t i = 0; i < header.nPaletteEntries; ++i) {
            const std::uint8_t* p = pData + header.nPaletteOffset + i * header.nPaletteEntrySize;
            // Palette entries are stored blue, green, red; the fourth byte of a 4-byte entry is
            // ignored and alpha is forced to 255.
            m_palette[i] = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
        }
        for (int i = 0; i < 4; ++i) m_channels[i] = Channel(header.masks[i]);
    }

    // Straight-alpha 0xAARRGGBB of pixel x in a row.
    std::uint32_t Pixel(const std::uint8_t* pRow, std::int64_t x) const
    {
        switch (m_header.nBits) {
        case 1:
            // Bits are packed most significant first. For x = 10 that is byte 1, shifted right by
            // 5.
            return Indexed((pRow[x >> 3] >> (7 - (x & 7))) & 1);
        case 4:
            // The high nibble holds the even pixel.
            return Indexed((pRow[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        case 8:
            return Indexed(pRow[x]);
        case 16:
            return Masked(Read16(pRow + 2 * x));
        case 24: {
            const std::uint8_t* p = pRow + 3 * x;
            return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
        }
        default:
            // Only 32 bits reaches here, as ReadInfoHeader refuses every other unlisted depth.
            return Masked(Read32(pRow + 4 * x));
        }
    }

    bool HasAlphaChannel() const { return m_channels[3].nMax != 0; }

private:
    std::uint32_t Indexed(std::size_t nIndex) const
    {
        // An index past the palette is opaque black.
        return nIndex < m_header.nPaletteEntries ? m_palette[nIndex] : 0xFF000000u;
    }

    std::uint32_t Masked(std::uint32_t v) const
    {
        std::uint32_t a = m_channels[3].nMax != 0 ? m_channels[3].Extract(v) : 255;
        return (a << 24) | (m_channels[0].Extract(v) << 16) | (m_channels[1].Extract(v) << 8) |
               m_channels[2].Extract(v);
    }

    const BmpHeader& m_header;
    std::uint32_t m_palette[256] = {};
    Channel m_channels[4];
};

} // namespace

bool IsBmpData(const std::uint8_t* pData, std::size_t nSize)
{
    return pData != nullptr && nSize >= 2 && pData[0] == 'B' && pData[1] == 'M';
}

bool DecodeBmp(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture)
{
    // Fourteen bytes of file header plus the 4-byte info-header size field that ReadInfoHeader
    // reads first.
    if (pPicture == nullptr || !IsBmpData(pData, nSize) || nSize < FILE_HEADER_SIZE + 4) return false;
    BmpHeader header;
    if (!ReadInfoHeader(pData, nSize, header)) return false;

    // Every row is padded to 4 bytes; the last one needs only its pixels.
    std::uint64_t nRowBits = static_cast<std::uint64_t>(header.nWidth) * header.nBits;
    // The row bits are rounded up to whole 32-bit words. A width of 3 at 24 bits is 72 bits, so
    // the stride is 12 bytes, of which the last row needs only 9.
    std::uint64_t nStride = ((nRowBits + 31) / 32) * 4;
    // At height 2 the previous example needs 12 + 9 = 21 bytes from the pixel offset.
    std::uint64_t nNeeded = nStride * (header.nHeight - 1) + (nRowBits + 7) / 8;
    // Comparing with the bytes left after the offset, rather than adding the two, cannot overflow.
    if (header.nPixelOffset > nSize || nNeeded > nSize - header.nPixelOffset) return false;

    PixelSource source(header, pData);
    DecodedPicture picture;
    picture.nWidth = static_cast<int>(header.nWidth);
    picture.nHeight = static_cast<int>(header.nHeight);
    picture.pixels.resize(static_cast<std::size_t>(header.nWidth * header.nHeight));
    bool bAnyAlpha = false;
    for (std::int64_t y = 0; y < header.nHeight; ++y) {
        // A bottom-up file stores the output's first row last.
        std::int64_t nFileRow = header.bTopDown ? y : header.nHeight - 1 - y;
        const std::uint8_t* pRow = pData + header.nPixelOffset + nFileRow * nStride;
        std::uint32_t* pOut = &picture.pixels[static_cast<std::size_t>(y * header.nWidth)];
        for (std::int64_t x = 0; x < header.nWidth; ++x) {
            std::uint32_t px = source.Pixel(pRow, x);
            // Pixels without an alpha mask are always 0xFF here. The flag matters only when
            // HasAlphaChannel is true.
            if ((px >> 24) != 0) bAnyAlpha = true;
            pOut[x] = px;
        }
    }
    // Many writers declare an alpha mask and leave every alpha byte zero; such a
    // picture is meant to be seen, so it is taken as opaque.
    if (source.HasAlphaChannel() && !bAnyAlpha) {
        for (std::uint32_t& px : picture.pixels) px |= 0xFF000000u;
    }
    PremultiplyPicture(picture);
    *pPicture = std::move(picture);
    return true;
}
