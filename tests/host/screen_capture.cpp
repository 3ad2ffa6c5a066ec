/*
 * Screenshot::Take reads the whole root window of the first X screen as a Z-pixmap and keeps it
 * only when the server reports a depth of at least 24 and sends enough bytes for width × height
 * 32-bit pixels. Pixel, CountDifferent and CountInked all read through one bounds check, so
 * regions may reach past the shot. WritePng copies the rows into a cairo RGB24 buffer and saves
 * it. An empty shot (no connection, no reply, or a shallow screen) has zero size, and WritePng
 * refuses it.
 */
#include "tests/host/screen_capture.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

Screenshot Screenshot::Take()
{
    Screenshot shot;
    // Null display and screen pointers take the display from the environment; a failed connect
    // still returns an object, which is why the error path disconnects it too.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return shot;
    }
    xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int nWidth = pScreen->width_in_pixels, nHeight = pScreen->height_in_pixels;
    // The all-ones plane mask asks for every bit plane; the reply is null on error and is released
    // with free below, whether or not it was used.
    auto* pImage =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pScreen->root, 0, 0,
                                          static_cast<uint16_t>(nWidth), static_cast<uint16_t>(nHeight), ~0u),
                            nullptr);
    // A 24-bit screen hands out 32-bit pixels, rows without padding.
    if (pImage && pImage->depth >= 24 && xcb_get_image_data_length(pImage) >= nWidth * nHeight * 4) {
        shot.m_nWidth = nWidth;
        shot.m_nHeight = nHeight;
        // Width is widened to size_t before the multiply so a large screen cannot overflow int.
        shot.m_pixels.resize(static_cast<size_t>(nWidth) * nHeight);
        std::memcpy(shot.m_pixels.data(), xcb_get_image_data(pImage), shot.m_pixels.size() * 4);
        // The top byte of each 32-bit pixel is cleared so every stored value is 0x00RRGGBB and
        // compares only on colour.
        for (auto& v : shot.m_pixels) v &= 0x00FFFFFFu;
    }
    std::free(pImage);
    xcb_disconnect(c);
    return shot;
}

std::uint32_t Screenshot::Pixel(int x, int y) const
{
    // Out of range gives 0xFFFFFFFF, which no stored pixel can equal. Two shots both out of range
    // there count as the same, and CountInked sees it as white.
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0xFFFFFFFFu;
    return m_pixels[static_cast<size_t>(y) * m_nWidth + x];
}

int Screenshot::CountDifferent(const Screenshot& other, const RECT& rc) const
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        // The comparison adds 1 per differing pixel; an empty or inverted rectangle runs no
        // iterations and gives 0.
        for (int x = rc.left; x < rc.right; ++x) n += Pixel(x, y) != other.Pixel(x, y);
    }
    return n;
}

int Screenshot::CountInked(const RECT& rc) const
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            const std::uint32_t v = Pixel(x, y);
            const int nSum =
                static_cast<int>((v >> 16) & 0xFF) + static_cast<int>((v >> 8) & 0xFF) + static_cast<int>(v & 0xFF);
            // Inked means the channel sum is below 576 (3 × 0xC0). White 0xFFFFFF sums to 765 and
            // is not inked; grey 0x808080 sums to 384 and is.
            n += nSum < 3 * 0xC0;
        }
    }
    return n;
}

bool Screenshot::WritePng(const std::string& strPath) const
{
    if (IsEmpty()) return false;
    std::error_code ec;
    // A failure to create the directory is kept in ec and ignored; the PNG write below then
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), ec);
    // The cairo stride may be wider than width × 4, so rows are copied one by one rather than in a
    // single block.
    const int nStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, m_nWidth);
    std::vector<unsigned char> bytes(static_cast<size_t>(nStride) * m_nHeight);
    for (int y = 0; y < m_nHeight; ++y)
        std::memcpy(&bytes[static_cast<size_t>(y) * nStride], &m_pixels[static_cast<size_t>(y) * m_nWidth],
                    m_nWidth * 4u);
    cairo_surface_t* pSurface =
        cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_RGB24, m_nWidth, m_nHeight, nStride);
    const bool bOk = cairo_surface_write_to_png(pSurface, strPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pSurface);
    return bOk;
}
