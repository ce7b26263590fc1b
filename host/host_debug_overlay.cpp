/*
 * Draws what lies over the debug scene, in picture coordinates: a legend stacked down from the top
 * left, a scale bar at the bottom left and the simulated time at the top right. Each label sits
 * over a translucent backdrop. scaleBarFor and simulatedTimeLabel only compute numbers and texts
 * and need no cairo context.
 */
#include "host/host_debug_overlay.h"

#include <cmath>
#include <cstdio>

#include "host/host_debug_cairo.h"
#include "host/host_printable.h"

namespace VadiZov::host {

namespace {

constexpr double kEdge = 12.0;  // from the picture's border, inside the scene's margin
constexpr double kBarWidth = 2.0;
constexpr double kTickHeight = 5.0;

// The picture's background, mostly opaque, under a label, so that it reads over a wall or the ground.
void backdrop(cairo_t* cr, double left, double top, double right, double bottom)
{
    // Three pixels of padding on every side of the given box.
    cairo_rectangle(cr, left - 3.0, top - 3.0, right - left + 6.0, bottom - top + 6.0);
    cairo_set_source_rgba(cr, kPictureBackground, kPictureBackground, kPictureBackground, 0.75);
    cairo_fill(cr);
}

void showText(cairo_t* cr, double x, double baseline, const std::string& text)
{
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, drawableText(text).c_str());  // a name cut to the label may end mid-character
    // Clears the current point, so the next path does not start where the text ended.
    cairo_new_path(cr);
}

} // namespace

ScaleBar scaleBarFor(double mostMetres)
{
    ScaleBar bar;
    if (!(mostMetres > 0.0) || !std::isfinite(mostMetres))
        return bar;
    // Example: mostMetres 37 gives power 10. 5 × 10 = 50 is too long and 2 × 10 = 20 fits, so the
    // bar is 20 m. Steps are tried longest first, so the first fit is the longest.
    const double power = std::pow(10.0, std::floor(std::log10(mostMetres)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= mostMetres) {
            bar.metres = step * power;
            break;
        }
    }
    // log10 of a number just under a power of ten may round up to that power.
    if (bar.metres == 0.0)
        bar.metres = 5.0 * power / 10.0;
    char label[64];
    // %g drops trailing zeros, so 20 prints as "20 m" and 0.5 as "0.5 m".
    std::snprintf(label, sizeof label, "%g m", bar.metres);
    bar.label = label;
    return bar;
}

std::string simulatedTimeLabel(double seconds)
{
    char label[64];
    std::snprintf(label, sizeof label, "t = %.3f s", seconds);
    return label;
}

void drawLegend(cairo_t* cr, const std::vector<LegendEntry>& legend)
{
    selectPictureFont(cr);
    double y = 10.0;
    for (const LegendEntry& e : legend) {
        cairo_rectangle(cr, 10.0, y, 12.0, 12.0);
        // Alpha is forced to 255, so each swatch is opaque whatever opacity the library sent.
        setColour(cr, color{e.colour.r, e.colour.g, e.colour.b, 255});
        cairo_fill(cr);
        char label[300];
        // Names longer than the buffer are cut by snprintf.
        std::snprintf(label, sizeof label, "%d %s", e.id, e.name.empty() ? "(unnamed)" : e.name.c_str());
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        showText(cr, 28.0, y + 10.0, label);
        y += 16.0;
    }
}

void drawScaleBar(cairo_t* cr, const Projection& pr)
{
    // The longest allowed bar is a quarter of the picture's width, divided by the projection's
    // scale to give metres.
    const ScaleBar bar = scaleBarFor(kPictureWidth / 4.0 / pr.scale());
    if (bar.metres == 0.0)
        return;
    const double left = kEdge, right = kEdge + pr.length(bar.metres);
    const double y = kPictureHeight - kEdge;
    selectPictureFont(cr);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, bar.label.c_str(), &extents);
    backdrop(cr, left, y - kPictureFontSize, right + 6.0 + extents.x_advance, y + kBarWidth);
    cairo_move_to(cr, left, y - kTickHeight);
    cairo_line_to(cr, left, y);
    cairo_line_to(cr, right, y);
    cairo_line_to(cr, right, y - kTickHeight);
    cairo_set_line_width(cr, kBarWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    setColour(cr, kOverlayColour);
    cairo_stroke(cr);
    showText(cr, right + 6.0, y + 4.0, bar.label);
}

void drawSimulatedTime(cairo_t* cr, double seconds)
{
    const std::string label = simulatedTimeLabel(seconds);
    selectPictureFont(cr);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    // Right-aligned by the text's advance, so the label ends kEdge from the right border whatever
    // its length.
    const double left = kPictureWidth - kEdge - extents.x_advance, baseline = kEdge + kPictureFontSize * 0.5;
    backdrop(cr, left, baseline - kPictureFontSize, kPictureWidth - kEdge, baseline + 3.0);
    setColour(cr, kOverlayColour);
    showText(cr, left, baseline, label);
}

} // namespace VadiZov::host
