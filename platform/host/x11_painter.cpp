/*
 * Copies pixels from a window's 32-bit drawing surface to its X window. When the server has the
 * shared-memory extension, the pixels go through a shared segment; otherwise they go as plain
 * put-image requests, split to fit the server's request size. The constructor decides once whether
 * the surface layout matches the screen, and when it does not, Copy does nothing. EnsureSegment
 * grows the segment on demand and reuses it between copies, while m_bShmBusy marks that the server
 * may still be reading it. Once the shared path fails, m_bShm is cleared and every later copy goes
 * the chunked way.
 */
#include "platform/host/x11_painter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstring>
#include <vector>

X11Painter::X11Painter(X11Connection& x) : m_x(x)
{
    xcb_connection_t* c = m_x.Conn();
    xcb_screen_t* pScreen = m_x.Screen();
    // The surface's byte layout equals a 32-bit little-endian ZPixmap of a
    // 24- or 32-bit visual; other servers get nothing rather than garbage.
    const xcb_setup_t* pSetup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(pSetup); it.rem; xcb_format_next(&it))
        if (it.data->depth == pScreen->root_depth && it.data->bits_per_pixel == 32) m_bUsable = true;
    m_bUsable = m_bUsable && pSetup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                (pScreen->root_depth == 24 || pScreen->root_depth == 32);
    m_gc = xcb_generate_id(c);
    uint32_t values[] = {0};
    // One graphics context serves every window. Graphics exposures are off, so copies generate no
    // exposure events.
    xcb_create_gc(c, m_gc, pScreen->root, XCB_GC_GRAPHICS_EXPOSURES, values);
    const xcb_query_extension_reply_t* pShm = xcb_get_extension_data(c, &xcb_shm_id);
    m_bShm = pShm && pShm->present;
}

X11Painter::~X11Painter()
{
    if (m_pShm) {
        // Detach is skipped on a broken connection, where no request can be sent; the local
        // mapping is removed either way.
        if (!m_x.Broken()) xcb_shm_detach(m_x.Conn(), m_seg);
        shmdt(m_pShm);
    }
}

bool X11Painter::EnsureSegment(size_t nBytes)
{
    // The segment only grows; a smaller request reuses the existing one.
    if (m_pShm && m_nShmSize >= nBytes) return true;
    xcb_connection_t* c = m_x.Conn();
    if (m_pShm) {
        xcb_shm_detach(c, m_seg);
        shmdt(m_pShm);
        m_pShm = nullptr;
    }
    // The segment is sized for the whole surface, not for the copied rectangle, because rows are
    // stored at their full-surface positions.
    int nId = shmget(IPC_PRIVATE, nBytes, IPC_CREAT | 0600);
    if (nId < 0) return false;
    void* p = shmat(nId, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1)) {
        shmctl(nId, IPC_RMID, nullptr);
        return false;
    }
    m_seg = xcb_generate_id(c);
    // The checked attach costs a round trip, so a server that cannot reach the segment is known at
    // once.
    bool bAttached = m_x.Check(xcb_shm_attach_checked(c, m_seg, static_cast<uint32_t>(nId), 1), "shm attach");
    // Marked for removal now: it goes away with the last user, even after a crash.
    shmctl(nId, IPC_RMID, nullptr);
    if (!bAttached) {
        shmdt(p);
        return false;
    }
    m_pShm = static_cast<std::uint8_t*>(p);
    m_nShmSize = nBytes;
    // A fresh segment has no put in flight.
    m_bShmBusy = false;
    return true;
}

void X11Painter::Copy(xcb_window_t window, const std::uint8_t* pData, int nStride, int nWidth, int nHeight,
                      const RECT& rcIn)
{
    RECT rc{std::max<LONG>(0, rcIn.left), std::max<LONG>(0, rcIn.top), std::min<LONG>(nWidth, rcIn.right),
            std::min<LONG>(nHeight, rcIn.bottom)};
    if (!m_bUsable || !pData || rc.left >= rc.right || rc.top >= rc.bottom) return;
    xcb_connection_t* c = m_x.Conn();
    // Example: an 800 by 480 surface needs 800*4*480 = 1,536,000 bytes.
    size_t nBytes = static_cast<size_t>(nWidth) * 4 * static_cast<size_t>(nHeight);
    if (m_bShm && EnsureSegment(nBytes)) {
        if (m_bShmBusy) {
            // The server reads the segment while it handles the put: wait for
            // it before the next rows are written there.
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        // Rows go to the same positions they have in the surface, using a row length of nWidth*4
        // rather than nStride.
        for (LONG y = rc.top; y < rc.bottom; ++y)
            std::memcpy(m_pShm + (static_cast<size_t>(y) * nWidth + rc.left) * 4,
                        pData + static_cast<size_t>(y) * nStride + static_cast<size_t>(rc.left) * 4,
                        static_cast<size_t>(rc.right - rc.left) * 4);
        // The server cuts the rectangle out of an image of the full surface size and draws it at
        // the same position in the window.
        xcb_shm_put_image(c, window, m_gc, static_cast<uint16_t>(nWidth), static_cast<uint16_t>(nHeight),
                          static_cast<uint16_t>(rc.left), static_cast<uint16_t>(rc.top),
                          static_cast<uint16_t>(rc.right - rc.left), static_cast<uint16_t>(rc.bottom - rc.top),
                          static_cast<int16_t>(rc.left), static_cast<int16_t>(rc.top), m_x.Screen()->root_depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_seg, 0);
        m_bShmBusy = true;
        xcb_flush(c);
        return;
    }
    // Reached when the extension is missing or no segment could be made; the shared path is never
    // tried again.
    m_bShm = false;
    PutChunked(window, pData, nStride, rc);
}

// Sends the rectangle in bands of whole rows that each fit in one request. Example: a maximum of
// 262,140 bytes, less 64 for the header, with 3,200-byte rows gives 81 rows per band.
void X11Painter::PutChunked(xcb_window_t window, const std::uint8_t* pData, int nStride, const RECT& rc)
{
    xcb_connection_t* c = m_x.Conn();
    size_t nRowBytes = static_cast<size_t>(rc.right - rc.left) * 4;
    size_t nMaxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;
    // A band has at least one row, even when a single row exceeds the limit.
    size_t nRows = std::max<size_t>(1, (nMaxBytes - 64) / nRowBytes);
    std::vector<std::uint8_t> buffer;
    for (LONG y = rc.top; y < rc.bottom; y += static_cast<LONG>(nRows)) {
        LONG nCount = std::min<LONG>(static_cast<LONG>(nRows), rc.bottom - y);
        buffer.resize(nRowBytes * static_cast<size_t>(nCount));
        for (LONG i = 0; i < nCount; ++i)
            std::memcpy(buffer.data() + nRowBytes * static_cast<size_t>(i),
                        pData + static_cast<size_t>(y + i) * nStride + static_cast<size_t>(rc.left) * 4, nRowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, static_cast<uint16_t>(rc.right - rc.left),
                      static_cast<uint16_t>(nCount), static_cast<int16_t>(rc.left), static_cast<int16_t>(y), 0,
                      m_x.Screen()->root_depth, static_cast<uint32_t>(buffer.size()), buffer.data());
    }
    // The connection is flushed once, after all bands are queued.
    xcb_flush(c);
}
