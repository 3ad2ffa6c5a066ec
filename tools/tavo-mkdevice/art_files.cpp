// File formats of the pictures: BMP written by hand (24-bit, BI_RGB, rows
// bottom-up), JPEG through libjpeg, PNG through cairo.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "tools/tavo-mkdevice/art.h"
#include "tools/tavo-mkdevice/little_endian.h"

namespace {

// Rows of R, G, B bytes, top row first. Colour stays premultiplied: the
// pictures written this way are opaque, anything translucent lands on black.
std::vector<std::uint8_t> RgbRows(cairo_surface_t* pSurface, int* pWidth, int* pHeight)
{
    // Flushing first makes any drawing cairo still holds reach the pixel buffer before it is read
    // directly below.
    cairo_surface_flush(pSurface);
    const int nWidth = cairo_image_surface_get_width(pSurface);
    const int nHeight = cairo_image_surface_get_height(pSurface);
    const int nStride = cairo_image_surface_get_stride(pSurface);
    const unsigned char* pData = cairo_image_surface_get_data(pSurface);
    // Packed output of exactly 3 bytes per pixel with no row padding, e.g. 800 x 480 gives
    // 1,152,000 bytes; the size_t cast keeps the product out of int arithmetic.
    std::vector<std::uint8_t> rgb(static_cast<size_t>(nWidth) * nHeight * 3);
    for (int y = 0; y < nHeight; ++y) {
        // Rows are stepped by the stride, which can exceed width * 4, and each pixel is read as
        // one native 32-bit word, so red, green and blue sit in bits 16-23, 8-15 and 0-7 on any
        // byte order and the top byte is dropped.
        const auto* pRow = reinterpret_cast<const std::uint32_t*>(pData + static_cast<size_t>(y) * nStride);
        for (int x = 0; x < nWidth; ++x) {
            std::uint8_t* p = &rgb[(static_cast<size_t>(y) * nWidth + x) * 3];
            p[0] = static_cast<std::uint8_t>(pRow[x] >> 16);
            p[1] = static_cast<std::uint8_t>(pRow[x] >> 8);
            p[2] = static_cast<std::uint8_t>(pRow[x]);
        }
    }
    *pWidth = nWidth;
    *pHeight = nHeight;
    return rgb;
}

std::string EncodeBmp(cairo_surface_t* pSurface)
{
    int nWidth = 0, nHeight = 0;
    const std::vector<std::uint8_t> rgb = RgbRows(pSurface, &nWidth, &nHeight);
    // BMP rows are padded to a multiple of 4 bytes: width 129 gives 387 bytes, rounded up to 388.
    const std::uint32_t nRowBytes = (static_cast<std::uint32_t>(nWidth) * 3 + 3) & ~3u;
    const std::uint32_t nPixelBytes = nRowBytes * static_cast<std::uint32_t>(nHeight);
    // 14-byte file header plus 40-byte info header; the pixels follow at once since no palette is
    // written.
    const std::uint32_t nOffset = 14 + 40;
    std::string out;
    out.reserve(nOffset + nPixelBytes);
    out += "BM";
    // Total file size, headers included.
    PutLe32(out, nOffset + nPixelBytes);
    PutLe32(out, 0); // reserved
    PutLe32(out, nOffset);
    PutLe32(out, 40); // BITMAPINFOHEADER
    PutLe32(out, static_cast<std::uint32_t>(nWidth));
    PutLe32(out, static_cast<std::uint32_t>(nHeight)); // positive: bottom-up
    PutLe16(out, 1);                                   // planes
    PutLe16(out, 24);
    PutLe32(out, 0); // BI_RGB
    PutLe32(out, nPixelBytes);
    PutLe32(out, 2835); // 72 dpi, in pixels per metre
    PutLe32(out, 2835);
    PutLe32(out, 0); // no palette
    PutLe32(out, 0);
    // A positive height means bottom-up storage, so the top-first buffer is walked from its last
    // row.
    for (int y = nHeight - 1; y >= 0; --y) {
        const std::uint8_t* pRow = &rgb[static_cast<size_t>(y) * nWidth * 3];
        for (int x = 0; x < nWidth; ++x) {
            out += static_cast<char>(pRow[x * 3 + 2]); // stored as B, G, R
            out += static_cast<char>(pRow[x * 3 + 1]);
            out += static_cast<char>(pRow[x * 3]);
        }
        // Zero bytes up to nRowBytes, e.g. width 93 gives 279 pixel bytes and one pad byte.
        out.append(nRowBytes - static_cast<std::uint32_t>(nWidth) * 3, '\0');
    }
    return out;
}

std::string EncodeJpeg(cairo_surface_t* pSurface)
{
    int nWidth = 0, nHeight = 0;
    // Not const because JSAMPROW below needs a mutable pointer into this buffer.
    std::vector<std::uint8_t> rgb = RgbRows(pSurface, &nWidth, &nHeight);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // libjpeg's standard error handler ends the process on a fatal error, so nothing here returns
    // a failure.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
    // The library allocates the output buffer itself and fills pBuffer and nSize by the end of
    // compression; the buffer is released with std::free below.
    jpeg_mem_dest(&info, &pBuffer, &nSize);
    info.image_width = static_cast<JDIMENSION>(nWidth);
    info.image_height = static_cast<JDIMENSION>(nHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults picks its colour space and component settings from in_color_space, so the
    // four fields above must be set before this call.
    jpeg_set_defaults(&info);
    // Quality 92; TRUE forces the quantisation tables into the baseline range.
    jpeg_set_quality(&info, 92, TRUE);
    // No chroma subsampling: the pictures are mostly lettering on flat colour.
    for (int i = 0; i < info.num_components; ++i) {
        // Set after jpeg_set_defaults, which would otherwise leave subsampled chroma; factor 1 on
        // every component stores colour at full resolution.
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by the rows written, one row per call here.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * nWidth * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the buffer is freed.
    std::string out(reinterpret_cast<const char*>(pBuffer), nSize);
    jpeg_destroy_compress(&info);
    std::free(pBuffer);
    return out;
}

// cairo's write callback: every chunk is appended to the std::string passed as the closure, and it
// never reports failure.
cairo_status_t AppendBytes(void* pClosure, const unsigned char* pData, unsigned int nLength)
{
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}

std::string EncodePng(cairo_surface_t* pSurface)
{
    std::string out;
    // On any cairo error the partial bytes are discarded and an empty string returned.
    if (cairo_surface_write_to_png_stream(pSurface, AppendBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

// Case-sensitive suffix test, so "x.BMP" does not match ".bmp".
bool EndsWith(const std::string& str, const char* pszTail)
{
    const std::string strTail(pszTail);
    return str.size() >= strTail.size() && str.compare(str.size() - strTail.size(), strTail.size(), strTail) == 0;
}

} // namespace

// Picks the encoder by the path's extension; a surface in an error state or an unknown extension
// yields an empty string.
std::string EncodePicture(const std::string& strPath, cairo_surface_t* pSurface)
{
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS) return {};
    if (EndsWith(strPath, ".bmp")) return EncodeBmp(pSurface);
    if (EndsWith(strPath, ".jpg")) return EncodeJpeg(pSurface);
    if (EndsWith(strPath, ".png")) return EncodePng(pSurface);
    return {};
}
