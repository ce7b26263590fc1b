#include "host/host_debug_ground.h"

#include <algorithm>
#include <cmath>

#include "host/host_debug_cairo.h"

namespace VadiZov::host {

namespace {

constexpr double kGridLineWidth = 1.0;
constexpr double kOutlineWidth = 2.0;
constexpr double kStaticEdgeWidth = 1.0;
constexpr double kMinGridSpacing = 6.0;  // pixels between drawn grid lines at least
// cairo keeps coordinates in 24.8 fixed point: a ground far off the picture is drawn at its edge.
constexpr double kFarOff = 4.0 * kPictureWidth;

double clampToPicture(double coordinate) { return std::clamp(coordinate, -kFarOff, kFarOff); }

// Lines of the grid index range [first, last] that fall into [lo, hi] world units, every
// `every`-th index; the callback gets the line's world coordinate.
template <class Draw>
void gridLines(double origin, double square, int last, double lo, double hi, int every, Draw draw)
{
    const double firstVisible = std::ceil((lo - origin) / square);
    const double lastVisible = std::floor((hi - origin) / square);
    const double from = std::max(0.0, std::ceil(firstVisible / every) * every);
    const double to = std::min(double(last), lastVisible);
    for (double i = from; i <= to; i += every)
        draw(origin + i * square);
}

void drawTerrainFromAbove(cairo_t* cr, const PlacedHeightMap& terrain, const Projection& pr)
{
    if (terrain.columns() < 2 || terrain.rows() < 2)
        return;  // no cell: the ground is the plane z = 0 everywhere, which has no outline
    const double square = terrain.squareSize();
    const double u0 = terrain.origin().x, v0 = terrain.origin().y;
    const double u1 = u0 + (terrain.columns() - 1) * square, v1 = v0 + (terrain.rows() - 1) * square;
    const double spacing = pr.length(square);
    if (!(spacing > 0.0) || !std::isfinite(u1) || !std::isfinite(v1))
        return;
    const int every = int(std::min(1e6, std::ceil(kMinGridSpacing / spacing)));
    const double left = std::max(u0, pr.uOfX(0)), right = std::min(u1, pr.uOfX(kPictureWidth));
    const double bottom = std::max(v0, pr.vOfY(kPictureHeight)), top = std::min(v1, pr.vOfY(0));

    if (left <= right && bottom <= top) {
        gridLines(u0, square, terrain.columns() - 1, left, right, every, [&](double u) {
            cairo_move_to(cr, pr.xOfU(u), pr.yOfV(bottom));
            cairo_line_to(cr, pr.xOfU(u), pr.yOfV(top));
        });
        gridLines(v0, square, terrain.rows() - 1, bottom, top, every, [&](double v) {
            cairo_move_to(cr, pr.xOfU(left), pr.yOfV(v));
            cairo_line_to(cr, pr.xOfU(right), pr.yOfV(v));
        });
        cairo_set_line_width(cr, kGridLineWidth);
        setColour(cr, kTerrainGridColour);
        cairo_stroke(cr);
    }
    const double x0 = clampToPicture(pr.xOfU(u0)), x1 = clampToPicture(pr.xOfU(u1));
    const double y0 = clampToPicture(pr.yOfV(v0)), y1 = clampToPicture(pr.yOfV(v1));
    cairo_rectangle(cr, x0, y1, x1 - x0, y0 - y1);
    cairo_set_line_width(cr, kOutlineWidth);
    setColour(cr, kTerrainOutlineColour);
    cairo_stroke(cr);
}

// The height under every pixel column, in the library's own formula: exact to the pixel, steps
// at the map's edge included.
void drawTerrainFromTheSide(cairo_t* cr, const PlacedHeightMap& terrain, const float3& focus, const Projection& pr)
{
    for (int x = 0; x <= kPictureWidth; ++x) {
        const float height = terrain.heightAt(float(pr.uOfX(x)), focus.y);
        const double y = clampToPicture(pr.yOfV(height));
        if (x == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_path_t* section = cairo_copy_path(cr);
    cairo_line_to(cr, kPictureWidth, kFarOff);
    cairo_line_to(cr, 0, kFarOff);
    cairo_close_path(cr);
    setColour(cr, kTerrainBelowColour);
    cairo_fill(cr);
    cairo_append_path(cr, section);
    cairo_path_destroy(section);
    cairo_set_line_width(cr, kOutlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, kTerrainOutlineColour);
    cairo_stroke(cr);
}

bool reachesIntoPicture(const HostTriangle& t, const Projection& pr)
{
    if (!isFinitePoint(t.a) || !isFinitePoint(t.b) || !isFinitePoint(t.c))
        return false;
    const double xs[3] = {pr.x(t.a), pr.x(t.b), pr.x(t.c)};
    const double ys[3] = {pr.y(t.a), pr.y(t.b), pr.y(t.c)};
    return *std::max_element(xs, xs + 3) >= 0.0 && *std::min_element(xs, xs + 3) <= kPictureWidth &&
           *std::max_element(ys, ys + 3) >= 0.0 && *std::min_element(ys, ys + 3) <= kPictureHeight;
}

struct Point {
    double x, y;
};

// One side of a convex polygon's clip: keeps the part where inside(p) holds.
template <class Inside, class Cross>
int clipSide(const Point* in, int n, Point* out, Inside inside, Cross cross)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % n];
        if (inside(a))
            out[m++] = a;
        if (inside(a) != inside(b))
            out[m++] = cross(a, b);
    }
    return m;
}

// The triangle clipped to the square of kFarOff around the picture, in doubles: the part in the
// picture keeps its exact shape, and no corner leaves cairo's fixed-point range.
void traceTriangle(cairo_t* cr, const HostTriangle& t, const Projection& pr)
{
    Point a[7] = {{pr.x(t.a), pr.y(t.a)}, {pr.x(t.b), pr.y(t.b)}, {pr.x(t.c), pr.y(t.c)}};
    Point b[7];
    int n = 3;
    for (int side = 0; side < 4 && n > 0; ++side) {
        const bool alongX = side < 2;
        const double limit = side % 2 == 0 ? -kFarOff : kFarOff;
        auto coordinate = [alongX](const Point& p) { return alongX ? p.x : p.y; };
        auto inside = [&](const Point& p) { return side % 2 == 0 ? coordinate(p) >= limit : coordinate(p) <= limit; };
        auto cross = [&](const Point& p, const Point& q) {
            const double f = (limit - coordinate(p)) / (coordinate(q) - coordinate(p));
            return Point{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)};
        };
        n = clipSide(a, n, b, inside, cross);
        std::copy(b, b + n, a);
    }
    if (n < 3)
        return;
    cairo_move_to(cr, a[0].x, a[0].y);
    for (int i = 1; i < n; ++i)
        cairo_line_to(cr, a[i].x, a[i].y);
    cairo_close_path(cr);
}

} // namespace

void drawTerrain(cairo_t* cr, const PlacedHeightMap& terrain, const float3& focus, const Projection& pr)
{
    if (pr.view() == DebugView::top)
        drawTerrainFromAbove(cr, terrain, pr);
    else
        drawTerrainFromTheSide(cr, terrain, focus, pr);
}

void drawStaticTriangles(cairo_t* cr, const std::vector<HostTriangle>& triangles, const Projection& pr)
{
    // Each face filled on its own: where faces lie over each other (a wall's front and back seen
    // from the side) the grey is denser.
    for (const HostTriangle& t : triangles) {
        if (!reachesIntoPicture(t, pr))
            continue;
        traceTriangle(cr, t, pr);
        setColour(cr, kStaticFaceColour);
        cairo_fill(cr);
    }
    for (const HostTriangle& t : triangles)
        if (reachesIntoPicture(t, pr))
            traceTriangle(cr, t, pr);
    cairo_set_line_width(cr, kStaticEdgeWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, kStaticEdgeColour);
    cairo_stroke(cr);
}

} // namespace VadiZov::host
