// The cairo settings every layer of the debug picture shares: colours as the library sends them,
// and the one font.
#pragma once

#include <cairo.h>

#include "velkor/types.h"

namespace VadiZov::host {

constexpr double kPictureFontSize = 11.0;
constexpr double kPictureBackground = 24.0 / 255.0;  // grey level

inline void setColour(cairo_t* cr, const color& c)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

inline void selectPictureFont(cairo_t* cr)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kPictureFontSize);
}

} // namespace VadiZov::host
