// The terrain ground-model view: a grid of small patches around the focus, coloured by ground
// model, with a line up to the surface depth, and the legend of the models seen sent to the user
// interface.
#include <cstdio>
#include <cstdint>

#include "debug/bdebug_collector.h"
#include "debug/bdebug_palette.h"
#include "ground/bground_models.h"
#include "ground/bterrain.h"
#include "velkor/host.h"

namespace VadiZov {

namespace {

// The grid spans 2.5 each side of the focus in steps of 0.2, so up to 26 positions per axis; the
// float sum may drop the last one.
constexpr float kGridHalfWidth = 2.5f;
constexpr float kGridStep = 0.2f;
constexpr float kPatchLift = 0.1f;
constexpr float kBaseHalfSize = 0.08f;
constexpr float kTopHalfSize = 0.04f;
constexpr uint8_t kPatchAlpha = 180;

color groundModelColor(int groundModel) { return groundModelPaletteColor(groundModel, kPatchAlpha); }

// Both quote kinds are escaped because the name goes into a single-quoted literal. Other control
// bytes and DEL become \xNN, such as 0x01 to \x01. Bytes from 0x80 up pass through unchanged, so
// UTF-8 names survive.
void appendEscaped(std::string& out, unsigned char c)
{
    switch (c) {
    case '\\': out += "\\\\"; return;
    case '\'': out += "\\'"; return;
    case '"': out += "\\\""; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
        out += hex;
        return;
    }
    out += char(c);
}

} // namespace

std::string escapeForJavaScriptString(const char* text)
{
    std::string out;
    if (!text)
        return out;
    // Reading p[1] and p[2] stops at the terminator: a zero byte fails its comparison before the
    // next byte is read.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // U+2028 and U+2029 end a line inside a JavaScript string literal in older engines.
        if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
            out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
            // With the loop's ++p, this steps past all three bytes of the sequence.
            p += 2;
            continue;
        }
        appendEscaped(out, *p);
    }
    return out;
}

std::string groundModelLegendScript(int groundModel, const char* name)
{
    const color c = groundModelColor(groundModel);
    char tail[160];
    // Ground model 3 gives entry {100,125,70} at alpha 180:
    // "','color':{'r':100,'g':125,'b':70,'a':180},'id':3,});". The leading quote closes the name's
    // literal.
    std::snprintf(tail, sizeof tail, "','color':{'r':%d,'g':%d,'b':%d,'a':%d},'id':%d,});", c.r, c.g, c.b, c.a,
                  groundModel);
    // A null name becomes an empty name.
    return "updateGroundModelDebug({'name':'" + escapeForJavaScriptString(name) + tail;
}

void DebugCollector::dropPreviousTerrainGrid()
{
    if (!terrainGridKept_)
        return;
    terrainGridKept_ = false;
    // If the lists were cleared or shrank since the grid was recorded, the range no longer marks
    // that grid, and nothing is erased.
    if (terrainLines_.end > linePoints.size() || terrainTriangles_.end > trianglePoints.size())
        return;
    // The same range is erased from points and colours so the pairs stay aligned.
    auto erase = [](auto& list, const ListRange& r) {
        list.erase(list.begin() + ptrdiff_t(r.begin), list.begin() + ptrdiff_t(r.end));
    };
    erase(linePoints, terrainLines_);
    erase(lineColors, terrainLines_);
    erase(trianglePoints, terrainTriangles_);
    erase(triangleColors, terrainTriangles_);
}

void DebugCollector::drawTerrainGroundModels(const float3& focus, const DebugWorld& world)
{
    // Enabled, the per-frame clear bounds the lists; disabled, nothing does, so each render
    // replaces its own grid.
    if (!enabled)
        dropPreviousTerrainGrid();
    // The start and end recorded around the grid let the next render erase exactly this grid.
    terrainLines_.begin = linePoints.size();
    terrainTriangles_.begin = trianglePoints.size();

    bool seen[256] = {};
    for (float x = focus.x - kGridHalfWidth; x <= focus.x + kGridHalfWidth; x += kGridStep) {
        for (float y = focus.y - kGridHalfWidth; y <= focus.y + kGridHalfWidth; y += kGridStep) {
            // Without terrain, cell stays 0: ground model 0, depth 0, height 0.
            uint16_t cell = 0;
            const float h = world.terrain ? world.terrain->getTerrainHeightAndGroundmodel(float3(x, y, 0.0f), cell)
                                          : 0.0f;
            // The low byte is the ground model and the high byte the depth. For example, 0x0305
            // gives model 5, with the top 3 times terrainDepthScale above the base.
            const int groundModel = cell & 0xFF;
            const int depth = cell >> 8;
            const float3 base(x, y, h + kPatchLift);
            const float3 top(x, y, (h + kPatchLift) + float(depth) * terrainDepthScale);
            seen[groundModel] = true;
            const color c = groundModelColor(groundModel);
            addSquare(base, c, kBaseHalfSize);
            drawLine(base, top, c);
            addSquare(top, c, kTopHalfSize);
        }
    }
    terrainLines_.end = linePoints.size();
    terrainTriangles_.end = trianglePoints.size();
    terrainGridKept_ = true;

    // The grid is drawn without a game engine; only the legend needs one.
    if (!world.gameEngine)
        return;
    // One legend script runs for each distinct model seen, in ascending id order.
    for (int g = 0; g < 256; ++g) {
        if (!seen[g])
            continue;
        const char* name = world.groundModels ? world.groundModels->nameOf(g) : nullptr;
        world.gameEngine->executeJS(groundModelLegendScript(g, name).c_str(), 0);
    }
}

} // namespace VadiZov
