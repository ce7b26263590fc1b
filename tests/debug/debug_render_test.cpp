// A collector rendered into a recording host: the order and content of the host calls, the
// static-collision view with its selection and per-pass caps, the terrain ground-model view with
// its legend, and the bound on the terrain grid while the collector is disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "debug/bdebug_palette.h"
#include "object/bobject_debug_drawer.h"
#include "ground/bground_models.h"
#include "ground/bstatic_collider.h"
#include "ground/bterrain.h"
#include "object/bobject.h"
#include "tests/support/recording_debug_draw.h"
#include "tests/support/recording_host.h"

using namespace VadiZov;
using VadiZov::testing::RecordingDebugDraw;
using VadiZov::testing::sameColor;

namespace {

// Opaque white, used wherever the colour of a collected item plays no part in what is checked.
constexpr color kWhite{255, 255, 255, 255};

// Stands in for the game engine and keeps every executeJS call in order, with script text and
// integer stored apart, so tests can count legend updates and compare the exact script strings.
class LegendRecorder final : public VadiZov::testing::NullGameEngine {
public:
    void executeJS(const char* script, int value) override
    {
        // The pointer is copied into a std::string here, so the kept text does not depend on the
        // caller's buffer.
        scripts.push_back(script);
        values.push_back(value);
    }
    std::vector<std::string> scripts;
    std::vector<int> values;
};

// Each test gets a fresh object, drawer, collider, ground-model table, legend recorder and
// recording host. The world is wired to the fixture's own members, so a test can swap or null any
// of them.
class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        object = std::make_unique<BeamObjectImpl>();
        // The drawer is a raw pointer taken from the object, and the object is held for the whole
        // test.
        drawer = object->ownDebugDrawer();
        // world.terrain is left unset here; the terrain tests point it at a block of their own.
        world.collider = &collider;
        world.gameEngine = &legend;
        world.groundModels = &models;
    }

    // A horizontal triangle whose centroid is `centroid`, wound so its normal is -z.
    void addFlatTriangle(const float3& centroid)
    {
        // The corners relative to the argument are (-1,-1), (2,-1) and (-1,2). Their mean is
        // ((-1+2-1)/3, (-1-1+2)/3) = (0,0), so the centroid lands exactly on the argument.
        collider.addTriangle(centroid + float3(-1.0f, -1.0f, 0.0f), centroid + float3(2.0f, -1.0f, 0.0f),
                             centroid + float3(-1.0f, 2.0f, 0.0f));
    }

    std::unique_ptr<BeamObjectImpl> object;
    debugdrawer* drawer = nullptr;
    StaticCollider collider;
    GroundModelTable models;
    LegendRecorder legend;
    // world holds only pointers to members declared above it, and those members are destroyed
    // after it.
    DebugWorld world;
    RecordingDebugDraw host;
};

TEST_F(Render, EmptyCollectorWithoutFlagsOnlyTakesTheFocus)
{
    addFlatTriangle(float3());
    collider.commit(true);
    drawer->render(host, float3(4, 5, 6), world);
    // The committed triangle is not drawn because drawCollisionTris is off, and with no terrain
    // view no legend script is sent either.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(legend.scripts.empty());
    EXPECT_EQ(drawer->lastFocusPos.x, 4.0f);
    EXPECT_EQ(drawer->lastFocusPos.z, 6.0f);
}

TEST_F(Render, CallsComeInTheirOrderWithWhatWasCollectedAndNothingIsEmptied)
{
    drawer->drawText(float3(1, 0, 0), color{1, 2, 3, 4}, "first");
    drawer->addBeam3d(float3(0, 0, 0), float3(0, 0, 1), 0.3f, kWhite);
    drawer->drawSphere(0.5f, float3(2, 2, 2), kWhite);
    drawer->drawText(float3(2, 0, 0), kWhite, "second");
    drawer->addSquare(float3(), color{9, 9, 9, 9}, 1.0f);
    drawer->drawLine(float3(0, 0, 0), float3(1, 1, 1), color{5, 6, 7, 8});

    // Two rounds: a render must leave the collected items in place so that the second round gives
    // identical calls. The host keeps appending, so its calls are cleared by hand.
    for (int round = 0; round < 2; ++round) {
        host.calls.clear();
        drawer->render(host, float3(), world);
        // Calls come grouped by kind (lines, triangles, sphere, beam3d), with the texts last in
        // the order they were collected, whatever the order of collection was.
        const std::vector<std::string> expected = {"lines", "triangles", "sphere", "beam3d", "text", "text"};
        ASSERT_EQ(host.ops(), expected) << "round " << round;
        EXPECT_EQ(host.calls[0].points.size(), 2u);
        // Colours are kept per point, so colours[1] belongs to the line's end point.
        EXPECT_TRUE(sameColor(host.calls[0].colours[1], color{5, 6, 7, 8}));
        // The square became six triangle points, that is two triangles.
        EXPECT_EQ(host.calls[1].points.size(), 6u);
        EXPECT_EQ(host.calls[2].radius, 0.5f);
        EXPECT_EQ(host.calls[3].radius, 0.3f);
        EXPECT_EQ(host.calls[3].points[1].z, 1.0f);
        EXPECT_EQ(host.calls[4].text, "first");
        EXPECT_TRUE(sameColor(host.calls[4].colours[0], color{1, 2, 3, 4}));
        EXPECT_EQ(host.calls[5].text, "second");
    }
}

TEST_F(Render, StaticTrianglesAreSelectedStrictlyWithinTwentyOfTheFocus)
{
    addFlatTriangle(float3(20.0f, 0.0f, 0.0f));   // exactly 20: not drawn
    addFlatTriangle(float3(0.0f, 19.99f, 0.0f));  // drawn
    addFlatTriangle(float3(0.0f, 0.0f, -25.0f));  // z counts too
    collider.commit(true);
    drawer->drawCollisionTris = true;
    drawer->render(host, float3(), world);
    // Only the triangle at 19.99 is chosen. It gives one pass each for faces (3 points), edges (6
    // points, three segments) and its normal (2 points).
    ASSERT_EQ(host.ops(), (std::vector<std::string>{"triangles", "lines", "lines"}));
    ASSERT_EQ(host.calls[0].points.size(), 3u);
    ASSERT_EQ(host.calls[1].points.size(), 6u);
    ASSERT_EQ(host.calls[2].points.size(), 2u);

    // Corners shrunk to 0.95 towards the centroid and lifted 0.06 along the unit normal (-z).
    const float3 c(0.0f, 19.99f, 0.0f);
    const float3& a = host.calls[0].points[0];
    // Corner A is c + (-1,-1,0). Scaled by 0.95 about c it becomes (c.x - 0.95, c.y - 0.95), and
    // the lift of 0.06 along -z gives z = -0.06.
    EXPECT_FLOAT_EQ(a.x, c.x - 0.95f);
    EXPECT_FLOAT_EQ(a.y, c.y - 0.95f);
    EXPECT_FLOAT_EQ(a.z, -0.06f);
    EXPECT_TRUE(sameColor(host.calls[0].colours[2], color{160, 160, 160, 60}));
    // Edges A'B', B'C', C'A'.
    EXPECT_EQ(host.calls[1].points[0].x, host.calls[1].points[5].x);
    EXPECT_EQ(host.calls[1].points[1].x, host.calls[1].points[2].x);
    EXPECT_TRUE(sameColor(host.calls[1].colours[0], color{208, 208, 208, 230}));
    // Normal from the unshrunk centroid, 0.6 long.
    EXPECT_FLOAT_EQ(host.calls[2].points[0].y, 19.99f);
    EXPECT_FLOAT_EQ(host.calls[2].points[0].z, 0.0f);
    EXPECT_FLOAT_EQ(host.calls[2].points[1].z, -0.6f);
    EXPECT_TRUE(sameColor(host.calls[2].colours[1], color{255, 255, 255, 255}));
}

TEST_F(Render, EachStaticPassStopsAtSixtyThousandPoints)
{
    // This is a 100 by 300 grid spanning x 0 to 9.9 and y 0 to 14.95. Its farthest centroid from
    // the focus (5,5,0) is sqrt(4.9² + 9.95²) ≈ 11.1, under 20, so all 30000 are selected.
    for (int i = 0; i < 30000; ++i)
        addFlatTriangle(float3(float(i % 100) * 0.1f, float(i / 100) * 0.05f, 0.0f));
    addFlatTriangle(float3(100.0f, 0.0f, 0.0f));  // far: never selected
    collider.commit(true);
    drawer->drawCollisionTris = true;
    drawer->render(host, float3(5.0f, 5.0f, 0.0f), world);
    ASSERT_EQ(host.ops(), (std::vector<std::string>{"triangles", "lines", "lines"}));
    // The 60000-point cap holds per pass: 3 points a face allows 20000, 6 points a triangle's
    // edges allows 10000, and 2 points a normal fits all 30000.
    EXPECT_EQ(host.calls[0].points.size(), 60000u);  // 20000 faces
    EXPECT_EQ(host.calls[1].points.size(), 60000u);  // 10000 triangles' edges
    EXPECT_EQ(host.calls[2].points.size(), 60000u);  // all 30000 normals
    // The normals pass reaches the last triangle: its centroid starts the final segment.
    EXPECT_FLOAT_EQ(host.calls[2].points[59998].x, 9.9f);
    EXPECT_FLOAT_EQ(host.calls[2].points[59998].y, 14.95f);
}

TEST_F(Render, WithoutAKeptStaticCopyThereIsNothingToDraw)
{
    addFlatTriangle(float3());
    // commit(false) keeps no copy for drawing, so the flag alone brings nothing. A null collider
    // likewise gives no call.
    collider.commit(false);
    drawer->drawCollisionTris = true;
    drawer->render(host, float3(), world);
    EXPECT_TRUE(host.calls.empty());
    world.collider = nullptr;
    drawer->render(host, float3(), world);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Render, TerrainViewOutsideTheTerrainShowsGroundModelZero)
{
    TerrainBlock terrain;  // empty: every point is outside
    world.terrain = &terrain;
    drawer->drawTerrainDebug = true;
    drawer->enabled = true;
    drawer->render(host, float3(100.0f, 100.0f, 50.0f), world);

    ASSERT_EQ(host.ops(), (std::vector<std::string>{"lines", "triangles"}));
    const size_t lines = host.calls[0].points.size(), triangles = host.calls[1].points.size();
    const size_t gridPoints = lines / 2;
    // Either grid size is accepted; each grid point gives one vertical segment of 2 line points
    // and 12 triangle points.
    EXPECT_TRUE(gridPoints == 25 * 25 || gridPoints == 26 * 26) << gridPoints;
    EXPECT_EQ(triangles, gridPoints * 12);
    for (const color& c : host.calls[1].colours)
        ASSERT_TRUE(sameColor(c, color{150, 125, 95, 180}));
    for (size_t i = 0; i < lines; i += 2) {
        ASSERT_FLOAT_EQ(host.calls[0].points[i].z, 0.1f);      // base at height 0.1
        ASSERT_FLOAT_EQ(host.calls[0].points[i + 1].z, 0.1f);  // no depth
    }
    // The first grid point lies 2.5 below the focus in both x and y: 100 - 2.5 = 97.5.
    EXPECT_FLOAT_EQ(host.calls[0].points[0].x, 97.5f);
    EXPECT_FLOAT_EQ(host.calls[0].points[0].y, 97.5f);
    ASSERT_EQ(legend.scripts.size(), 1u);
    EXPECT_EQ(legend.scripts[0],
              "updateGroundModelDebug({'name':'','color':{'r':150,'g':125,'b':95,'a':180},'id':0,});");
    // The legend script is sent once per render, together with the model id as the integer.
    EXPECT_EQ(legend.values[0], 0);
}

TEST_F(Render, TerrainViewShowsTheCellsModelAndDepth)
{
    models.setGroundModel(groundModel(), "ASPHALT");
    models.setGroundModel(groundModel(), "mud's \\edge");
    const std::vector<uint16_t> heights(9, 100);
    const std::vector<uint8_t> layers(9, 1);
    const std::vector<uint8_t> depths(9, 255 - 50);  // the host sends depth inverted
    TerrainConfig config;
    config.heightMap = heights.data();
    // The size is in bytes: 9 heights of 2 bytes each give 18.
    config.heightMapSize = int32_t(heights.size() * 2);
    config.layerMap = layers.data();
    config.layerMapSize = 9;
    config.secondMap = depths.data();
    config.secondMapSize = 9;
    // The layer names differ in case from the registered model names. Layer 1 still resolves to
    // model 1, which is "mud's \\edge", as the legend's id and name show.
    const char* names[] = {"asphalt", "MUD'S \\EDGE"};
    config.layerMaterialNames[0] = names[0];
    config.layerMaterialNames[1] = names[1];
    config.layerCount = 2;
    config.width = 3;
    config.height = 3;
    config.squareSizeX = config.squareSizeY = 10.0f;
    config.heightScale = 0.01f;
    config.depthScale = 0.02f;
    TerrainBlock terrain;
    terrain.setTerrainData(config, models);
    world.terrain = &terrain;
    drawer->drawTerrainDebug = true;
    drawer->render(host, float3(10.0f, 10.0f, 0.0f), world);

    ASSERT_EQ(host.ops(), (std::vector<std::string>{"lines", "triangles"}));
    // Height 1 m, base 0.1 above it, the line up by 50 depth steps of 0.02.
    EXPECT_FLOAT_EQ(host.calls[0].points[0].z, 1.1f);
    EXPECT_FLOAT_EQ(host.calls[0].points[1].z, 2.1f);
    EXPECT_TRUE(sameColor(host.calls[0].colours[0], color{120, 120, 120, 180}));  // model 1
    ASSERT_EQ(legend.scripts.size(), 1u);
    // The name is the model table's own spelling, with its quote and backslash escaped.
    EXPECT_EQ(legend.scripts[0], "updateGroundModelDebug({'name':'mud\\'s \\\\edge','color':{'r':120,'g':120,'b':120,"
                                 "'a':180},'id':1,});");
}

TEST_F(Render, LegendTextsTakeTheModelsColourAndEscapeNames)
{
    struct Case {
        int model;
        const char* name;
        std::string expected;
    } cases[] = {
        {3, nullptr, "updateGroundModelDebug({'name':'','color':{'r':100,'g':125,'b':70,'a':180},'id':3,});"},
        {11, "ICE", "updateGroundModelDebug({'name':'ICE','color':{'r':205,'g':150,'b':135,'a':180},'id':11,});"},
        {200, "", "updateGroundModelDebug({'name':'','color':{'r':135,'g':100,'b':135,'a':180},'id':200,});"},
        {0, "');alert(1);('",
         "updateGroundModelDebug({'name':'\\');alert(1);(\\'','color':{'r':150,'g':125,'b':95,'a':180},'id':0,});"},
    };
    // A null name gives an empty string, and the colour follows the model id from the palette. A
    // quote inside a name is escaped, so the name stays a single string literal.
    for (const Case& c : cases)
        EXPECT_EQ(groundModelLegendScript(c.model, c.name), c.expected) << c.model;

    struct Escape {
        const char* in;
        std::string out;
    } escapes[] = {{"plain", "plain"},   {"a'b", "a\\'b"},         {"back\\slash", "back\\\\slash"},
                   {"q\"q", "q\\\"q"},   {"line\nbreak\r", "line\\nbreak\\r"}, {"\x01", "\\x01"},
                   {"sep\xE2\x80\xA8", "sep\\u2028"}, {"caf\xC3\xA9", "caf\xC3\xA9"}};
    // Quotes, backslashes, line breaks and control bytes are escaped, and so is U+2028 (UTF-8 E2
    // 80 A8). Other multi-byte UTF-8 passes through unchanged.
    for (const Escape& e : escapes)
        EXPECT_EQ(escapeForJavaScriptString(e.in), e.out) << e.in;
}

// Every colour the two views draw in must stand apart from every beam type's, or an object drawn
// over the ground or a wall disappears in it (or a wall's edge reads as a broken beam).
TEST_F(Render, ViewsDrawInColoursFarFromEveryBeamColour)
{
    std::vector<color> beamColours;
    // Types 0 to 7 are sampled at full alpha; alpha plays no part in the distance below.
    for (int type = 0; type <= 7; ++type)  // 7: any type without a colour of its own
        beamColours.push_back(beamTypeColor(type, 255));
    auto nearestBeam = [&](const color& c) {
        double nearest = 1e9;
        for (const color& b : beamColours)
            nearest = std::min(nearest, std::hypot(double(c.r) - b.r, double(c.g) - b.g, double(c.b) - b.b));
        return nearest;
    };
    constexpr double kApart = 70.0;  // of 441 between black and white

    addFlatTriangle(float3());
    collider.commit(true);
    drawer->drawCollisionTris = true;
    drawer->render(host, float3(), world);
    // One triangle gives three calls (faces, edges, normal); only the first point's colour of each
    // call is checked.
    ASSERT_EQ(host.calls.size(), 3u);
    for (const auto& call : host.calls)
        EXPECT_GE(nearestBeam(call.colours[0]), kApart) << int(call.colours[0].r) << "," << int(call.colours[0].g);
    // Every possible model id from 0 to 255 is checked against the beam colours.
    for (int model = 0; model < 256; ++model) {
        const color patch = groundModelPaletteColor(model, 180);
        EXPECT_GE(nearestBeam(patch), kApart) << "ground model " << model;
    }
}

TEST_F(Render, WithoutAGameEngineThePatchesStillComeButNoLegend)
{
    world.gameEngine = nullptr;
    drawer->drawTerrainDebug = true;
    // No terrain is set here either, and the grid of patches still comes; only the legend needs
    // the game engine.
    drawer->render(host, float3(), world);
    EXPECT_EQ(host.ops(), (std::vector<std::string>{"lines", "triangles"}));
}

TEST_F(Render, EnabledCollectorGetsOneGridPerRenderUntilTheFrameClears)
{
    drawer->drawTerrainDebug = true;
    drawer->enabled = true;
    // While enabled, each render appends a whole grid to the collected items, and clear() empties
    // them again.
    drawer->render(host, float3(), world);
    const size_t oneGrid = drawer->trianglePoints.size();
    drawer->render(host, float3(), world);
    EXPECT_EQ(drawer->trianglePoints.size(), 2 * oneGrid);
    // One legend script is sent per render.
    EXPECT_EQ(legend.scripts.size(), 2u);
    drawer->clear();
    drawer->render(host, float3(), world);
    EXPECT_EQ(drawer->trianglePoints.size(), oneGrid);
}

TEST_F(Render, DisabledCollectorKeepsOnlyTheLatestGridAndWhatScriptsDrew)
{
    drawer->drawTerrainDebug = true;
    drawer->drawLine(float3(-1, 0, 0), float3(-2, 0, 0), kWhite);
    // While disabled, a render replaces the grid it added last time instead of adding another one.
    drawer->render(host, float3(), world);
    const size_t lines = drawer->linePoints.size(), triangles = drawer->trianglePoints.size();
    drawer->drawLine(float3(-3, 0, 0), float3(-4, 0, 0), kWhite);
    for (int i = 0; i < 50; ++i)
        drawer->render(host, float3(float(i) * 0.01f, 0.0f, 0.0f), world);
    // After 50 renders only the second drawLine's 2 points were added; the grid size itself did
    // not grow.
    EXPECT_EQ(drawer->linePoints.size(), lines + 2);
    EXPECT_EQ(drawer->lineColors.size(), lines + 2);
    EXPECT_EQ(drawer->trianglePoints.size(), triangles);
    EXPECT_EQ(drawer->triangleColors.size(), triangles);
    // What the script drew stays, in its order, around the grid that moved with the focus.
    EXPECT_EQ(drawer->linePoints[0].x, -1.0f);
    EXPECT_EQ(drawer->linePoints[2].x, -3.0f);
    // The grid is re-added after both script lines, so it starts at index 4. The last focus x is
    // 49 × 0.01 = 0.49, and the grid starts 2.5 before it.
    EXPECT_FLOAT_EQ(drawer->linePoints[4].x, 0.49f - 2.5f);
}

} // namespace
