#include "debug/bdebug_palette.h"

namespace VadiZov {

const PaletteEntry kDebugPalette[kDebugPaletteSize] = {
    {255, 0, 0},   {0, 255, 0},    {0, 0, 255},   {255, 255, 0}, {255, 0, 255},  {0, 255, 255},
    {96, 128, 200}, {196, 8, 0},   {120, 0, 196}, {90, 255, 255}, {63, 102, 190}, {235, 135, 63},
};

// Ground model 0, the terrain without layers, is earth brown: the beams' green over a field of
// green patches could not be told apart.
const PaletteEntry kGroundModelPalette[kGroundModelPaletteSize] = {
    {150, 125, 95}, {120, 120, 120}, {190, 175, 130}, {100, 125, 70}, {75, 95, 115},  {145, 75, 60},
    {215, 215, 200}, {60, 110, 105}, {135, 100, 135}, {170, 160, 85}, {85, 80, 75},   {205, 150, 135},
};

namespace {

color entryOf(const PaletteEntry* table, int size, int index, uint8_t alpha)
{
    const PaletteEntry& e = table[((index % size) + size) % size];
    return color{e.r, e.g, e.b, alpha};
}

} // namespace

color paletteColor(int index, uint8_t alpha) { return entryOf(kDebugPalette, kDebugPaletteSize, index, alpha); }

color groundModelPaletteColor(int groundModel, uint8_t alpha)
{
    return entryOf(kGroundModelPalette, kGroundModelPaletteSize, groundModel, alpha);
}

} // namespace VadiZov
