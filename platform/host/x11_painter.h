// Copies parts of a backing surface (32-bit premultiplied ARGB) to an X
// window: through a shared memory segment when the server offers MIT-SHM,
// else as image requests cut to the server's request size.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/host/x11_connection.h"
#include "platform/wintypes.h"

struct X11Painter {
    explicit X11Painter(X11Connection& x);
    ~X11Painter();
    X11Painter(const X11Painter&) = delete;
    X11Painter& operator=(const X11Painter&) = delete;

    // rc is clipped to the surface; nothing happens for an empty part.
    void Copy(xcb_window_t window, const std::uint8_t* pData, int nStride, int nWidth, int nHeight, const RECT& rc);

private:
    bool EnsureSegment(size_t nBytes);
    void PutChunked(xcb_window_t window, const std::uint8_t* pData, int nStride, const RECT& rc);

    X11Connection& m_x;
    xcb_gcontext_t m_gc = 0;
    bool m_bUsable = false;
    bool m_bShm = false;
    bool m_bShmBusy = false;
    int m_nShmId = -1;
    std::uint8_t* m_pShm = nullptr;
    size_t m_nShmSize = 0;
    uint32_t m_seg = 0;
};
