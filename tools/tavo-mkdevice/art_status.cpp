// The status area: GPS clock panels, state lamps, antenna levels and the
// volume button's two faces.
#include <cmath>

#include "tools/tavo-mkdevice/art_canvas.h"

namespace {

// Screen coordinates; each face starts from scene.home, so DrawSceneArt must have run first.
constexpr ArtRect kClock = {286, 2, 129, 80};
constexpr ArtRect kLamp = {420, 44, 93, 36};
constexpr ArtRect kAntenna = {438, 10, 54, 25};
constexpr ArtRect kVolume = {522, 0, 139, 88};

std::string Img(const std::string& strName) { return std::string(kImgDir) + strName; }

// The date and time are drawn over this by the launcher in light blue (fix)
// or yellow (no fix); the panel repeats that colour in its rim and dot.
Surface ClockPanel(const Scene& scene, bool bFix)
{
    Surface surface = Underlay(scene.home.get(), kClock);
    cairo_t* cr = cairo_create(surface.get());
    // Rim and dot follow the colour the launcher uses for the text.
    const Rgb rim = bFix ? RgbOf(0x3FA7E0) : RgbOf(0x8A7A2A);
    // Inset 1.5 px so the 1.5 px stroke stays inside the picture.
    RoundedRect(cr, 1.5, 1.5, kClock.w - 3, kClock.h - 3, 12);
    VerticalGradient(cr, 0, kClock.h, RgbOf(0x0C192C), RgbOf(0x10223B));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetColour(cr, rim, 0.85);
    cairo_stroke(cr);
    // The state dot in the upper right corner, hollow without a fix.
    cairo_arc(cr, kClock.w - 10, 10, 3.2, 0, 2 * M_PI);
    if (bFix) {
        SetColour(cr, RgbOf(0x68D3FF));
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 1.2);
        SetColour(cr, RgbOf(0xC9B040));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return surface;
}

// A lit lens in a dark capsule; gray reads as a lamp that is off.
Surface Lamp(const Scene& scene, const Rgb& light, bool bLit)
{
    Surface surface = Underlay(scene.home.get(), kLamp);
    cairo_t* cr = cairo_create(surface.get());
    RoundedRect(cr, 2, 3, kLamp.w - 4, kLamp.h - 6, 15);
    SetColour(cr, RgbOf(0x08111E));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, palette::kLine);
    cairo_stroke(cr);
    // Lens inset: x 7, y 8, 79 x 20, radius 10, a full pill.
    const double x = 7, y = 8, w = kLamp.w - 14, h = kLamp.h - 16;
    RoundedRect(cr, x, y, w, h, h / 2);
    cairo_pattern_t* lens =
        cairo_pattern_create_radial(kLamp.w / 2.0, kLamp.h / 2.0, 2, kLamp.w / 2.0, kLamp.h / 2.0, w / 2);
    // An unlit lens dims its colour to 75%.
    const double dCore = bLit ? 1.0 : 0.75;
    // The centre stop adds 0.35 per channel, clamped at 1: a lit channel of 0.8 becomes 1.0, unlit
    // 0.95.
    cairo_pattern_add_color_stop_rgb(lens, 0, std::min(1.0, light.r * dCore + 0.35),
                                     std::min(1.0, light.g * dCore + 0.35), std::min(1.0, light.b * dCore + 0.35));
    cairo_pattern_add_color_stop_rgb(lens, 0.55, light.r * dCore, light.g * dCore, light.b * dCore);
    // The edge stop is 55% of the colour whether lit or not.
    cairo_pattern_add_color_stop_rgb(lens, 1, light.r * 0.55, light.g * 0.55, light.b * 0.55);
    cairo_set_source(cr, lens);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    // A glint along the top of the lens.
    RoundedRect(cr, x + 8, y + 1.5, w - 16, h * 0.32, h * 0.16);
    cairo_set_source_rgba(cr, 1, 1, 1, bLit ? 0.35 : 0.15);
    cairo_fill(cr);
    cairo_destroy(cr);
    return surface;
}

// A mast and six rising bars, `nLevel` of them lit.
Surface Antenna(const Scene& scene, int nLevel)
{
    Surface surface = Underlay(scene.home.get(), kAntenna);
    cairo_t* cr = cairo_create(surface.get());
    // At level 0 the mast is dimmed.
    const Rgb mast = nLevel > 0 ? palette::kText : palette::kTextDim;
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 2, 3);
    cairo_line_to(cr, 7, 11);
    cairo_line_to(cr, 12, 3);
    cairo_move_to(cr, 7, 3);
    cairo_line_to(cr, 7, 23);
    SetColour(cr, mast);
    cairo_stroke(cr);
    if (nLevel == 0) { // no signal: a small cross beside the mast
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 10, 16);
        cairo_line_to(cr, 15, 21);
        cairo_move_to(cr, 15, 16);
        cairo_line_to(cr, 10, 21);
        SetColour(cr, RgbOf(0xE0604F));
        cairo_stroke(cr);
    }
    // dLeft = 53 - 27.6 - 10 = 15.4, so the six bars span 15.4..53 inside the 54 px width.
    const double dBar = 4.6, dGap = 2.0, dLeft = 53 - 6 * dBar - 5 * dGap;
    for (int i = 0; i < 6; ++i) {
        // Heights 6, 9.4, ... 23 for i = 5; every bar ends at y 24.
        const double dHeight = 6 + i * 3.4;
        RoundedRect(cr, dLeft + i * (dBar + dGap), 24 - dHeight, dBar, dHeight, 1.2);
        if (i < nLevel)
            SetColour(cr, i < 2 && nLevel <= 2 ? palette::kAccent : palette::kText);
        else
            SetColour(cr, RgbOf(0x2C4566));
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return surface;
}

void Speaker(cairo_t* cr, double x, double cy, const Rgb& ink)
{
    // Box 9 px wide and 14 tall, then a cone out to x + 21 spanning 34 px.
    cairo_move_to(cr, x, cy - 7);
    cairo_line_to(cr, x + 9, cy - 7);
    cairo_line_to(cr, x + 21, cy - 17);
    cairo_line_to(cr, x + 21, cy + 17);
    cairo_line_to(cr, x + 9, cy + 7);
    cairo_line_to(cr, x, cy + 7);
    cairo_close_path(cr);
    SetColour(cr, ink);
    cairo_fill(cr);
}

// The launcher writes the step number in 76..119 x 22..56 of this picture.
Surface Volume(const Scene& scene, bool bMuted)
{
    Surface surface = Underlay(scene.home.get(), kVolume);
    cairo_t* cr = cairo_create(surface.get());
    // Panel inset 8.5 x 10.5, half-pixel aligned for the 1.2 px rim.
    RoundedRect(cr, 8.5, 10.5, kVolume.w - 17, kVolume.h - 21, 14);
    VerticalGradient(cr, 10, kVolume.h - 10, RgbOf(0x1E3A61), RgbOf(0x162D4D));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, palette::kEdge, 0.8);
    cairo_stroke(cr);
    const double cy = 39;
    Speaker(cr, 22, cy, bMuted ? palette::kTextDim : palette::kText);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (bMuted) {
        cairo_move_to(cr, 50, cy - 8);
        cairo_line_to(cr, 66, cy + 8);
        cairo_move_to(cr, 66, cy - 8);
        cairo_line_to(cr, 50, cy + 8);
        SetColour(cr, RgbOf(0xE0604F));
        cairo_stroke(cr);
        // The mute label sits in the same 76..120 band the launcher uses for the step number.
        DrawText(cr, "음소거", 76, cy, 44, 13, palette::kTextDim);
    } else {
        for (int i = 0; i < 2; ++i) {
            // Two arcs of radius 9 and 17 about x 44, spanning ±45 degrees; the new sub-path stops
            // the stroke joining them with a line.
            cairo_arc(cr, 44, cy, 9 + i * 8, -M_PI / 4, M_PI / 4);
            cairo_new_sub_path(cr);
        }
        SetColour(cr, palette::kAccent);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return surface;
}

} // namespace

// Reads scene.home, so DrawSceneArt must run first.
void DrawStatusArt(const Scene& scene, std::vector<ArtFile>& files)
{
    files.push_back({Img("la_clock_gpsoff.bmp"), ClockPanel(scene, false)});
    files.push_back({Img("la_clock_gpson.bmp"), ClockPanel(scene, true)});
    struct LampColour {
        const char* pszName;
        unsigned nHex;
    };
    const LampColour kLamps[] = {{"blue", 0x2F74FF},  {"red", 0xF03A3A},   {"brown", 0xA8652A},
                                 {"green", 0x2BC95A}, {"blue2", 0x32CFF5}, {"gray", 0x6E7887}};
    for (const LampColour& lamp : kLamps) {
        // Only the "gray" lamp is drawn unlit.
        const bool bLit = std::string(lamp.pszName) != "gray";
        files.push_back(
            {Img(std::string("la_indicator_") + lamp.pszName + ".bmp"), Lamp(scene, RgbOf(lamp.nHex), bLit)});
    }
    // Seven pictures, levels 0 to 6.
    for (int nLevel = 0; nLevel <= 6; ++nLevel)
        files.push_back({Img("antenna_lv" + std::to_string(nLevel) + ".bmp"), Antenna(scene, nLevel)});
    files.push_back({Img("launcher_vol.bmp"), Volume(scene, false)});
    files.push_back({Img("launcher_vol_mute.bmp"), Volume(scene, true)});
}
