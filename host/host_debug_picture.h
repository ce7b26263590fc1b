// Draws one captured debug render as an SVG or PNG picture with cairo: seen from above (x right,
// y up) or from the side (x right, z up), fitted to the picture, over the ground the host placed,
// with the ground-model legend the library sent through executeJS, a scale bar and the time.
#pragma once

#include <string>
#include <vector>

#include "host/host_debug_draw.h"
#include "host/host_debug_overlay.h"
#include "host/host_debug_projection.h"
#include "host/host_static_file.h"
#include "host/host_terrain_file.h"

namespace VadiZov::host {

enum class PictureFormat { svg, png };

// What the host knows besides the render: the ground it placed and when the drawing was made.
struct PictureScene {
    const PlacedHeightMap* terrain = nullptr;                     // null: no ground drawn
    const std::vector<HostTriangle>* staticTriangles = nullptr;  // null: none
    float3 focus;                                                // where the render was asked for
    double simulatedSeconds = 0.0;
};

// Reads one "updateGroundModelDebug({'name':'...','color':{...},'id':N,});" script; false for
// any other text.
bool parseLegendScript(const std::string& script, LegendEntry* entry);

// False with a reason when the file cannot be written.
bool writeDebugPicture(const HostDebugCapture& capture, const std::vector<LegendEntry>& legend,
                       const PictureScene& scene, DebugView view, PictureFormat format, const std::string& path,
                       std::string* error);

} // namespace VadiZov::host
