/*
 * Turns one debug capture into an SVG or PNG picture. drawScene paints the background, then the
 * host's ground, then the captured triangles, lines, beams, spheres and texts through one
 * Projection, then the overlay. parseLegendScript recovers a legend entry from the library's
 * JavaScript. writeDebugPicture holds cairo's whole lifetime for one picture: it streams the bytes
 * into an OutputFile and prefers the file's error to cairo's.
 */
#include "host/host_debug_picture.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/host_debug_cairo.h"
#include "host/host_debug_ground.h"
#include "host/host_output_file.h"
#include "host/host_printable.h"

namespace VadiZov::host {

namespace {

constexpr double kLineWidth = 1.5;

void drawTriangles(cairo_t* cr, const HostDebugCapture& c, const Projection& pr)
{
    // Points come in threes: a trailing incomplete triple is ignored, and a triangle with any
    // non-finite corner is skipped.
    for (size_t i = 0; i + 2 < c.trianglePoints.size(); i += 3) {
        const float3* t = &c.trianglePoints[i];
        if (!isFinitePoint(t[0]) || !isFinitePoint(t[1]) || !isFinitePoint(t[2]))
            continue;
        cairo_move_to(cr, pr.x(t[0]), pr.y(t[0]));
        cairo_line_to(cr, pr.x(t[1]), pr.y(t[1]));
        cairo_line_to(cr, pr.x(t[2]), pr.y(t[2]));
        cairo_close_path(cr);
        // The colour is the one stored at the triangle's first point.
        setColour(cr, c.triangleColors[i]);
        cairo_fill(cr);
    }
}

void drawSegment(cairo_t* cr, const Projection& pr, const float3& a, const float3& b, const color& colour, double width)
{
    if (!isFinitePoint(a) || !isFinitePoint(b))
        return;
    cairo_move_to(cr, pr.x(a), pr.y(a));
    cairo_line_to(cr, pr.x(b), pr.y(b));
    cairo_set_line_width(cr, width);
    setColour(cr, colour);
    cairo_stroke(cr);
}

void drawLines(cairo_t* cr, const HostDebugCapture& c, const Projection& pr)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (size_t i = 0; i + 1 < c.linePoints.size(); i += 2)
        drawSegment(cr, pr, c.linePoints[i], c.linePoints[i + 1], c.lineColors[i], kLineWidth);
    for (const CapturedBeam& b : c.beams)
        drawSegment(cr, pr, b.first, b.second, b.colour, std::max(kLineWidth, pr.length(2.0 * b.radius)));
}

void drawSpheres(cairo_t* cr, const HostDebugCapture& c, const Projection& pr)
{
    for (const CapturedSphere& s : c.spheres) {
        if (!isFinitePoint(s.centre) || !std::isfinite(s.radius))
            continue;
        // The new sub-path keeps the arc from being joined by a straight line to the previous
        // current point.
        cairo_new_sub_path(cr);
        // The radius is taken as absolute and at least 2 pixels, so a tiny or negative radius
        // still shows as a small circle.
        cairo_arc(cr, pr.x(s.centre), pr.y(s.centre), std::max(2.0, pr.length(std::fabs(s.radius))), 0.0, 2 * M_PI);
        cairo_set_line_width(cr, kLineWidth);
        setColour(cr, s.colour);
        cairo_stroke(cr);
    }
}

void drawTexts(cairo_t* cr, const HostDebugCapture& c, const Projection& pr)
{
    selectPictureFont(cr);
    for (const CapturedText& t : c.texts) {
        if (!isFinitePoint(t.position))
            continue;
        cairo_move_to(cr, pr.x(t.position) + 3.0, pr.y(t.position) - 3.0);
        setColour(cr, t.colour);
        cairo_show_text(cr, drawableText(t.text).c_str());
        cairo_new_path(cr);
    }
}

// The host's ground first, the library's drawing over it, what explains the picture on top.
void drawScene(cairo_t* cr, const HostDebugCapture& capture, const std::vector<LegendEntry>& legend,
               const PictureScene& scene, DebugView view)
{
    cairo_set_source_rgb(cr, kPictureBackground, kPictureBackground, kPictureBackground);
    cairo_paint(cr);
    const Projection projection(capture, {scene.terrain, scene.staticTriangles, scene.focus}, view);
    if (scene.terrain)
        drawTerrain(cr, *scene.terrain, scene.focus, projection);
    if (scene.staticTriangles)
        drawStaticTriangles(cr, *scene.staticTriangles, projection);
    drawTriangles(cr, capture, projection);
    drawLines(cr, capture, projection);
    drawSpheres(cr, capture, projection);
    drawTexts(cr, capture, projection);
    drawLegend(cr, legend);
    drawScaleBar(cr, projection);
    drawSimulatedTime(cr, scene.simulatedSeconds);
}

// The text of a single-quoted JavaScript string starting at `p`, unescaped; `p` ends after it.
bool readQuoted(const char*& p, std::string* out)
{
    out->clear();
    // Example: for the text a\'b' followed by more, out becomes a'b and p stops just after the
    // closing quote.
    for (; *p; ++p) {
        if (*p == '\'') {
            ++p;
            return true;
        }
        if (*p != '\\') {
            *out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'x': {
            unsigned value = 0;
            // %2x reads the hex digits after the x. p then moves onto the second digit, and the
            // loop's ++p steps past it.
            if (std::sscanf(p + 1, "%2x", &value) != 1)
                return false;
            *out += char(value);
            p += 2;
            break;
        }
        case 'u': *out += '?'; p += 4; break;  // only line separators are written this way
        // A backslash as the last character means the string never closes.
        case '\0': return false;
        default: *out += *p; break;
        }
        if (!*p)
            return false;
    }
    return false;
}

// cairo's output goes through the host's own file, which keeps the cause of a failed write.
cairo_status_t writeToFile(void* file, const unsigned char* data, unsigned int length)
{
    // The closure pointer is the OutputFile given at surface creation or to the PNG writer.
    return static_cast<OutputFile*>(file)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

// The legend line of src/debug/bdebug_terrain_view.cpp read back, on purpose: it is all the host gets.
bool parseLegendScript(const std::string& script, LegendEntry* entry)
{
    static const char kStart[] = "updateGroundModelDebug({'name':'";
    if (script.compare(0, sizeof kStart - 1, kStart) != 0)
        return false;
    const char* p = script.c_str() + sizeof kStart - 1;
    LegendEntry e;
    if (!readQuoted(p, &e.name))
        return false;
    int r = 0, g = 0, b = 0, a = 0, id = 0, used = 0;
    // %n stores the characters read only when the whole pattern through ");" matched, so used
    // stays 0 when the tail differs; %n is not counted among the 5 conversions. Example:
    // ",'color':{'r':40,'g':200,'b':60,'a':255},'id':3,});" gives colour 40,200,60,255 and id 3.
    if (std::sscanf(p, ",'color':{'r':%d,'g':%d,'b':%d,'a':%d},'id':%d,});%n", &r, &g, &b, &a, &id, &used) != 5 ||
        used == 0)
        return false;
    e.colour = color{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
    e.id = id;
    *entry = e;
    return true;
}

bool writeDebugPicture(const HostDebugCapture& capture, const std::vector<LegendEntry>& legend,
                       const PictureScene& scene, DebugView view, PictureFormat format, const std::string& path,
                       std::string* error)
{
    OutputFile file;
    if (!file.open(path, error))
        return false;
    cairo_surface_t* surface =
        format == PictureFormat::svg
            ? cairo_svg_surface_create_for_stream(&writeToFile, &file, kPictureWidth, kPictureHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureWidth, kPictureHeight);
    cairo_t* cr = cairo_create(surface);
    drawScene(cr, capture, legend, scene, view);
    // Drawing errors stay on the context, so its status is read before the context is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && format == PictureFormat::png)
        status = cairo_surface_write_to_png_stream(surface, &writeToFile, &file);
    // Finishing flushes the SVG stream, so an SVG's write errors show up only here, in the surface
    // status.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Nothing of cairo is alive now: give back its and fontconfig's caches, which would
    // otherwise stay until the process ends and show up as leaks.
    cairo_debug_reset_static_data();
    FcFini();
    // cairo knows only that a write failed; the file knows why.
    std::string closeError;
    const bool closed = file.close(&closeError);
    // A close failure wins when cairo succeeded or only knew that a write failed, since the file
    // holds the cause. Any other cairo error is reported in cairo's own words.
    if (!closed && (status == CAIRO_STATUS_SUCCESS || status == CAIRO_STATUS_WRITE_ERROR)) {
        *error = closeError;
        return false;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace VadiZov::host
