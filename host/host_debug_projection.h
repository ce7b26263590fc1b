// World to picture for the debug pictures: the view's two axes, fitted with equal scale around
// the object's drawing and the static geometry that touches it.
#pragma once

#include <cmath>
#include <vector>

#include "host/host_debug_draw.h"
#include "host/host_static_file.h"
#include "host/host_terrain_file.h"

namespace VadiZov::host {

enum class DebugView { top, side };

constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 600;

inline bool isFinitePoint(const float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The host's ground, which the fit takes in where it is near the object; either may be null.
struct FitGround {
    const PlacedHeightMap* terrain = nullptr;
    const std::vector<HostTriangle>* staticTriangles = nullptr;
    float3 focus;  // the object's position
};

class Projection {
public:
    // Fitted to everything the capture holds (around the focus when it holds nothing), to the
    // static triangles within kStaticFitMargin of that (as far as the drawing's own size around
    // it), and, from the side, to the ground under the focus when it is no farther below (or
    // above) than the drawing is large.
    Projection(const HostDebugCapture& capture, const FitGround& ground, DebugView view);

    // Static geometry this close (metres, in the view's plane) to the object's drawing is fitted in.
    static constexpr double kStaticFitMargin = 1.0;
    // The ground under the focus is fitted in at least this far (metres) from the drawing.
    static constexpr double kGroundFitReach = 1.0;

    // The view's axes of a world point: u to the right, v up.
    double u(const float3& p) const { return p.x; }
    double v(const float3& p) const { return view_ == DebugView::top ? p.y : p.z; }

    double x(const float3& p) const { return xOfU(u(p)); }
    double y(const float3& p) const { return yOfV(v(p)); }
    double xOfU(double u) const { return kPictureWidth * 0.5 + (u - centreU_) * scale_; }
    double yOfV(double v) const { return kPictureHeight * 0.5 - (v - centreV_) * scale_; }
    double uOfX(double x) const { return centreU_ + (x - kPictureWidth * 0.5) / scale_; }
    double vOfY(double y) const { return centreV_ - (y - kPictureHeight * 0.5) / scale_; }
    double length(double metres) const { return metres * scale_; }
    // Pixels per metre.
    double scale() const { return scale_; }
    DebugView view() const { return view_; }

private:
    DebugView view_;
    double scale_ = 1.0, centreU_ = 0.0, centreV_ = 0.0;
};

} // namespace VadiZov::host
