/*
 * Cairo and Pango helpers shared by the picture families. A picture starts either transparent or
 * as a copy of the scene under a rectangle. RoundedRect only adds a path, so the caller chooses to
 * fill, fill_preserve or stroke it. SetColour and VerticalGradient set the source for the next
 * fill or stroke. SoftShadow, DrawText and DrawRoofSign draw at once.
 */
#include "tools/tavo-mkdevice/art_canvas.h"

#include <pango/pangocairo.h>

#include <cmath>

Surface NewSurface(int nWidth, int nHeight)
{
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight));
}

Surface Underlay(cairo_surface_t* pUnder, const ArtRect& rect)
{
    Surface surface = NewSurface(rect.w, rect.h);
    cairo_t* cr = cairo_create(surface.get());
    // Shifting the source by (-x, -y) puts the rectangle's top-left corner of pUnder at (0, 0) of
    // the new picture.
    cairo_set_source_surface(cr, pUnder, -rect.x, -rect.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

void SetColour(cairo_t* cr, const Rgb& c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    const double kQuarter = M_PI / 2;
    // cairo_new_sub_path keeps a line from joining the current point to the first arc. The arcs
    // run clockwise from the top-right corner, and r should not exceed half of w or h.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kQuarter, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
    cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
    cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
    cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(pattern, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(pattern, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, pattern);
    // cairo_set_source holds its own reference to the pattern, so releasing it here is fine.
    cairo_pattern_destroy(pattern);
}

void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double dDepth)
{
    // Stacked translucent outlines approximate a blur well enough at this size.
    const int kSteps = 6;
    // Six outlines grow by 1.2 pixels per step, up to 7.2 pixels, and are shifted down by dDepth.
    // Where all six overlap, their 0.06 alphas add up to about 0.31.
    for (int i = kSteps; i >= 1; --i) {
        const double dGrow = i * 1.2;
        RoundedRect(cr, x - dGrow, y - dGrow + dDepth, w + 2 * dGrow, h + 2 * dGrow, r + dGrow);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
        cairo_fill(cr);
    }
}

void DrawText(cairo_t* cr, const std::string& strText, double x, double cy, double w, double dPixels, const Rgb& c,
              TextAlign align, bool bBold, double dSpacing)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "NanumGothic");
    pango_font_description_set_weight(font, bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute size means dPixels is in pixels, not points.
    pango_font_description_set_absolute_size(font, dPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    if (dSpacing != 0.0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(dSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, strText.c_str(), -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Centre the ink, not the line box: Hangul and digits sit differently in it.
    double dLeft = x - ink.x;
    // For example, with x 0, w 167, an ink width of 60 and ink.x of 2, dLeft is 51.5, which rounds
    // to 52.
    if (align == TextAlign::Centre) dLeft = x + (w - ink.width) / 2 - ink.x;
    if (align == TextAlign::Right) dLeft = x + w - ink.width - ink.x;
    // The ink box, not the line box, is centred on cy, and rounding puts the text on whole pixels.
    const double dTop = cy - ink.height / 2.0 - ink.y;
    cairo_move_to(cr, std::round(dLeft), std::round(dTop));
    SetColour(cr, c);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

void DrawRoofSign(cairo_t* cr, double x, double y, double w, const Rgb& c)
{
    // A taxi's roof light: a low trapezoid with a darker band for the lettering.
    const double h = w * 0.42;
    cairo_move_to(cr, x + w * 0.16, y);
    cairo_line_to(cr, x + w * 0.84, y);
    cairo_curve_to(cr, x + w * 0.92, y, x + w * 0.95, y + h * 0.3, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_curve_to(cr, x + w * 0.05, y + h * 0.3, x + w * 0.08, y, x + w * 0.16, y);
    cairo_close_path(cr);
    SetColour(cr, c);
    cairo_fill(cr);
    // The dark band is 60% of the width and 36% of the height, and starts 34% down.
    RoundedRect(cr, x + w * 0.2, y + h * 0.34, w * 0.6, h * 0.36, h * 0.12);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_fill(cr);
}
