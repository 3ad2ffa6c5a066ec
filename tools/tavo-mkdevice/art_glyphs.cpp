// Icon glyphs of the launch tiles, drawn as cairo paths in a 64 x 64 box.
#include <cmath>
#include <map>

#include "tools/tavo-mkdevice/art_canvas.h"

namespace {

// A map pin over a folded map: navigation.
void Pin(cairo_t* cr, const Rgb& ink, const Rgb& accent)
{
    // The folded map at the foot.
    cairo_move_to(cr, 6, 50);
    cairo_line_to(cr, 22, 44);
    cairo_line_to(cr, 42, 50);
    cairo_line_to(cr, 58, 44);
    cairo_line_to(cr, 58, 58);
    cairo_line_to(cr, 42, 63);
    cairo_line_to(cr, 22, 57);
    cairo_line_to(cr, 6, 63);
    cairo_close_path(cr);
    SetColour(cr, ink, 0.35);
    cairo_fill(cr);
    // The pin: a circle drawn down to a point.
    cairo_move_to(cr, 32, 56);
    cairo_curve_to(cr, 24, 44, 14, 34, 14, 22);
    cairo_arc(cr, 32, 22, 18, M_PI, 2 * M_PI);
    cairo_curve_to(cr, 50, 34, 40, 44, 32, 56);
    cairo_close_path(cr);
    SetColour(cr, ink);
    cairo_fill(cr);
    cairo_arc(cr, 32, 22, 7.5, 0, 2 * M_PI);
    SetColour(cr, accent);
    cairo_fill(cr);
}

// A heading arrow in a ring: route guidance.
void Arrow(cairo_t* cr, const Rgb& ink, const Rgb& accent)
{
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, 32, 32, 27, 0, 2 * M_PI);
    SetColour(cr, ink);
    cairo_stroke(cr);
    cairo_move_to(cr, 32, 12);
    cairo_line_to(cr, 47, 48);
    cairo_line_to(cr, 32, 40);
    cairo_line_to(cr, 17, 48);
    cairo_close_path(cr);
    SetColour(cr, accent);
    cairo_fill(cr);
    cairo_move_to(cr, 32, 12);
    cairo_line_to(cr, 32, 40);
    cairo_line_to(cr, 17, 48);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
}

// A television with rabbit ears and a play mark: broadcast TV.
void Television(cairo_t* cr, const Rgb& ink, const Rgb& accent)
{
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 22, 6);
    cairo_line_to(cr, 32, 17);
    cairo_line_to(cr, 43, 5);
    SetColour(cr, ink);
    cairo_stroke(cr);
    RoundedRect(cr, 4, 17, 56, 38, 7);
    cairo_fill(cr);
    RoundedRect(cr, 9, 22, 46, 28, 4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_move_to(cr, 27, 28);
    cairo_line_to(cr, 40, 36);
    cairo_line_to(cr, 27, 44);
    cairo_close_path(cr);
    SetColour(cr, accent);
    cairo_fill(cr);
    RoundedRect(cr, 20, 57, 24, 4, 2);
    SetColour(cr, ink);
    cairo_fill(cr);
}

// A camera with a reversing arrow: the rear camera.
void Camera(cairo_t* cr, const Rgb& ink, const Rgb& accent)
{
    RoundedRect(cr, 20, 10, 20, 10, 3);
    SetColour(cr, ink);
    cairo_fill(cr);
    RoundedRect(cr, 4, 16, 56, 38, 8);
    cairo_fill(cr);
    cairo_arc(cr, 32, 35, 14, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_arc(cr, 32, 35, 9, 0, 2 * M_PI);
    SetColour(cr, accent);
    cairo_fill(cr);
    cairo_arc(cr, 29, 32, 3, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    cairo_fill(cr);
    // Reversing chevrons under the body.
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (double dY : {56.0, 62.0}) {
        cairo_move_to(cr, 24, dY - 3);
        cairo_line_to(cr, 32, dY + 1);
        cairo_line_to(cr, 40, dY - 3);
    }
    SetColour(cr, ink, 0.6);
    cairo_stroke(cr);
}

// A taxi seen from the front, roof light lit: the call program.
void Taxi(cairo_t* cr, const Rgb& ink, const Rgb& accent)
{
    DrawRoofSign(cr, 22, 4, 20, accent);
    // Body with the windscreen cut out.
    cairo_move_to(cr, 14, 18);
    cairo_line_to(cr, 50, 18);
    cairo_line_to(cr, 56, 32);
    cairo_line_to(cr, 60, 34);
    cairo_line_to(cr, 60, 52);
    cairo_line_to(cr, 4, 52);
    cairo_line_to(cr, 4, 34);
    cairo_line_to(cr, 8, 32);
    cairo_close_path(cr);
    SetColour(cr, ink);
    cairo_fill(cr);
    cairo_move_to(cr, 17, 22);
    cairo_line_to(cr, 47, 22);
    cairo_line_to(cr, 52, 32);
    cairo_line_to(cr, 12, 32);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    // Head lamps and grille.
    for (double dX : {13.0, 51.0}) {
        cairo_arc(cr, dX, 41, 4.5, 0, 2 * M_PI);
        SetColour(cr, accent);
        cairo_fill(cr);
    }
    RoundedRect(cr, 22, 38, 20, 6, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_fill(cr);
    // Wheels.
    for (double dX : {8.0, 46.0}) {
        RoundedRect(cr, dX, 50, 10, 10, 3);
        SetColour(cr, ink, 0.7);
        cairo_fill(cr);
    }
}

} // namespace

void DrawGlyph(cairo_t* cr, const std::string& strName, double x, double y, const Rgb& ink, const Rgb& accent)
{
    using Draw = void (*)(cairo_t*, const Rgb&, const Rgb&);
    static const std::map<std::string, Draw> kGlyphs = {
        {"pin", Pin}, {"arrow", Arrow}, {"tv", Television}, {"camera", Camera}, {"taxi", Taxi}};
    const auto it = kGlyphs.find(strName);
    if (it == kGlyphs.end()) return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    it->second(cr, ink, accent);
    cairo_restore(cr);
}
