// The host's own ground under the library's debug drawing: the terrain it placed and the static
// triangles it committed, in greys and earth tones that no beam type is drawn in.
#pragma once

#include <cairo.h>

#include <vector>

#include "host/host_debug_projection.h"
#include "host/host_static_file.h"
#include "host/host_terrain_file.h"

namespace VadiZov::host {

// The colours, for the docs' and the tests' sake.
constexpr color kTerrainGridColour{80, 68, 52, 255};
constexpr color kTerrainOutlineColour{176, 140, 96, 255};
constexpr color kTerrainBelowColour{48, 42, 34, 255};
constexpr color kStaticFaceColour{160, 160, 160, 96};
constexpr color kStaticEdgeColour{208, 208, 208, 255};

// From above: the terrain's grid cells (every cell while they are at least a few pixels apart)
// and the edge of the map. From the side: the ground's section through the focus (the object's
// position), filled below; off the map the ground is the plane z = 0, as the library has it.
void drawTerrain(cairo_t* cr, const PlacedHeightMap& terrain, const float3& focus, const Projection& pr);

// Every triangle that reaches into the picture: its face, then all edges over the faces.
void drawStaticTriangles(cairo_t* cr, const std::vector<HostTriangle>& triangles, const Projection& pr);

} // namespace VadiZov::host
