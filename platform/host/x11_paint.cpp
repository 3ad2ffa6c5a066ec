// Invalidation, paint and device contexts of the own windows.
#include <algorithm>

#include "platform/drawing.h"
#include "platform/host/x11_painter.h"
#include "platform/host/x11_windows.h"
#include "platform/kernel_object.h"

void X11WindowSystem::AddUpdate(X11Window* pWindow, const RECT& rcIn, bool bErase)
{
    // The rectangle is clipped to the window first, and an empty or fully outside rectangle
    // changes nothing. Example: invalidating (0,0,10,10) and then (50,50,60,60) leaves rcUpdate as
    // (0,0,60,60), so the paint also covers the space between them.
    RECT rc{std::max<LONG>(0, rcIn.left), std::max<LONG>(0, rcIn.top), std::min<LONG>(pWindow->nWidth, rcIn.right),
            std::min<LONG>(pWindow->nHeight, rcIn.bottom)};
    if (rc.left >= rc.right || rc.top >= rc.bottom) return;
    // The update region is kept as its bounding rectangle: invalidations add
    // up until one paint message covers them all.
    if (!pWindow->bHasUpdate) {
        pWindow->rcUpdate = rc;
    } else {
        RECT& u = pWindow->rcUpdate;
        u = RECT{std::min(u.left, rc.left), std::min(u.top, rc.top), std::max(u.right, rc.right),
                 std::max(u.bottom, rc.bottom)};
    }
    pWindow->bHasUpdate = true;
    pWindow->bErase = pWindow->bErase || bErase;
}

BOOL X11WindowSystem::InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase)
{
    if (!hWnd) {
        // A null window invalidates every one of the program's own windows in full.
        for (auto& [id, p] : m_windows) AddUpdate(p.get(), RECT{0, 0, p->nWidth, p->nHeight}, bErase);
        return TRUE;
    }
    X11Window* p = Own(hWnd);
    if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    AddUpdate(p, pRect ? *pRect : RECT{0, 0, p->nWidth, p->nHeight}, bErase);
    return TRUE;
}

HDC X11WindowSystem::BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint)
{
    X11Window* p = Own(hWnd);
    if (!p || !pPaint) return nullptr;
    *pPaint = PAINTSTRUCT{};
    pPaint->hdc = p->hSurface;
    // With nothing pending, the paint rectangle is empty, and EndPaint then copies nothing.
    pPaint->rcPaint = p->bHasUpdate ? p->rcUpdate : RECT{0, 0, 0, 0};
    bool bErase = p->bErase;
    // The pending region is taken here, so invalidations made during painting start a new one.
    p->bHasUpdate = false;
    p->bErase = false;
    // fErase tells the painter that the background still needs erasing.
    if (bErase) pPaint->fErase = CallProc(p, WM_ERASEBKGND, reinterpret_cast<WPARAM>(p->hSurface), 0, "local") == 0;
    return pPaint->hdc;
}

BOOL X11WindowSystem::EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint)
{
    X11Window* p = Own(hWnd);
    if (!p || !pPaint) return FALSE;
    CopyToScreen(p, pPaint->rcPaint);
    return TRUE;
}

HDC X11WindowSystem::GetDC(HWND hWnd)
{
    X11Window* p = Own(hWnd);
    return p ? p->hSurface : nullptr;
}

int X11WindowSystem::ReleaseDC(HWND hWnd, HDC hDC)
{
    X11Window* p = Own(hWnd);
    if (!p || hDC != p->hSurface) return 0;
    // The whole surface is pushed, because drawing done through GetDC is not tracked by region.
    CopyToScreen(p, RECT{0, 0, p->nWidth, p->nHeight});
    return 1;
}

void X11WindowSystem::CopyToScreen(X11Window* pWindow, const RECT& rc)
{
    const std::uint8_t* pData = nullptr;
    int nStride = 0, nWidth = 0, nHeight = 0;
    // A hidden window only draws into its surface; nothing of it reaches the screen.
    if (!pWindow->bVisible || !GetSurfacePixels(pWindow->hSurface, &pData, &nStride, &nWidth, &nHeight)) return;
    m_pPainter->Copy(pWindow->id, pData, nStride, nWidth, nHeight, rc);
}
