// Invalidation and paint of the in-memory window system: one update rectangle
// per window, painted over the window's backing surface.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/drawing.h"
#include "platform/kernel_object.h"
#include "tests/support/fake_window_system.h"

namespace {

// Zero-width, zero-height or inverted rectangles count as empty.
bool IsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// Disjoint inputs give an inverted rectangle, which IsEmpty treats as empty.
RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Bounding box, so two far-apart areas also cover the space between them.
RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

} // namespace

void FakeWindowSystem::Invalidate(FakeWindow& window, const RECT* pRect, bool bErase)
{
    const RECT rcClient{0, 0, window.m_nWidth, window.m_nHeight};
    // Clips to the client area; e.g. {80,40,150,90} on a 100x50 window becomes {80,40,100,50}.
    const RECT rc = pRect ? Intersect(*pRect, rcClient) : rcClient;
    // Every request is logged, empty or not, before an empty one is dropped.
    window.m_invalidations.push_back(PaintRecord{rc, bErase, m_clock.GetTickCount()});
    if (IsEmpty(rc)) return;
    // Grows the single update rectangle; after the example above, invalidating {0,0,10,10} makes
    // it {0,0,100,50}.
    window.m_rcUpdate = window.m_bInvalid ? Union(window.m_rcUpdate, rc) : rc;
    window.m_bInvalid = true;
    // The erase flag stays set once any pending request asked for it, until the window is
    // validated.
    window.m_bErase = window.m_bErase || bErase;
}

void FakeWindowSystem::Validate(FakeWindow& window)
{
    window.m_bInvalid = false;
    window.m_bErase = false;
    window.m_rcUpdate = RECT{};
}

BOOL FakeWindowSystem::InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase)
{
    if (hWnd == nullptr) {
        // No window: every window of the program.
        for (auto& pWindow : m_windows) {
            // Dead windows and windows of other programs are skipped.
            if (pWindow->m_bAlive && pWindow->IsOwn()) Invalidate(*pWindow, nullptr, bErase != FALSE);
        }
        return TRUE;
    }
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Another program paints its own windows.
    if (pWindow->IsOwn()) Invalidate(*pWindow, pRect, bErase != FALSE);
    return TRUE;
}

// Returns the first match in m_windows order, so windows earlier in the list are painted first.
FakeWindow* FakeWindowSystem::WindowToPaint()
{
    for (auto& pWindow : m_windows) {
        if (pWindow->m_bAlive && pWindow->IsOwn() && pWindow->m_bVisible && pWindow->m_bInvalid) return pWindow.get();
    }
    return nullptr;
}

LRESULT FakeWindowSystem::DeliverPaint(FakeWindow& window)
{
    const int nBefore = window.m_nBeginPaints;
    const LRESULT lResult = Deliver(window, Delivery::Paint, WM_PAINT, 0, 0);
    // A still-invalid window with no new BeginPaint would be returned by WindowToPaint again at
    // once, so the test fails and the window is validated to end the loop.
    if (window.m_bInvalid && window.m_nBeginPaints == nBefore) {
        ADD_FAILURE() << "WM_PAINT returned without BeginPaint: the window would be painted again forever";
        Validate(window);
    }
    return lResult;
}

BOOL FakeWindowSystem::UpdateWindow(HWND hWnd)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (pWindow->IsOwn() && pWindow->m_bVisible && pWindow->m_bInvalid) DeliverPaint(*pWindow);
    return TRUE;
}

HDC FakeWindowSystem::SurfaceDC(HWND hWnd)
{
    FakeWindow* pWindow = Window(hWnd);
    if (pWindow == nullptr || !pWindow->IsOwn()) return nullptr;
    // The surface is made on first use at the window's current size and then reused.
    if (pWindow->m_hSurface == nullptr) pWindow->m_hSurface = CreateSurfaceDC(pWindow->m_nWidth, pWindow->m_nHeight);
    return pWindow->m_hSurface;
}

// The update region is validated first; a set erase flag sends WM_ERASEBKGND,
// and fErase stays set when that message did not erase (returned 0).
HDC FakeWindowSystem::BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr || !pWindow->IsOwn() || pPaint == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    ++pWindow->m_nBeginPaints;
    *pPaint = PAINTSTRUCT{};
    const bool bErase = pWindow->m_bErase;
    // A window with nothing invalid gets an empty rcPaint.
    const RECT rcPaint = pWindow->m_bInvalid ? pWindow->m_rcUpdate : RECT{};
    // Validated before WM_ERASEBKGND runs, so an invalidation made by that handler starts a new
    // update and is not lost.
    Validate(*pWindow);
    const HDC hDC = SurfaceDC(hWnd);
    pWindow->m_paints.push_back(PaintRecord{rcPaint, bErase, m_clock.GetTickCount()});
    pPaint->hdc = hDC;
    pPaint->rcPaint = rcPaint;
    if (bErase) {
        const LRESULT lErased = Deliver(*pWindow, Delivery::System, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hDC), 0);
        // fErase is set when the handler returned 0, telling the paint code to erase the
        // background itself.
        pPaint->fErase = lErased == 0 ? TRUE : FALSE;
    }
    return hDC;
}

// Only checks that the window is alive; validation already happened in BeginPaint.
BOOL FakeWindowSystem::EndPaint(HWND hWnd, const PAINTSTRUCT*) { return Live(hWnd) != nullptr ? TRUE : FALSE; }

HDC FakeWindowSystem::GetDC(HWND hWnd)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr || !pWindow->IsOwn()) return nullptr;
    return SurfaceDC(hWnd);
}

// The surface belongs to the window; nothing to give back.
int FakeWindowSystem::ReleaseDC(HWND, HDC hDC) { return hDC != nullptr ? 1 : 0; }
