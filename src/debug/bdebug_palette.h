// The debug colours: the twelve shared by the beam types (bobject_debug_drawer.h), and the
// ground models' own, which are muted and unlike every beam type's so that an object drawn over
// the terrain view stays visible.
#pragma once

#include <cstdint>

#include "velkor/types.h"

namespace VadiZov {

constexpr int kDebugPaletteSize = 12;
constexpr int kGroundModelPaletteSize = 12;

struct PaletteEntry {
    uint8_t r, g, b;
};

extern const PaletteEntry kDebugPalette[kDebugPaletteSize];
extern const PaletteEntry kGroundModelPalette[kGroundModelPaletteSize];

// Palette entry `index` (taken modulo the palette size) with the given alpha.
color paletteColor(int index, uint8_t alpha);

// The colour of ground model `groundModel` (taken modulo the ground palette's size).
color groundModelPaletteColor(int groundModel, uint8_t alpha);

} // namespace VadiZov
