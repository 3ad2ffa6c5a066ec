// Drawing helpers shared by the picture families: the palette, shapes,
// gradients, text in NanumGothic and the icon glyphs.
#pragma once

#include <cairo.h>

#include "tools/tavo-mkdevice/art.h"

struct Rgb {
    double r, g, b;
};

constexpr Rgb RgbOf(unsigned nHex)
{
    return {((nHex >> 16) & 0xFF) / 255.0, ((nHex >> 8) & 0xFF) / 255.0, (nHex & 0xFF) / 255.0};
}

namespace palette {
constexpr Rgb kNight = RgbOf(0x0A1422);
constexpr Rgb kNavy = RgbOf(0x0F1D33);
constexpr Rgb kBar = RgbOf(0x14284A);
constexpr Rgb kPanel = RgbOf(0x1B3457);
constexpr Rgb kTileTop = RgbOf(0x2A4D7C);
constexpr Rgb kTileBottom = RgbOf(0x1B355A);
constexpr Rgb kEdge = RgbOf(0x36609A);
constexpr Rgb kLine = RgbOf(0x24426A);
constexpr Rgb kText = RgbOf(0xEEF3FA);
constexpr Rgb kTextDim = RgbOf(0x8FA5C0);
constexpr Rgb kAccent = RgbOf(0xFFB81C);
constexpr Rgb kAccentDeep = RgbOf(0xD08E00);
constexpr Rgb kOffTop = RgbOf(0x2A313C);
constexpr Rgb kOffBottom = RgbOf(0x21272F);
constexpr Rgb kOffEdge = RgbOf(0x363F4C);
constexpr Rgb kOffInk = RgbOf(0x5F6A79);
} // namespace palette

// A new ARGB picture, transparent.
Surface NewSurface(int nWidth, int nHeight);
// A new picture holding the part of `under` at `rect` (what lies beneath it).
Surface Underlay(cairo_surface_t* pUnder, const ArtRect& rect);

void SetColour(cairo_t* cr, const Rgb& c, double a = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom);
// A soft drop shadow under a rounded rectangle.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double dDepth);

enum class TextAlign { Left, Centre, Right };
// Text in NanumGothic (bold or regular) of `dPixels` em size, its box
// vertically centred on `cy`.
void DrawText(cairo_t* cr, const std::string& strText, double x, double cy, double w, double dPixels, const Rgb& c,
              TextAlign align = TextAlign::Centre, bool bBold = true, double dSpacing = 0.0);

// Icon glyphs in a 64 x 64 box at (x, y), line colour `ink`, accent `accent`.
void DrawGlyph(cairo_t* cr, const std::string& strName, double x, double y, const Rgb& ink, const Rgb& accent);
// The brand's roof sign, `w` wide.
void DrawRoofSign(cairo_t* cr, double x, double y, double w, const Rgb& c);
