// Inside the drawing family: the objects behind HDC and HGDIOBJ, shared by the
// contexts, the fonts, the text layout and the image kit. Nothing outside
// platform/ includes this.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>

#include "platform/drawing.h"

enum class GdiKind { Bitmap, Brush, Font };

// A drawing object. Deleting one that is still selected into a context only
// marks it; it goes when the last context lets go of it, so a context never
// draws with freed memory.
struct HGDIOBJ__ {
    explicit HGDIOBJ__(GdiKind kind) : m_kind(kind) {}
    virtual ~HGDIOBJ__() = default;
    GdiKind m_kind;
    int m_nSelected = 0;
    bool m_bDeletePending = false;
    bool m_bStock = false;
};

struct GdiBitmap : HGDIOBJ__ {
    explicit GdiBitmap(cairo_surface_t* pSurface) : HGDIOBJ__(GdiKind::Bitmap), m_pSurface(pSurface) {}
    ~GdiBitmap() override { cairo_surface_destroy(m_pSurface); }
    cairo_surface_t* m_pSurface;
};

struct GdiBrush : HGDIOBJ__ {
    GdiBrush(COLORREF color, bool bNull) : HGDIOBJ__(GdiKind::Brush), m_color(color), m_bNull(bNull) {}
    COLORREF m_color;
    bool m_bNull;
};

struct GdiFont : HGDIOBJ__ {
    GdiFont() : HGDIOBJ__(GdiKind::Font) {}
    ~GdiFont() override;
    PangoFontDescription* m_pDescription = nullptr;
    bool m_bAntialias = true;
    bool m_bUnderline = false;
    bool m_bStrikeOut = false;
    // Identifies the font in the layout cache: equal keys draw alike.
    std::string m_strKey;
};

struct HDC__ {
    // The surface drawn on: the context's own (window and surface contexts) or
    // the bitmap selected into a memory context.
    cairo_surface_t* m_pOwnSurface = nullptr;
    GdiBitmap* m_pBitmap = nullptr;
    GdiFont* m_pFont = nullptr;
    GdiBrush* m_pBrush = nullptr;
    int m_nBkMode = OPAQUE;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    bool m_bClip = false;
    RECT m_rcClip = {0, 0, 0, 0};
    cairo_t* m_pCairo = nullptr; // kept for the current target; made on demand
};

bool IsLiveDC(HDC hDC);
bool IsLiveObject(HGDIOBJ hObject);
// A new object becomes a valid handle; stock objects are never deleted.
HGDIOBJ TrackObject(HGDIOBJ__* pObject);
HGDIOBJ TrackStockObject(HGDIOBJ__* pObject);
cairo_surface_t* TargetSurface(HDC hDC);
// A cairo context on the current target, with the context's clip applied;
// balanced by EndCairo (a save/restore pair around the caller's drawing).
cairo_t* BeginCairo(HDC hDC);
void EndCairo(HDC hDC);

// Fonts.
GdiFont* DefaultFont();
PangoContext* FontContext(bool bAntialias);
// Bumped whenever the known fonts change, so cached layouts are dropped.
unsigned FontGeneration();
void ForgetTextLayouts();
