// The popup dialog: its panel, the notice icon and the OK and NO faces.
#include <cmath>

#include "tools/tavo-mkdevice/art_canvas.h"

namespace {

// Panel rectangle in window coordinates.
constexpr ArtRect kPanel = {61, 62, 678, 356};
constexpr ArtRect kIcon = {155, 119, 114, 145}; // window coordinates
// The OK button of layout 0; the buttons' other places lie in the same band of
// the panel, which only changes from top to bottom, so one face fits all.
constexpr ArtRect kButton = {313, 305, 174, 75};
// Window y is 62 + 226 = 288.
constexpr double kFooterTop = 226; // panel coordinates

// kImgDir and the name are joined with no separator added.
std::string Img(const std::string& strName) { return std::string(kImgDir) + strName; }

// Shifts a window rectangle into panel coordinates, e.g. kIcon becomes {94, 57, 114, 145} and
// kButton {252, 243, 174, 75}.
ArtRect InPanel(const ArtRect& rect) { return {rect.x - kPanel.x, rect.y - kPanel.y, rect.w, rect.h}; }

Surface Panel(const Scene& scene)
{
    Surface surface = Underlay(scene.background.get(), kPanel);
    cairo_t* cr = cairo_create(surface.get());
    const double w = kPanel.w, h = kPanel.h;
    // Shadow and body both inset 3 px from the surface edge.
    SoftShadow(cr, 3, 3, w - 6, h - 6, 20, 0);
    RoundedRect(cr, 3, 3, w - 6, h - 6, 20);
    cairo_save(cr);
    // The preserved path takes the first fill, while the clip keeps the footer, divider and top
    // accent rectangles inside the rounded outline; restore drops the clip before the edge is
    // stroked.
    cairo_clip_preserve(cr);
    // This gradient covers only 0..kFooterTop; the footer fill below paints over the rest.
    VerticalGradient(cr, 0, kFooterTop, RgbOf(0x20406A), RgbOf(0x18325A));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kFooterTop, w, h - kFooterTop);
    VerticalGradient(cr, kFooterTop, h, RgbOf(0x132949), RgbOf(0x0F2140));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kFooterTop, w, 1);
    SetColour(cr, palette::kLine);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, w, 8); // the accent along the top
    SetColour(cr, palette::kAccent);
    cairo_fill(cr);
    cairo_restore(cr);
    // Drawn after the restore, so the rim is not clipped, half a pixel inside the body's outline.
    RoundedRect(cr, 3.5, 3.5, w - 7, h - 7, 20);
    cairo_set_line_width(cr, 1.5);
    SetColour(cr, palette::kEdge);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return surface;
}

// An amber disc with an exclamation mark, "알림" beneath.
Surface NoticeIcon(const Scene& scene)
{
    // Drawn over the finished panel, so scene.popup must already hold it.
    Surface surface = Underlay(scene.popup.get(), InPanel(kIcon));
    cairo_t* cr = cairo_create(surface.get());
    // Centre x is 57; the halo spans y 8..108, leaving room for the label at y 128.
    const double cx = kIcon.w / 2.0, cy = 58, r = 44;
    cairo_arc(cr, cx, cy, r + 6, 0, 2 * M_PI);
    SetColour(cr, palette::kAccent, 0.18);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_pattern_t* disc = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(disc, 0, 1.0, 0.80, 0.30);
    cairo_pattern_add_color_stop_rgb(disc, 1, palette::kAccentDeep.r, palette::kAccentDeep.g, palette::kAccentDeep.b);
    cairo_set_source(cr, disc);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);
    // Bar from y 28 to 68, then the dot centred at y 81 with radius 7.
    RoundedRect(cr, cx - 6, cy - 30, 12, 40, 6);
    SetColour(cr, palette::kNight);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + 23, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    DrawText(cr, "알림", 0, 128, kIcon.w, 20, palette::kTextDim);
    cairo_destroy(cr);
    return surface;
}

Surface DialogButton(const Scene& scene, const char* pszLabel, bool bPrimary, bool bPressed)
{
    // All four button faces share kButton's place in the panel.
    Surface surface = Underlay(scene.popup.get(), InPanel(kButton));
    cairo_t* cr = cairo_create(surface.get());
    // A pressed face moves body and label 2 px down and loses its shadow.
    const double w = kButton.w, h = kButton.h, dDrop = bPressed ? 2 : 0;
    if (!bPressed) SoftShadow(cr, 6, 8, w - 12, h - 16, 14, 2);
    RoundedRect(cr, 6, 8 + dDrop, w - 12, h - 16, 14);
    Rgb top = bPrimary ? RgbOf(0xFFC640) : palette::kTileTop;
    Rgb bottom = bPrimary ? palette::kAccent : palette::kTileBottom;
    // Pressed colours replace both gradient ends for both kinds of button.
    if (bPressed) {
        top = bPrimary ? palette::kAccentDeep : RgbOf(0x183157);
        bottom = bPrimary ? RgbOf(0xB07800) : RgbOf(0x10223D);
    }
    VerticalGradient(cr, 8, h - 8, top, bottom);
    cairo_fill_preserve(cr);
    // Only a pressed secondary button gets the thicker accent rim.
    cairo_set_line_width(cr, bPressed && !bPrimary ? 2.5 : 1.2);
    if (bPrimary)
        cairo_set_source_rgba(cr, 1, 1, 1, bPressed ? 0.15 : 0.45);
    else
        SetColour(cr, bPressed ? palette::kAccent : palette::kEdge);
    cairo_stroke(cr);
    const Rgb ink = bPrimary ? palette::kNight : (bPressed ? palette::kAccent : palette::kText);
    DrawText(cr, pszLabel, 0, h / 2.0 + dDrop, w, 26, ink);
    cairo_destroy(cr);
    return surface;
}

} // namespace

// Panel must run first: NoticeIcon and DialogButton both read scene.popup.
void DrawPopupArt(Scene& scene, std::vector<ArtFile>& files)
{
    scene.popup = Panel(scene);
    // The whole panel at its own origin, written as the dialog background.
    files.push_back({Img("popup_bg.bmp"), Underlay(scene.popup.get(), {0, 0, kPanel.w, kPanel.h})});
    files.push_back({Img("popup_icon.bmp"), NoticeIcon(scene)});
    files.push_back({Img("popup_ok_nor.bmp"), DialogButton(scene, "확인", true, false)});
    files.push_back({Img("popup_ok_sel.bmp"), DialogButton(scene, "확인", true, true)});
    files.push_back({Img("popup_no_nor.bmp"), DialogButton(scene, "취소", false, false)});
    files.push_back({Img("popup_no_sel.bmp"), DialogButton(scene, "취소", false, true)});
}
