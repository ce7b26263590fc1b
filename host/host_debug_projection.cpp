#include "host/host_debug_projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VadiZov::host {

namespace {

constexpr double kMargin = 30.0;
constexpr double kMinimumExtent = 1.0;  // metres shown at least, so a single point is not magnified forever

struct Bounds {
    double minU = std::numeric_limits<double>::infinity(), minV = minU;
    double maxU = -std::numeric_limits<double>::infinity(), maxV = maxU;
    void add(double u, double v, double r = 0.0)
    {
        if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(r))
            return;
        minU = std::min(minU, u - r);
        maxU = std::max(maxU, u + r);
        minV = std::min(minV, v - r);
        maxV = std::max(maxV, v + r);
    }
    void add(const Bounds& b)
    {
        if (!b.empty()) {
            add(b.minU, b.minV);
            add(b.maxU, b.maxV);
        }
    }
    bool empty() const { return !(minU <= maxU && minV <= maxV); }
    Bounds grown(double by) const { return {minU - by, minV - by, maxU + by, maxV + by}; }
    Bounds clippedTo(const Bounds& c) const
    {
        return {std::max(minU, c.minU), std::max(minV, c.minV), std::min(maxU, c.maxU), std::min(maxV, c.maxV)};
    }
};

} // namespace

Projection::Projection(const HostDebugCapture& c, const FitGround& ground, DebugView view) : view_(view)
{
    Bounds b;
    for (const float3& p : c.linePoints)
        b.add(u(p), v(p));
    for (const float3& p : c.trianglePoints)
        b.add(u(p), v(p));
    for (const CapturedText& t : c.texts)
        b.add(u(t.position), v(t.position));
    for (const CapturedSphere& s : c.spheres)
        b.add(u(s.centre), v(s.centre), s.radius);
    for (const CapturedBeam& beam : c.beams) {
        b.add(u(beam.first), v(beam.first), beam.radius);
        b.add(u(beam.second), v(beam.second), beam.radius);
    }
    if (b.empty())
        b.add(u(ground.focus), v(ground.focus));
    if (b.empty())
        b.add(0.0, 0.0);
    // Only the ground near the object: a large static scene or an object high above the ground
    // must not shrink the object to a dot.
    if (view == DebugView::side && ground.terrain && isFinitePoint(ground.focus)) {
        const double height = ground.terrain->heightAt(ground.focus.x, ground.focus.y);
        const double reach = std::max({kGroundFitReach, b.maxU - b.minU, b.maxV - b.minV});
        if (height >= b.minV - reach && height <= b.maxV + reach)
            b.add(u(ground.focus), height);
    }
    // A triangle near the drawing is taken in as far as the drawing's own size around it: a wall
    // before the object whole, a floor of a kilometre under it only around the object.
    if (ground.staticTriangles) {
        const Bounds near = b.grown(kStaticFitMargin);
        const Bounds around = b.grown(std::max({kStaticFitMargin, b.maxU - b.minU, b.maxV - b.minV}));
        Bounds touching;
        for (const HostTriangle& t : *ground.staticTriangles) {
            Bounds tb;
            for (const float3* p : {&t.a, &t.b, &t.c})
                tb.add(u(*p), v(*p));
            if (!tb.clippedTo(near).empty())
                touching.add(tb.clippedTo(around));
        }
        b.add(touching);
    }
    const double extentU = std::max(b.maxU - b.minU, kMinimumExtent);
    const double extentV = std::max(b.maxV - b.minV, kMinimumExtent);
    scale_ = std::min((kPictureWidth - 2 * kMargin) / extentU, (kPictureHeight - 2 * kMargin) / extentV);
    centreU_ = 0.5 * (b.minU + b.maxU);
    centreV_ = 0.5 * (b.minV + b.maxV);
}

} // namespace VadiZov::host
