// What the debug picture shows over the scene, in picture coordinates: the ground-model legend
// the library sent, a scale bar in metres and the simulated time of the drawing.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "host/host_debug_projection.h"

namespace VadiZov::host {

struct LegendEntry {
    int id = 0;
    std::string name;
    color colour;
};

constexpr color kOverlayColour{230, 230, 230, 255};

struct ScaleBar {
    double metres = 0.0;  // 0: none fits
    std::string label;
};

// The longest of 1, 2 or 5 times a power of ten that is at most `mostMetres`, with its label
// ("2 m", "0.5 m").
ScaleBar scaleBarFor(double mostMetres);

// "t = 14.983 s"
std::string simulatedTimeLabel(double seconds);

void drawLegend(cairo_t* cr, const std::vector<LegendEntry>& legend);
// Bottom left, a quarter of the picture's width at most.
void drawScaleBar(cairo_t* cr, const Projection& pr);
// Top right.
void drawSimulatedTime(cairo_t* cr, double seconds);

} // namespace VadiZov::host
