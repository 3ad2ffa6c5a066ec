// Device contexts, bitmaps and brushes over cairo image surfaces.
#include <unordered_set>

#include "platform/drawing_internal.h"

namespace {

// Larger surfaces than this are refused: the screen is 800x480.
constexpr int MAX_SURFACE_SIDE = 8192;

// Handles are pointers to our own objects; these sets make a stale or foreign
// handle a failed call instead of a crash. One GUI thread uses them.
// The sets are never destroyed: contexts and objects are released until the
// very end of the process, by the destructors of other statics too (the host's
// window system deletes its windows' contexts at exit), whatever the order in
// which those statics were made.
std::unordered_set<const void*>& LiveDCs()
{
    static auto* pSet = new std::unordered_set<const void*>;
    return *pSet;
}

std::unordered_set<const void*>& LiveObjects()
{
    static auto* pSet = new std::unordered_set<const void*>;
    return *pSet;
}

// Turns a stale, foreign or null handle into nullptr, so callers test it instead of dereferencing
// it.
HDC__* ToDC(HDC hDC) { return IsLiveDC(hDC) ? hDC : nullptr; }

template <typename T> T* ToObject(HGDIOBJ hObject, GdiKind kind)
{
    // The kind test runs only after liveness is confirmed, so a freed handle's m_kind is never
    // read. A font handle passed as a brush fails.
    if (!IsLiveObject(hObject) || hObject->m_kind != kind) return nullptr;
    return static_cast<T*>(hObject);
}

// New surfaces start opaque black, as new bitmaps do on the terminal.
cairo_surface_t* NewSurface(int nWidth, int nHeight)
{
    // Zero, negative and oversized sides give nullptr, as callers such as CreateCompatibleBitmap
    // expect.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > MAX_SURFACE_SIDE || nHeight > MAX_SURFACE_SIDE) return nullptr;
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight);
    // On failure cairo returns an error surface, not null, and that surface still has to be
    // destroyed.
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    cairo_t* pCairo = cairo_create(pSurface);
    cairo_set_source_rgb(pCairo, 0, 0, 0);
    // The SOURCE operator replaces every pixel with opaque black instead of blending onto the
    // surface's initial content.
    cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(pCairo);
    cairo_destroy(pCairo);
    return pSurface;
}

void DestroyObject(HGDIOBJ__* pObject)
{
    // The pointer is removed from the live set before it is freed, so later calls see the handle
    // as stale.
    LiveObjects().erase(pObject);
    delete pObject;
}

// Counts how many contexts hold each object. An object deleted while selected is freed when its
// last holder lets go. For example, a brush in two contexts has count 2. DeleteObject marks it
// pending; selecting another brush into one context leaves 1; DeleteDC of the other reaches 0 and
// destroys it.
template <typename T> void Select(T*& pSlot, T* pObject)
{
    if (pSlot == pObject) return;
    if (pObject != nullptr) ++pObject->m_nSelected;
    T* pOld = pSlot;
    pSlot = pObject;
    if (pOld != nullptr && --pOld->m_nSelected == 0 && pOld->m_bDeletePending) DestroyObject(pOld);
}

void DropCairo(HDC__* pDC)
{
    // The cached cairo context is bound to one surface. It is dropped when the surface changes,
    // and BeginCairo recreates it on the next draw.
    if (pDC->m_pCairo != nullptr) cairo_destroy(pDC->m_pCairo);
    pDC->m_pCairo = nullptr;
}

HDC__* NewDC()
{
    auto* pDC = new HDC__;
    // Both starting objects count as selected. Stock objects are never destroyed, because
    // DeleteObject never marks them pending.
    Select(pDC->m_pFont, DefaultFont());
    Select(pDC->m_pBrush, static_cast<GdiBrush*>(GetStockObject(WHITE_BRUSH)));
    LiveDCs().insert(pDC);
    return pDC;
}

void SetSourceColor(cairo_t* pCairo, COLORREF color)
{
    cairo_set_source_rgb(pCairo, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

} // namespace

// The set is consulted only for non-null handles.
bool IsLiveDC(HDC hDC) { return hDC != nullptr && LiveDCs().count(hDC) != 0; }
bool IsLiveObject(HGDIOBJ hObject) { return hObject != nullptr && LiveObjects().count(hObject) != 0; }

HGDIOBJ TrackObject(HGDIOBJ__* pObject)
{
    LiveObjects().insert(pObject);
    return pObject;
}

HGDIOBJ TrackStockObject(HGDIOBJ__* pObject)
{
    // The stock flag makes DeleteObject a no-op that still reports success.
    pObject->m_bStock = true;
    return TrackObject(pObject);
}

cairo_surface_t* TargetSurface(HDC hDC)
{
    HDC__* pDC = ToDC(hDC);
    if (pDC == nullptr) return nullptr;
    // A context with its own surface ignores any bitmap slot; a memory context draws into its
    // selected bitmap.
    if (pDC->m_pOwnSurface != nullptr) return pDC->m_pOwnSurface;
    return pDC->m_pBitmap != nullptr ? pDC->m_pBitmap->m_pSurface : nullptr;
}

cairo_t* BeginCairo(HDC hDC)
{
    cairo_surface_t* pSurface = TargetSurface(hDC);
    if (pSurface == nullptr) return nullptr;
    // The context is created once and reused. Each draw is bracketed by save and restore, so one
    // call's operator, source and clip do not leak into the next.
    if (hDC->m_pCairo == nullptr) hDC->m_pCairo = cairo_create(pSurface);
    cairo_t* pCairo = hDC->m_pCairo;
    cairo_save(pCairo);
    // The clip is applied in device pixels on every BeginCairo, since the matching restore removes
    // it.
    if (hDC->m_bClip) {
        const RECT& rc = hDC->m_rcClip;
        cairo_rectangle(pCairo, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        cairo_clip(pCairo);
    }
    return pCairo;
}

// Valid only after a BeginCairo on the same context that did not return nullptr.
void EndCairo(HDC hDC) { cairo_restore(hDC->m_pCairo); }

HDC CreateSurfaceDC(int nWidth, int nHeight)
{
    cairo_surface_t* pSurface = NewSurface(nWidth, nHeight);
    if (pSurface == nullptr) return nullptr;
    HDC__* pDC = NewDC();
    pDC->m_pOwnSurface = pSurface;
    return pDC;
}

HDC CreateSharedDC(HDC hSurfaceDC)
{
    HDC__* pOwner = ToDC(hSurfaceDC);
    if (pOwner == nullptr || pOwner->m_pOwnSurface == nullptr) return nullptr;
    HDC__* pDC = NewDC();
    // Both contexts hold a reference to one surface and release it in DeleteDC, so its pixels stay
    // until the last of them is deleted.
    pDC->m_pOwnSurface = cairo_surface_reference(pOwner->m_pOwnSurface);
    return pDC;
}

void SetSurfaceClip(HDC hDC, const RECT* pRect)
{
    HDC__* pDC = ToDC(hDC);
    if (pDC == nullptr) return;
    // A null rectangle removes the clip; either change applies from the next BeginCairo.
    pDC->m_bClip = pRect != nullptr;
    if (pRect != nullptr) pDC->m_rcClip = *pRect;
}

bool GetSurfacePixels(HDC hDC, const std::uint8_t** ppData, int* pnStride, int* pnWidth, int* pnHeight)
{
    cairo_surface_t* pSurface = TargetSurface(hDC);
    if (pSurface == nullptr) return false;
    // Flushing puts pending cairo drawing into memory before the raw bytes are handed out.
    cairo_surface_flush(pSurface);
    if (ppData) *ppData = cairo_image_surface_get_data(pSurface);
    if (pnStride) *pnStride = cairo_image_surface_get_stride(pSurface);
    if (pnWidth) *pnWidth = cairo_image_surface_get_width(pSurface);
    if (pnHeight) *pnHeight = cairo_image_surface_get_height(pSurface);
    return true;
}

std::uint32_t GetSurfacePixel(HDC hDC, int x, int y)
{
    const std::uint8_t* pData = nullptr;
    int nStride = 0, nWidth = 0, nHeight = 0;
    if (!GetSurfacePixels(hDC, &pData, &nStride, &nWidth, &nHeight)) return 0;
    if (x < 0 || y < 0 || x >= nWidth || y >= nHeight) return 0;
    // The value is cairo's ARGB32 word: premultiplied, in native byte order. Out-of-range
    // coordinates give 0, as a failure does.
    return *reinterpret_cast<const std::uint32_t*>(pData + static_cast<std::size_t>(y) * nStride + 4 * x);
}

HDC CreateCompatibleDC(HDC hDC)
{
    // A null context is accepted; a non-null one must be live.
    if (hDC != nullptr && !IsLiveDC(hDC)) return nullptr;
    // A memory context starts with the shared one-pixel stock bitmap, as on
    // the terminal; drawing goes nowhere useful until a bitmap is selected.
    static GdiBitmap* pStockBitmap = [] {
        // Made on the first call and tracked as stock, so it is never freed.
        auto* pBitmap = new GdiBitmap(NewSurface(1, 1));
        TrackStockObject(pBitmap);
        return pBitmap;
    }();
    HDC__* pDC = NewDC();
    Select(pDC->m_pBitmap, pStockBitmap);
    return pDC;
}

HBITMAP CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight)
{
    if (hDC != nullptr && !IsLiveDC(hDC)) return nullptr;
    cairo_surface_t* pSurface = NewSurface(nWidth, nHeight);
    if (pSurface == nullptr) return nullptr;
    return TrackObject(new GdiBitmap(pSurface));
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject)
{
    HDC__* pDC = ToDC(hDC);
    // An object waiting for deletion cannot be selected again.
    if (pDC == nullptr || !IsLiveObject(hObject) || hObject->m_bDeletePending) return nullptr;
    HGDIOBJ hOld = nullptr;
    switch (hObject->m_kind) {
    case GdiKind::Bitmap: {
        auto* pBitmap = static_cast<GdiBitmap*>(hObject);
        // Only memory contexts take bitmaps, and a bitmap sits in one at a time.
        if (pDC->m_pOwnSurface != nullptr) return nullptr;
        // A non-stock bitmap already held by another context is refused; the shared stock bitmap
        // may sit in any number of them.
        if (!pBitmap->m_bStock && pBitmap != pDC->m_pBitmap && pBitmap->m_nSelected > 0) return nullptr;
        hOld = pDC->m_pBitmap;
        // The cairo context is dropped only when the target really changes.
        if (pBitmap != pDC->m_pBitmap) DropCairo(pDC);
        Select(pDC->m_pBitmap, pBitmap);
        break;
    }
    case GdiKind::Brush:
        hOld = pDC->m_pBrush;
        Select(pDC->m_pBrush, static_cast<GdiBrush*>(hObject));
        break;
    case GdiKind::Font:
        hOld = pDC->m_pFont;
        Select(pDC->m_pFont, static_cast<GdiFont*>(hObject));
        break;
    }
    // The previous object is returned so that the caller can select it back.
    return hOld;
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    if (!IsLiveObject(hObject)) return FALSE;
    if (hObject->m_bStock) return TRUE;
    // Deletion is deferred while any context holds the object; Select finishes it.
    if (hObject->m_nSelected > 0) {
        hObject->m_bDeletePending = true;
        return TRUE;
    }
    DestroyObject(hObject);
    return TRUE;
}

BOOL DeleteDC(HDC hDC)
{
    HDC__* pDC = ToDC(hDC);
    if (pDC == nullptr) return FALSE;
    // Unregistering first makes the handle stale. Releasing the three selections may then destroy
    // objects whose deletion was pending. The cairo context goes before the own surface reference
    // is released.
    LiveDCs().erase(pDC);
    DropCairo(pDC);
    Select(pDC->m_pFont, static_cast<GdiFont*>(nullptr));
    Select(pDC->m_pBrush, static_cast<GdiBrush*>(nullptr));
    Select(pDC->m_pBitmap, static_cast<GdiBitmap*>(nullptr));
    if (pDC->m_pOwnSurface != nullptr) cairo_surface_destroy(pDC->m_pOwnSurface);
    delete pDC;
    return TRUE;
}

HGDIOBJ GetStockObject(int nObject)
{
    // Built once on the first call and marked stock, so DeleteObject never frees them. The null
    // brush makes FillRect succeed without drawing.
    static HGDIOBJ hWhite = TrackStockObject(new GdiBrush(RGB(255, 255, 255), false));
    static HGDIOBJ hLightGray = TrackStockObject(new GdiBrush(RGB(192, 192, 192), false));
    static HGDIOBJ hGray = TrackStockObject(new GdiBrush(RGB(128, 128, 128), false));
    static HGDIOBJ hDarkGray = TrackStockObject(new GdiBrush(RGB(64, 64, 64), false));
    static HGDIOBJ hBlack = TrackStockObject(new GdiBrush(RGB(0, 0, 0), false));
    static HGDIOBJ hNull = TrackStockObject(new GdiBrush(0, true));
    switch (nObject) {
    case WHITE_BRUSH:
        return hWhite;
    case LTGRAY_BRUSH:
        return hLightGray;
    case GRAY_BRUSH:
        return hGray;
    case DKGRAY_BRUSH:
        return hDarkGray;
    case BLACK_BRUSH:
        return hBlack;
    case NULL_BRUSH:
        return hNull;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        return DefaultFont();
    default:
        return nullptr;
    }
}

BOOL BitBlt(HDC hDest, int x, int y, int nWidth, int nHeight, HDC hSrc, int xSrc, int ySrc, DWORD dwRop)
{
    // The launcher copies; no other raster operation is offered.
    if (dwRop != SRCCOPY || nWidth <= 0 || nHeight <= 0) return FALSE;
    cairo_surface_t* pSource = TargetSurface(hSrc);
    if (pSource == nullptr || TargetSurface(hDest) == nullptr) return FALSE;
    cairo_surface_t* pCopy = nullptr;
    // This happens when source and destination are the same context or share a surface.
    if (pSource == TargetSurface(hDest)) {
        // cairo cannot read and write one surface in one operation.
        pCopy = cairo_surface_create_similar_image(pSource, CAIRO_FORMAT_ARGB32, nWidth, nHeight);
        cairo_t* pCairo = cairo_create(pCopy);
        cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(pCairo, pSource, -xSrc, -ySrc);
        cairo_paint(pCairo);
        cairo_destroy(pCairo);
        pSource = pCopy;
        xSrc = 0;
        ySrc = 0;
    }
    cairo_t* pCairo = BeginCairo(hDest);
    cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
    // The offset x - xSrc maps source (xSrc, ySrc) onto (x, y). The rectangle bounds the copy, and
    // BeginCairo adds any clip. The destination surface was checked above, so pCairo is not null.
    cairo_set_source_surface(pCairo, pSource, x - xSrc, y - ySrc);
    cairo_rectangle(pCairo, x, y, nWidth, nHeight);
    cairo_fill(pCairo);
    EndCairo(hDest);
    if (pCopy != nullptr) cairo_surface_destroy(pCopy);
    return TRUE;
}

// The top byte is cleared so that only the colour channels are kept.
HBRUSH CreateSolidBrush(COLORREF color) { return TrackObject(new GdiBrush(color & 0x00FFFFFF, false)); }

int FillRect(HDC hDC, const RECT* pRect, HBRUSH hBrush)
{
    auto* pBrush = ToObject<GdiBrush>(hBrush, GdiKind::Brush);
    if (pRect == nullptr || pBrush == nullptr || !IsLiveDC(hDC)) return 0;
    // A null brush or an empty rectangle counts as success without drawing.
    if (pBrush->m_bNull || pRect->right <= pRect->left || pRect->bottom <= pRect->top) return 1;
    cairo_t* pCairo = BeginCairo(hDC);
    if (pCairo == nullptr) return 0;
    cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(pCairo, pBrush->m_color);
    cairo_rectangle(pCairo, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top);
    cairo_fill(pCairo);
    EndCairo(hDC);
    return 1;
}

int SetBkMode(HDC hDC, int nMode)
{
    HDC__* pDC = ToDC(hDC);
    // Unknown modes are refused with 0; otherwise the previous mode is returned.
    if (pDC == nullptr || (nMode != TRANSPARENT && nMode != OPAQUE)) return 0;
    int nOld = pDC->m_nBkMode;
    pDC->m_nBkMode = nMode;
    return nOld;
}

COLORREF SetTextColor(HDC hDC, COLORREF color)
{
    HDC__* pDC = ToDC(hDC);
    if (pDC == nullptr) return CLR_INVALID;
    COLORREF old = pDC->m_textColor;
    // The top byte is cleared on the way in; the previous colour, or CLR_INVALID for a bad
    // context, is returned.
    pDC->m_textColor = color & 0x00FFFFFF;
    return old;
}

COLORREF SetBkColor(HDC hDC, COLORREF color)
{
    HDC__* pDC = ToDC(hDC);
    if (pDC == nullptr) return CLR_INVALID;
    COLORREF old = pDC->m_bkColor;
    pDC->m_bkColor = color & 0x00FFFFFF;
    return old;
}
