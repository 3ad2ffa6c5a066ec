// The three call buttons (JPEG, in the call program's image folder) and the
// faces of the sample launch items.
#include "tools/tavo-mkdevice/art_canvas.h"

namespace {

// All three call-button faces use this one 167 x 40 rectangle, cut from the home scene at (116,
// 358).
constexpr ArtRect kCallButton = {116, 358, 167, 40};

// The two ends of a vertical gradient.
struct Shade {
    Rgb top, bottom;
};

// Multiplies each channel by the factor. With 0.72, a red of 61/255 becomes about 44/255.
Shade Darker(const Shade& shade, double dFactor)
{
    auto dim = [dFactor](const Rgb& c) { return Rgb{c.r * dFactor, c.g * dFactor, c.b * dFactor}; };
    return {dim(shade.top), dim(shade.bottom)};
}

// A pill in the colour of the lamp the button belongs to; pressed, it sinks
// a pixel and darkens.
Surface CallButton(const Scene& scene, const char* pszLabel, const Shade& shade, bool bPressed)
{
    // JPEG has no alpha, so the picture starts as a copy of the scene beneath it. The corners
    // outside the pill then match the screen.
    Surface surface = Underlay(scene.home.get(), kCallButton);
    cairo_t* cr = cairo_create(surface.get());
    const double dDrop = bPressed ? 1.5 : 0;
    // The pill path is 165 x 37 with radius 10, inset one pixel, and pressed it starts 1.5 pixels
    // lower.
    RoundedRect(cr, 1, 1 + dDrop, kCallButton.w - 2, kCallButton.h - 3, 10);
    const Shade face = bPressed ? Darker(shade, 0.72) : shade;
    // The gradient spans the full 40-pixel height whether the button is pressed or not.
    // fill_preserve keeps the path for the outline stroke.
    VerticalGradient(cr, 0, kCallButton.h, face.top, face.bottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, bPressed ? 2 : 1);
    if (bPressed)
        SetColour(cr, palette::kAccent);
    else
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_stroke(cr);
    // The label's centre is at y 19.5 when the button is up and 21 when it is pressed.
    DrawText(cr, pszLabel, 0, kCallButton.h / 2.0 + dDrop - 0.5, kCallButton.w, 19, palette::kText);
    cairo_destroy(cr);
    return surface;
}

struct TileLook {
    Shade fill;
    Rgb edge, ink, accent, label;
    double dEdgeWidth, dDrop;
};

const TileLook kNormal = {{palette::kTileTop, palette::kTileBottom},
                          palette::kEdge,
                          palette::kText,
                          palette::kAccent,
                          palette::kText,
                          1.2,
                          0};
// A drop above zero sends Tile down its pressed branch: a glowing accent rim, no shadow and no
// sheen.
const TileLook kSelected = {
    {RgbOf(0x183157), RgbOf(0x10223D)}, palette::kAccent, palette::kAccent, palette::kText, palette::kAccent, 3, 2};
const TileLook kDisabled = {{palette::kOffTop, palette::kOffBottom},
                            palette::kOffEdge,
                            palette::kOffInk,
                            palette::kOffInk,
                            RgbOf(0x737D8B),
                            1.2,
                            0};

// A rounded tile: glyph above, label below. A PNG face is drawn on a
// transparent picture and blends over the screen; a BMP face on the screen.
Surface Tile(const Scene& scene, const ItemArt& item, const TileLook& look, bool bOpaque)
{
    // An opaque BMP face starts from the scene beneath it, and a PNG face starts transparent.
    Surface surface = bOpaque ? Underlay(scene.home.get(), item.rect) : NewSurface(item.rect.w, item.rect.h);
    cairo_t* cr = cairo_create(surface.get());
    const double w = item.rect.w, h = item.rect.h, dRadius = 18, dInset = 5;
    // For a 120-pixel-high tile, dHeight is 120 - 10 - 2 = 108. dTop is 5, or 7 when pressed.
    const double dTop = dInset + look.dDrop, dHeight = h - 2 * dInset - 2;
    if (look.dDrop == 0) SoftShadow(cr, dInset, dTop, w - 2 * dInset, dHeight, dRadius, 2);
    if (look.dDrop > 0) { // pressed: the accent rim glows
        RoundedRect(cr, dInset, dTop, w - 2 * dInset, dHeight, dRadius);
        cairo_set_line_width(cr, 8);
        SetColour(cr, look.edge, 0.22);
        cairo_stroke(cr);
    }
    RoundedRect(cr, dInset, dTop, w - 2 * dInset, dHeight, dRadius);
    VerticalGradient(cr, dTop, dTop + dHeight, look.fill.top, look.fill.bottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, look.dEdgeWidth);
    SetColour(cr, look.edge);
    cairo_stroke(cr);
    if (look.dDrop == 0) { // a faint light along the top edge
        RoundedRect(cr, dInset + 2, dTop + 1.5, w - 2 * dInset - 4, dHeight / 2, dRadius - 2);
        cairo_pattern_t* sheen = cairo_pattern_create_linear(0, dTop, 0, dTop + dHeight / 2);
        cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.10);
        cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.0);
        cairo_set_source(cr, sheen);
        cairo_fill(cr);
        cairo_pattern_destroy(sheen);
    }
    // The 64-pixel glyph is centred across the tile: (170 - 64) / 2 = 53.
    DrawGlyph(cr, item.pszGlyph, (w - 64) / 2, dTop + 18, look.ink, look.accent);
    DrawText(cr, item.pszLabel, dInset, dTop + dHeight - 27, w - 2 * dInset, 20, look.label);
    cairo_destroy(cr);
    return surface;
}

// The match is case-sensitive, and the length test rejects a path that is just ".bmp".
bool IsBmp(const std::string& strPath) { return strPath.size() > 4 && strPath.ends_with(".bmp"); }

} // namespace

// Appends six JPEG files: an _nor and a _sel picture for each of the three buttons.
void DrawCallButtonArt(const Scene& scene, std::vector<ArtFile>& files)
{
    struct CallFace {
        const char* pszStem;
        const char* pszLabel;
        Shade shade;
    };
    const CallFace kFaces[] = {
        {"ridecall", "승차 콜", {RgbOf(0x3D7FF0), RgbOf(0x2458C0)}},
        {"infoview_small_but", "정보 보기", {RgbOf(0x38B56A), RgbOf(0x23864A)}},
        {"req_turn_small_but", "순번 요청", {RgbOf(0xE45A50), RgbOf(0xB63A33)}},
    };
    for (const CallFace& face : kFaces) {
        const std::string strStem = std::string(kCallImgDir) + face.pszStem;
        files.push_back({strStem + "_nor.jpg", CallButton(scene, face.pszLabel, face.shade, false)});
        files.push_back({strStem + "_sel.jpg", CallButton(scene, face.pszLabel, face.shade, true)});
    }
}

// Appends three faces per item. Each face is drawn opaque only when its own path ends in .bmp.
void DrawItemArt(const Scene& scene, const std::vector<ItemArt>& items, std::vector<ArtFile>& files)
{
    for (const ItemArt& item : items) {
        files.push_back({item.strNormal, Tile(scene, item, kNormal, IsBmp(item.strNormal))});
        files.push_back({item.strSelected, Tile(scene, item, kSelected, IsBmp(item.strSelected))});
        files.push_back({item.strDisabled, Tile(scene, item, kDisabled, IsBmp(item.strDisabled))});
    }
}
