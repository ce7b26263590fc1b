// The host's debug picture: a small captured scene drawn to SVG (element counts and colours) and
// PNG (size and pixels), the fit around the object and the ground near it, the host's terrain and
// static triangles under the drawing, the scale bar and the time, the legend scripts read back,
// and velkor-host run with the options.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "object/bobject_debug_drawer.h"
#include "host/host_debug_ground.h"
#include "host/host_debug_picture.h"
#include "host/host_printable.h"

namespace fs = std::filesystem;
using namespace VadiZov;
using namespace VadiZov::host;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t countOf(const std::string& text, const std::string& fragment)
{
    size_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

class DebugPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("velkor-debug-picture-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void line(float3 a, float3 b, color c)
    {
        capture.linePoints.insert(capture.linePoints.end(), {a, b});
        capture.lineColors.insert(capture.lineColors.end(), {c, c});
    }
    void triangle(float3 a, float3 b, float3 c, color colour)
    {
        capture.trianglePoints.insert(capture.trianglePoints.end(), {a, b, c});
        capture.triangleColors.insert(capture.triangleColors.end(), 3, colour);
    }

    // Packed ARGB of the pixel, alpha premultiplied as cairo keeps it.
    static uint32_t pixel(cairo_surface_t* image, int x, int y)
    {
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    }

    // The picture of the capture over `scene`, read back as an image (destroy it after use).
    cairo_surface_t* renderPng(const PictureScene& scene, DebugView view)
    {
        const fs::path file = dir / "picture.png";
        std::string error;
        EXPECT_TRUE(writeDebugPicture(capture, {}, scene, view, PictureFormat::png, file.string(), &error)) << error;
        cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
        EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        return image;
    }

    // The SVG text of the capture over `scene`, seen from above; empty when it was not written.
    std::string renderSvg(const PictureScene& scene)
    {
        const fs::path file = dir / "picture.svg";
        std::string error;
        EXPECT_TRUE(writeDebugPicture(capture, {}, scene, DebugView::top, PictureFormat::svg, file.string(), &error))
            << error;
        return readFile(file);
    }

    // The colour c would show with over the background, as cairo stores an opaque pixel.
    static uint32_t over(const color& c, uint8_t background)
    {
        auto channel = [&](uint8_t v) { return uint32_t(std::lround(background + (v - background) * (c.a / 255.0))); };
        return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
    }
    // Each channel within one step: cairo rounds its blending its own way.
    static bool near(uint32_t a, uint32_t b)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
                return false;
        return true;
    }

    fs::path dir;
    HostDebugCapture capture;
};

constexpr uint8_t kBackground = 24;

// A 3 x 3 height map of 1 m squares, centred on the origin like the host places it: x and y run
// from -1 to 1; the middle sample `middle` units high, the others 0.
HeightMap smallMap(uint16_t middle)
{
    HeightMap map;
    map.width = map.height = 3;
    map.samples.assign(9, 0);
    map.samples[4] = middle;
    return map;
}

TEST_F(DebugPicture, SvgHoldsOneElementPerPrimitiveInItsColour)
{
    line(float3(0, 0, 0), float3(10, 0, 0), color{0, 255, 0, 255});
    line(float3(0, 0, 0), float3(0, 10, 0), color{0, 255, 0, 255});
    line(float3(0, 10, 0), float3(10, 10, 0), color{0, 255, 0, 128});
    triangle(float3(1, 1, 0), float3(4, 1, 0), float3(1, 4, 0), color{0, 0, 255, 255});
    capture.spheres.push_back({1.0f, float3(5, 5, 0), color{255, 0, 0, 255}});
    capture.beams.push_back({float3(2, 8, 0), float3(8, 8, 0), 0.2f, color{255, 255, 0, 255}});
    capture.texts.push_back({float3(3, 3, 0), color{255, 255, 255, 255}, "ab"});
    capture.texts.push_back({float3(6, 3, 0), color{255, 255, 255, 255}, "c"});
    const std::vector<LegendEntry> legend = {{7, "grass", color{255, 0, 255, 180}}};

    PictureScene scene;
    scene.simulatedSeconds = 2.5;
    const fs::path file = dir / "scene.svg";
    std::string error;
    ASSERT_TRUE(writeDebugPicture(capture, legend, scene, DebugView::top, PictureFormat::svg, file.string(), &error))
        << error;
    const std::string svg = readFile(file);
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"800pt\""), std::string::npos);
    EXPECT_EQ(countOf(svg, "stroke:rgb(0%,100%,0%)"), 3u);
    EXPECT_EQ(countOf(svg, "stroke:rgb(0%,100%,0%);stroke-opacity:0.50"), 1u);
    EXPECT_EQ(countOf(svg, "fill:rgb(0%,0%,100%)"), 1u);
    EXPECT_EQ(countOf(svg, "stroke:rgb(100%,0%,0%)"), 1u);     // the sphere's circle
    EXPECT_EQ(countOf(svg, "stroke:rgb(100%,100%,0%)"), 1u);   // the 3-D beam
    EXPECT_EQ(countOf(svg, "fill:rgb(100%,0%,100%)"), 1u);     // the legend's swatch
    // A glyph a character: the texts, the legend, the scale bar's label (10 m fitted: 2 m) and the time.
    EXPECT_EQ(countOf(svg, "<use xlink:href=\"#glyph"),
              3u + std::string("7 grass").size() + std::string("2 m").size() + std::string("t = 2.500 s").size());
}

TEST_F(DebugPicture, PngHasThePicturesSizeAndTheSceneWhereTheViewPutsIt)
{
    // A red triangle seen from above; a thick vertical white beam seen from the side.
    triangle(float3(-10, -10, 0), float3(10, -10, 0), float3(0, 10, 0), color{255, 0, 0, 255});
    capture.beams.push_back({float3(0, 0, -10), float3(0, 0, 10), 0.5f, color{255, 255, 255, 255}});

    const struct {
        DebugView view;
        int x, y;
        uint32_t expected;
    } probes[] = {
        {DebugView::top, 400, 450, 0xFFFF0000u},   // inside the triangle
        {DebugView::top, 5, 595, 0xFF181818u},     // background
        {DebugView::side, 400, 100, 0xFFFFFFFFu},  // the vertical line, seen from the side
        {DebugView::side, 200, 100, 0xFF181818u},
    };
    for (const auto& p : probes) {
        const fs::path file = dir / (p.view == DebugView::top ? "top.png" : "side.png");
        std::string error;
        ASSERT_TRUE(writeDebugPicture(capture, {}, {}, p.view, PictureFormat::png, file.string(), &error)) << error;
        cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image), 800);
        EXPECT_EQ(cairo_image_surface_get_height(image), 600);
        EXPECT_EQ(pixel(image, p.x, p.y), p.expected) << p.x << "," << p.y << std::hex << " got " << pixel(image, p.x, p.y);
        cairo_surface_destroy(image);
    }
}

// Texts come from scripts and need not be UTF-8: a byte that is no character is drawn as "?",
// and the picture is still made, in both formats.
TEST_F(DebugPicture, TextsThatAreNoUtf8StillGiveThePicture)
{
    capture.texts.push_back({float3(3, 3, 0), color{255, 255, 255, 255}, "a\xff"});
    capture.texts.push_back({float3(6, 3, 0), color{255, 255, 255, 255}, "\xe2\x82"});  // cut short
    capture.texts.push_back({float3(6, 6, 0), color{255, 255, 255, 255}, "\xc3\xa9"});  // a whole character
    const std::vector<LegendEntry> legend = {{3, "\xc0\x80", color{255, 0, 255, 180}}};
    for (const PictureFormat format : {PictureFormat::png, PictureFormat::svg}) {
        const fs::path file = dir / (format == PictureFormat::png ? "texts.png" : "texts.svg");
        std::string error;
        EXPECT_TRUE(writeDebugPicture(capture, legend, {}, DebugView::top, format, file.string(), &error)) << error;
        EXPECT_GT(fs::file_size(file), 0u);
    }
    EXPECT_EQ(drawableText("a\xff"), "a?");
    EXPECT_EQ(drawableText("\xe2\x82"), "??");
    EXPECT_EQ(drawableText("\xc3\xa9 \xf0\x9f\x9a\x97"), "\xc3\xa9 \xf0\x9f\x9a\x97");
    EXPECT_EQ(drawableText("\xc0\x80\xed\xa0\x80"), "?????");  // an overlong form, a surrogate
}

TEST_F(DebugPicture, UnwritablePathIsReported)
{
    std::string error;
    EXPECT_FALSE(writeDebugPicture(capture, {}, {}, DebugView::top, PictureFormat::png,
                                   (dir / "no/such/x.png").string(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(DebugLegend, ScriptsFromTheLibraryReadBackWithTheirNames)
{
    const char* names[] = {"asphalt", "", "mud's \\edge", "a\nb", "');alert(1);('"};
    for (const char* name : names) {
        LegendEntry e;
        ASSERT_TRUE(parseLegendScript(groundModelLegendScript(11, name), &e)) << name;
        EXPECT_EQ(e.name, name);
        EXPECT_EQ(e.id, 11);
        EXPECT_EQ(e.colour.r, 205);
        EXPECT_EQ(e.colour.g, 150);
        EXPECT_EQ(e.colour.a, 180);
    }
    LegendEntry e;
    EXPECT_FALSE(parseLegendScript("alert(1);", &e));
    EXPECT_FALSE(parseLegendScript("updateGroundModelDebug({'name':'unterminated", &e));
    EXPECT_FALSE(parseLegendScript("updateGroundModelDebug({'name':'x','color':{'r':1},'id':2,});", &e));
}

TEST(DebugPictureLabels, ScaleBarIsTheLongestRoundLengthThatFits)
{
    const struct {
        double most;
        double metres;
        const char* label;
    } cases[] = {
        {3.7, 2.0, "2 m"},      {1.0, 1.0, "1 m"},       {0.99, 0.5, "0.5 m"}, {0.2, 0.2, "0.2 m"},
        {7.0, 5.0, "5 m"},      {12000, 10000, "10000 m"}, {0.0, 0.0, ""},     {-3.0, 0.0, ""},
        {std::numeric_limits<double>::infinity(), 0.0, ""}, {std::nan(""), 0.0, ""},
    };
    for (const auto& c : cases) {
        const ScaleBar bar = scaleBarFor(c.most);
        EXPECT_DOUBLE_EQ(bar.metres, c.metres) << c.most;
        EXPECT_EQ(bar.label, c.label) << c.most;
        EXPECT_LE(bar.metres, std::isfinite(c.most) ? std::max(c.most, 0.0) : 0.0) << c.most;
    }
    EXPECT_EQ(simulatedTimeLabel(14.98333), "t = 14.983 s");
    EXPECT_EQ(simulatedTimeLabel(0.0), "t = 0.000 s");
}

TEST_F(DebugPicture, ScaleBarIsAsLongAsItsMetresAndTheTimeIsWritten)
{
    line(float3(0, 0, 0), float3(10, 0, 0), color{0, 255, 0, 255});
    line(float3(0, 0, 0), float3(0, 10, 0), color{0, 255, 0, 255});
    PictureScene scene;
    scene.simulatedSeconds = 123.456;
    cairo_surface_t* image = renderPng(scene, DebugView::top);
    ASSERT_TRUE(image);
    // 10 m over 540 pixels: 54 a metre, so the bar (at most 200 pixels) is 2 m, 108 pixels from x = 12.
    const uint32_t bar = over(kOverlayColour, kBackground), background = 0xFF181818u;
    const int row = kPictureHeight - 12;
    EXPECT_TRUE(near(pixel(image, 14, row), bar));
    EXPECT_TRUE(near(pixel(image, 118, row), bar));
    EXPECT_EQ(pixel(image, 123, row), background);  // past the bar's end, before its label
    EXPECT_TRUE(near(pixel(image, 12, row - 4), bar));   // the ticks at both ends
    EXPECT_TRUE(near(pixel(image, 120, row - 4), bar));
    EXPECT_EQ(pixel(image, 60, row - 4), background);
    // The time, top right: some of its pixels are lit, none at the left of the same band.
    auto litIn = [&](int x0, int x1) {
        int lit = 0;
        for (int y = 4; y < 22; ++y)
            for (int x = x0; x < x1; ++x)
                lit += pixel(image, x, y) != background;
        return lit;
    };
    EXPECT_GT(litIn(kPictureWidth - 110, kPictureWidth - 8), 40);
    EXPECT_EQ(litIn(300, 500), 0);
    cairo_surface_destroy(image);
}

TEST_F(DebugPicture, StaticTrianglesAreDrawnUnderTheObjectAndCulledOffThePicture)
{
    capture.beams.push_back({float3(0, 0, 1), float3(4, 0, 1), 0.1f, color{0, 255, 0, 255}});
    line(float3(0, 0, 1), float3(0, 3, 1), color{0, 255, 0, 255});
    // A wall's top just beyond the object's end, one under its middle, and one far away.
    const std::vector<HostTriangle> statics = {
        {float3(4.5f, -1, 2), float3(5, -1, 2), float3(5, 4, 2)},
        {float3(-1, -1, 0), float3(3, -1, 0), float3(-1, 3, 0)},
        {float3(500, 500, 0), float3(501, 500, 0), float3(500, 501, 0)},
    };
    PictureScene scene;
    scene.staticTriangles = &statics;

    const std::string svg = renderSvg(scene);
    EXPECT_EQ(countOf(svg, "fill:rgb(62.745098%,62.745098%,62.745098%);fill-opacity:0.376471"), 2u);
    EXPECT_EQ(countOf(svg, "stroke:rgb(0%,100%,0%)"), 2u);  // drawn after, so over them

    cairo_surface_t* image = renderPng(scene, DebugView::top);
    ASSERT_TRUE(image);
    const Projection pr(capture, {nullptr, &statics, float3()}, DebugView::top);
    // The wall beyond the object is fitted in whole; its face shows grey, the object's line green
    // over the face under it.
    for (const float3& corner : {statics[0].a, statics[0].b, statics[0].c}) {
        EXPECT_GE(pr.x(corner), 0.0);
        EXPECT_LE(pr.x(corner), kPictureWidth);
    }
    const int wallX = int(pr.x(float3(4.85f, 0, 0))), wallY = int(pr.y(float3(4.85f, 1.0f, 0)));
    EXPECT_TRUE(near(pixel(image, wallX, wallY), over(kStaticFaceColour, kBackground)))
        << std::hex << pixel(image, wallX, wallY);
    EXPECT_EQ(pixel(image, int(pr.x(float3(2, 0, 0))), int(pr.y(float3(2, 0, 0)))), 0xFF00FF00u);
    cairo_surface_destroy(image);
}

TEST_F(DebugPicture, FitTakesInOnlyTheGroundNearTheObject)
{
    line(float3(0, 0, 10), float3(2, 0, 10), color{0, 255, 0, 255});
    const HostDebugCapture object = capture;
    const double alone = Projection(object, {}, DebugView::top).scale();

    const std::vector<HostTriangle> far = {{float3(100, 100, 0), float3(101, 100, 0), float3(100, 101, 0)}};
    EXPECT_EQ(Projection(object, {nullptr, &far, float3()}, DebugView::top).scale(), alone);
    // A floor of a kilometre under the 2 m line counts only as far as 2 m around it: 6 m across.
    const std::vector<HostTriangle> floor = {{float3(-1000, -1000, 0), float3(1000, -1000, 0), float3(0, 1000, 0)}};
    const Projection onFloor(object, {nullptr, &floor, float3()}, DebugView::top);
    EXPECT_DOUBLE_EQ(onFloor.scale(), (kPictureWidth - 60.0) / 6.0);

    // From the side, flat ground 10.5 m high is within reach of the line at 10 m and is fitted
    // in; the plane z = 0 is 10 m below, beyond the reach of a 2 m drawing, and is not.
    const HeightMap flat = smallMap(0);
    HeightMap raised = flat;
    raised.samples.assign(9, 10500);
    const PlacedHeightMap nearGround(raised, 1.0f, 0.001f), farGround(flat, 1.0f, 0.001f);
    const double side = Projection(object, {}, DebugView::side).scale();
    EXPECT_EQ(Projection(object, {&farGround, nullptr, float3(1, 0, 10)}, DebugView::side).scale(), side);
    const Projection withGround(object, {&nearGround, nullptr, float3(1, 0, 10)}, DebugView::side);
    EXPECT_GE(withGround.y(float3(0, 0, 10.5f)), 30.0 - 1e-9);
    EXPECT_LE(withGround.y(float3(0, 0, 10)), kPictureHeight - 30.0 + 1e-9);
    EXPECT_LT(withGround.scale(), side + 1e-9);
}

TEST_F(DebugPicture, TerrainFromAboveShowsItsGridAndEdge)
{
    line(float3(-2, -2, 0), float3(2, -2, 0), color{0, 255, 0, 255});
    line(float3(-2, 2, 0), float3(2, 2, 0), color{0, 255, 0, 255});
    const HeightMap map = smallMap(1000);
    const PlacedHeightMap terrain(map, 1.0f, 0.001f);
    PictureScene scene;
    scene.terrain = &terrain;
    cairo_surface_t* image = renderPng(scene, DebugView::top);
    ASSERT_TRUE(image);
    const Projection pr(capture, {&terrain, nullptr, float3()}, DebugView::top);
    const int middleY = int(pr.y(float3(0, 0.5f, 0)));
    auto at = [&](float x) { return pixel(image, int(std::lround(pr.x(float3(x, 0, 0)))), middleY); };
    const uint32_t edge = over(kTerrainOutlineColour, kBackground);
    EXPECT_TRUE(near(at(-1), edge)) << std::hex << at(-1);
    EXPECT_TRUE(near(at(1), edge)) << std::hex << at(1);
    // The 1-pixel grid line through the middle samples, half on each of two columns: brown.
    const uint32_t grid = at(0);
    EXPECT_TRUE(((grid >> 16) & 0xFF) > ((grid >> 8) & 0xFF) && ((grid >> 8) & 0xFF) > (grid & 0xFF)) << std::hex << grid;
    EXPECT_EQ(at(-1.5f), 0xFF181818u);  // off the map
    EXPECT_EQ(at(0.5f), 0xFF181818u);   // inside a cell
    cairo_surface_destroy(image);
}

TEST_F(DebugPicture, DenseTerrainGridIsThinnedToAFewPixelsApart)
{
    line(float3(-1, -0.5f, 0), float3(1, 0.5f, 0), color{0, 255, 0, 255});
    HeightMap map;
    map.width = 2001;  // 2 m of 1 mm squares
    map.height = 3;
    map.samples.assign(size_t(map.width) * 3, 0);
    const PlacedHeightMap terrain(map, 0.001f, 0.001f);
    PictureScene scene;
    scene.terrain = &terrain;
    const std::string svg = renderSvg(scene);
    const size_t grid = svg.find("stroke:rgb(31.372549%,26.666667%,20.392157%)");
    ASSERT_NE(grid, std::string::npos);
    const size_t pathStart = svg.rfind("<path", grid);
    const std::string element = svg.substr(pathStart, svg.find("/>", grid) - pathStart);
    // 2 m at 370 pixels a metre: a line every 6.3 pixels is some 120, not 2001.
    const size_t lines = countOf(element, "M ");
    EXPECT_GT(lines, 100u);
    EXPECT_LT(lines, 140u);
}

TEST_F(DebugPicture, SideViewCutsTheGroundThroughTheFocusAndItsPlaneOffTheMap)
{
    line(float3(-3, 0, 2), float3(3, 0, 2), color{0, 255, 0, 255});
    line(float3(-3, 0, -0.5f), float3(-3, 0, 2), color{0, 255, 0, 255});
    const HeightMap map = smallMap(1000);  // a 1 m peak at x = y = 0 on a map from -1 to 1
    const PlacedHeightMap terrain(map, 1.0f, 0.001f);
    PictureScene scene;
    scene.terrain = &terrain;
    // Half way down the peak's slope in y: the section is 0.5 m high from x = 0 to 0.5 and falls
    // to 0 at x = -0.5, where the cells' diagonals put it.
    scene.focus = float3(0, 0.5f, 2);
    cairo_surface_t* image = renderPng(scene, DebugView::side);
    ASSERT_TRUE(image);
    const Projection pr(capture, {&terrain, nullptr, scene.focus}, DebugView::side);
    auto at = [&](float x, float z) { return pixel(image, int(pr.x(float3(x, 0, z))), int(pr.y(float3(x, 0, z)))); };
    const uint32_t below = over(kTerrainBelowColour, kBackground), air = 0xFF181818u;
    const struct {
        float x, z;
        uint32_t expected;
    } probes[] = {
        {0, 0.35f, below},    {0, 0.65f, air},     {0.5f, 0.35f, below}, {0.5f, 0.65f, air},
        {-0.5f, 0.15f, air},  {-0.5f, -0.15f, below},
        {2, -0.15f, below},   {2, 0.15f, air},  // off the map: the plane z = 0
    };
    for (const auto& p : probes)
        EXPECT_EQ(at(p.x, p.z), p.expected) << p.x << ", " << p.z << std::hex << " got " << at(p.x, p.z);
    cairo_surface_destroy(image);
}

class HostDebugRun : public DebugPicture {
protected:
    int run(const std::string& args)
    {
        const std::string command = std::string(VELKOR_HOST_PATH) + " " + args + " >" + (dir / "out.txt").string() +
                                    " 2>" + (dir / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(HostDebugRun, DemoBoxIsDrawnWithItsBeamsAndNodeNumbers)
{
    const std::string demo = std::string(VELKOR_EXAMPLES_DIR) + "/box";
    const fs::path svg = dir / "box.svg", png = dir / "box.png";
    ASSERT_EQ(run("--frames 3 --object vehicles/box --at 0,0,2 --debug-svg " + svg.string() + " --debug-png " +
                  png.string() + " --debug-view side " + demo),
              0)
        << readFile(dir / "err.txt");
    EXPECT_NE(readFile(dir / "out.txt").find("debug render: 28 lines, 0 triangles, 8 texts"), std::string::npos)
        << readFile(dir / "out.txt");
    EXPECT_EQ(countOf(readFile(svg), "stroke:rgb(0%,100%,0%)"), 28u);
    EXPECT_TRUE(fs::file_size(png) > 0);
}

// The demo's scene with the cart placed just before the wall: the host draws its terrain and the
// wall under the object's beams, with the scale bar and the time.
TEST_F(HostDebugRun, DemoSceneDrawsTheWallAndTheGroundUnderTheObject)
{
    const std::string demo = std::string(VELKOR_EXAMPLES_DIR) + "/demo";
    const fs::path svg = dir / "cart.svg";
    ASSERT_EQ(run("--frames 3 --object vehicles/cart --at 0,11.6,0.6 --terrain terrain/ground.pgm --static static/wall.txt "
                  "--debug-svg " + svg.string() + " " + demo),
              0)
        << readFile(dir / "err.txt");
    const std::string picture = readFile(svg);
    EXPECT_GE(countOf(picture, "fill:rgb(62.745098%,62.745098%,62.745098%)"), 2u);        // the wall's faces
    EXPECT_EQ(countOf(picture, "stroke:rgb(81.568627%,81.568627%,81.568627%)"), 1u);       // its edges
    EXPECT_EQ(countOf(picture, "stroke:rgb(31.372549%,26.666667%,20.392157%)"), 1u);       // the terrain's grid
    EXPECT_GT(countOf(picture, "stroke:rgb(0%,100%,0%)"), 100u);                           // the cart's beams
    EXPECT_EQ(countOf(picture, "stroke:rgb(90.196078%,90.196078%,90.196078%)"), 1u);       // the scale bar
}

TEST_F(HostDebugRun, BadDebugOptionsPrintUsageAndExit2)
{
    const std::string data = std::string(VELKOR_EXAMPLES_DIR) + "/demo";
    const std::string cases[] = {"--debug-view top " + data, "--debug-svg x.svg --debug-view front " + data,
                                 "--debug-png " + data, "--debug-svg \"\" " + data};
    for (const std::string& args : cases) {
        EXPECT_EQ(run(args), 2) << args;
        EXPECT_NE(readFile(dir / "err.txt").find("usage: velkor-host"), std::string::npos) << args;
    }
}

} // namespace
