// The home screen's background and its logo band.
#include "tools/tavo-mkdevice/art_canvas.h"

namespace {

// Full screen, 800 x 480.
constexpr ArtRect kScreen = {0, 0, 800, 480};
// Band between the status bar (ends at 88) and the footer (starts at 398), 310 px high.
constexpr ArtRect kLogo = {0, 88, 800, 310};
constexpr double kBarBottom = 88;
constexpr double kFooterTop = 398;

// Roof sign 40 px wide at x, brand lettering from x + 52, subtitle one pixel further right.
void DrawBrand(cairo_t* cr, double x, double cy)
{
    DrawRoofSign(cr, x, cy - 8, 40, palette::kAccent);
    DrawText(cr, "TAVO", x + 52, cy - 6, 120, 30, palette::kText, TextAlign::Left, true, 4);
    DrawText(cr, "TAXI TERMINAL", x + 53, cy + 19, 140, 10, palette::kTextDim, TextAlign::Left, true, 2.4);
}

Surface DrawBackground()
{
    Surface surface = NewSurface(kScreen.w, kScreen.h);
    cairo_t* cr = cairo_create(surface.get());
    VerticalGradient(cr, 0, kScreen.h, palette::kNavy, palette::kNight);
    // Painting the gradient fills the whole surface before the bars are drawn on top.
    cairo_paint(cr);

    // Status bar.
    cairo_rectangle(cr, 0, 0, kScreen.w, kBarBottom);
    VerticalGradient(cr, 0, kBarBottom, RgbOf(0x1A3559), RgbOf(0x12264A));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kBarBottom - 2, kScreen.w, 2);
    SetColour(cr, palette::kLine);
    cairo_fill(cr);
    // Accent over the first 250 px of the 2 px divider.
    cairo_rectangle(cr, 0, kBarBottom - 2, 250, 2);
    SetColour(cr, palette::kAccent);
    cairo_fill(cr);
    // Centred on y 42, about the middle of the 88 px bar.
    DrawBrand(cr, 24, 42);

    // Footer.
    cairo_rectangle(cr, 0, kFooterTop, kScreen.w, kScreen.h - kFooterTop);
    VerticalGradient(cr, kFooterTop, kScreen.h, RgbOf(0x0C182A), RgbOf(0x08111D));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kFooterTop, kScreen.w, 1);
    SetColour(cr, palette::kLine);
    cairo_fill(cr);
    DrawText(cr, "오늘도 안전 운행하세요", 0, 440, kScreen.w, 17, RgbOf(0x56708F), TextAlign::Centre, true);
    cairo_destroy(cr);
    return surface;
}

Surface DrawLogo(cairo_surface_t* pBackground)
{
    Surface surface = Underlay(pBackground, kLogo);
    // Coordinates here are band-local: the glow centre (400, 110) is screen y 198.
    cairo_t* cr = cairo_create(surface.get());
    // A soft light behind the tiles.
    cairo_pattern_t* glow = cairo_pattern_create_radial(400, 110, 20, 400, 110, 460);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.20, 0.38, 0.64, 0.30);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.20, 0.38, 0.64, 0.0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    // The brand, large and faint, in the lower right corner.
    cairo_push_group(cr);
    // Right-aligned in x 470..784, band y 246, which is screen y 334.
    DrawText(cr, "TAVO", 470, 246, 314, 96, palette::kText, TextAlign::Right, true, 10);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.07);
    cairo_destroy(cr);
    return surface;
}

} // namespace

void DrawSceneArt(Scene& scene, std::vector<ArtFile>& files)
{
    // The background must exist before DrawLogo and the Underlay calls read it; scene.home is then
    // the background with the logo band composited at kLogo.
    scene.background = DrawBackground();
    Surface logo = DrawLogo(scene.background.get());
    scene.home = Underlay(scene.background.get(), kScreen);
    cairo_t* cr = cairo_create(scene.home.get());
    cairo_set_source_surface(cr, logo.get(), kLogo.x, kLogo.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The launcher background is written without the logo, which goes to its own file; logo is
    // moved since it is not used after compositing.
    files.push_back({std::string(kImgDir) + "launcher_bg.bmp", Underlay(scene.background.get(), kScreen)});
    files.push_back({std::string(kImgDir) + "tavo_logo.bmp", std::move(logo)});
}
