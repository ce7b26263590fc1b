/*
 * Recognises the three debug picture options on the command line. After the run it has the engine
 * render the object's debug drawing into a capture, reads the ground-model legend out of the
 * JavaScript the game engine recorded during that render, and writes one picture per file name
 * given.
 */
#include "host/host_debug_output.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_debug_draw.h"
#include "host/host_game_engine.h"

namespace VadiZov::host {

bool parseDebugPictureOption(int argc, char** argv, int& i, DebugPictureOptions* options, std::string* error)
{
    const char* arg = argv[i];
    const bool svg = std::strcmp(arg, "--debug-svg") == 0;
    const bool png = std::strcmp(arg, "--debug-png") == 0;
    const bool view = std::strcmp(arg, "--debug-view") == 0;
    if (!svg && !png && !view)
        return false;
    // The option counts as taken even when its value is missing, so the caller has to look at
    // *error, not the return value, to learn of a mistake.
    if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return true;
    }
    const char* value = argv[++i];
    if (view) {
        if (std::strcmp(value, "top") == 0)
            options->view = DebugView::top;
        else if (std::strcmp(value, "side") == 0)
            options->view = DebugView::side;
        else
            *error = "--debug-view takes top or side";
        // Set even when the value was refused.
        options->viewGiven = true;
    } else if (*value == '\0') {
        *error = std::string(arg) + " needs a file name";
    } else {
        (svg ? options->svgFile : options->pngFile) = value;
    }
    return true;
}

bool writeDebugPictures(BeamEngine& engine, BeamObject* object, const PictureScene& scene, HostGameEngine& gameEngine,
                        const DebugPictureOptions& options)
{
    HostDebugCapture capture;
    // The ground models' legend comes as JavaScript during the render.
    gameEngine.beginJavaScriptCapture();
    // Without an object nothing is rendered: every count below is zero, and the pictures are still
    // drawn from the empty capture.
    if (object)
        engine.renderObjectDebug(&capture, scene.focus, object);
    std::vector<LegendEntry> legend;
    for (const std::string& script : gameEngine.endJavaScriptCapture()) {
        LegendEntry entry;
        if (parseLegendScript(script, &entry))
            legend.push_back(entry);
    }
    // Lines arrive as two points each and triangles as three, hence the divisions.
    std::printf("velkor-host: debug render: %zu lines, %zu triangles, %zu texts, %zu spheres, %zu beams, %zu ground "
                "models\n",
                capture.linePoints.size() / 2, capture.trianglePoints.size() / 3, capture.texts.size(),
                capture.spheres.size(), capture.beams.size(), legend.size());
    bool ok = true;
    const struct {
        const std::string& file;
        PictureFormat format;
    } outputs[] = {{options.svgFile, PictureFormat::svg}, {options.pngFile, PictureFormat::png}};
    // SVG is written before PNG. A failed file does not stop the other one; ok only records that
    // one of them failed.
    for (const auto& out : outputs) {
        if (out.file.empty())
            continue;
        std::string error;
        if (!writeDebugPicture(capture, legend, scene, options.view, out.format, out.file, &error)) {
            std::fprintf(stderr, "velkor-host: %s\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace VadiZov::host
