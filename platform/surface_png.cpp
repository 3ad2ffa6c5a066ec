/*
 * Flushes the cairo surface behind a live device context so pending drawing lands, then writes it
 * as a PNG.
 */
#include "platform/surface_png.h"

#include "platform/drawing_internal.h"

bool SaveSurfacePng(HDC hDC, const std::string& strHostPath)
{
    if (!IsLiveDC(hDC)) return false;
    cairo_surface_t* pSurface = TargetSurface(hDC);
    if (pSurface == nullptr) return false;
    cairo_surface_flush(pSurface);
    return cairo_surface_write_to_png(pSurface, strHostPath.c_str()) == CAIRO_STATUS_SUCCESS;
}
