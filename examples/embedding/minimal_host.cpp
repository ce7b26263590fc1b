// The smallest useful host: runs one object of a data folder for a number of frames and prints
// the library's log, then where the object ended and the engine's status line.
//
//   minimal_host DATA_DIR OBJECT_DIR FRAMES DT X Y Z
//
// It reads files below DATA_DIR only, writes none, has no terrain, meshes, lights or sound.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velkor/velkor.h"

using namespace VadiZov;

// Every log line. Any thread may log, but the library makes one call at a time.
struct StdoutLog final : LogSink {
    void log(int, const char* text, bool newline) override { std::printf(newline ? "%s\n" : "%s", text); }
};

// An open file. close() is the library's last call on it, so the file frees itself there.
struct StdioFile final : FilePure {
    std::FILE* f;
    explicit StdioFile(std::FILE* file) : f(file) {}
    size_t read(void* b, size_t, size_t size, size_t n) override { return std::fread(b, size, n, f); }
    size_t write(const void*, size_t, size_t, size_t) override { return 0; }  // opened for reading only
    long length() override
    {
        const long at = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        const long end = std::ftell(f);
        std::fseek(f, at, SEEK_SET);
        return end;
    }
    int seek(long offset, int origin) override { return std::fseek(f, offset, origin); }
    long tell() override { return std::ftell(f); }
    int close() override
    {
        const int r = std::fclose(f);
        delete this;
        return r;
    }
    int eof() override { return std::feof(f); }
    int flush() override { return 0; }
    int putc(int, FilePure*) override { return EOF; }
    int puts(const char*) override { return EOF; }
    int error() override { return std::ferror(f); }
    char* gets(char* b, int size) override { return std::fgets(b, size, f); }
    int pclose() override { return -1; }
    void clearerr() override { std::clearerr(f); }
};

// The data folder, read only. The paths come from scripts: absolute ones and ".." are refused.
struct FolderFS final : FS {
    std::string root;
    std::string below(const char* path) const
    {
        const std::string p = path ? path : "";
        return p.empty() || p[0] == '/' || p.find("..") != std::string::npos ? "" : root + "/" + p;
    }
    bool is(const char* path, mode_t type) const
    {
        struct stat s;
        const std::string full = below(path);
        return !full.empty() && stat(full.c_str(), &s) == 0 && (s.st_mode & S_IFMT) == type;
    }
    int fileExists(const char* path) override { return is(path, S_IFREG); }
    FilePure* openFile(const char* path, const char* mode) override
    {
        if (!mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) || !is(path, S_IFREG))
            return nullptr;
        std::FILE* f = std::fopen(below(path).c_str(), "rb");
        return f ? new StdioFile(f) : nullptr;
    }
    bool directoryExists(const char* path) override { return is(path, S_IFDIR); }
    FSDirectory* openDirectory(const char*) override { return nullptr; }
    void closeDirectory(FSDirectory*) override {}
};

// Air of 1.2 kg/m^3 everywhere and no water; no sound, interface or force feedback.
struct QuietGame final : GameEngine {
    void setDebugFlags(bool) override {}
    void queryNodeEnvironment(float3, HostObject*, float* density, int*, float* waterZ) override
    {
        *density = 1.2f;
        *waterZ = -1.0e9f;
    }
    void setTimeScale(float) override {}
    void projectPosition(float3* out, const float3*) override { *out = float3(); }
    void enableInputEventForwarding(const char*) override {}
    SFXSource* createSFXSource(const char*) override { return nullptr; }
    void deleteSFXSource(SFXSource*, bool) override {}
    SFXSource* playSFXOnce(const char*) override { return nullptr; }
    int setupForceFeedback(const char*) override { return 0; }
    void sendForceFeedback(int, float) override {}
    const char* getForceFeedbackConfig(int) override { return nullptr; }
    void executeJS(const char*, int) override {}
};

// The host's side of the object: where it is. The library reads the place at addObject and on
// the first frame, and sends the reference node's place every frame after.
struct PlacedObject final : HostObject {
    float3 position;
    explicit PlacedObject(float3 at) : position(at) {}
    ResourceContainer* getResourceContainer() override { return nullptr; }  // no meshes or props
    float3* getPosition(float3* out) override
    {
        *out = position;
        return out;
    }
    void setBoundingBox(float3, float3) override {}
    void setPosition(float3 p) override { position = p; }
    void updateCamera(int, int, const CameraRecord*, float, float, float, float) override {}
    Material* getMaterial(const char*) override { return nullptr; }
    SpotLight* createSpotLight() override { return nullptr; }
    void deleteSpotLight(SpotLight*) override {}
    void addTireMark(const float3*, const float3*, float) override {}
};

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: minimal_host DATA_DIR OBJECT_DIR FRAMES DT X Y Z\n");
        return 2;
    }
    if (getBeamEngineVersion() != 1) {
        std::fprintf(stderr, "minimal_host: the library speaks version %d, this host 1\n", getBeamEngineVersion());
        return 1;
    }
    StdoutLog log;
    FolderFS files;
    files.root = argv[1];
    QuietGame game;
    const int frames = std::atoi(argv[3]);
    const float dt = std::strtof(argv[4], nullptr);
    PlacedObject placed(float3(std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr),
                               std::strtof(argv[7], nullptr)));

    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&log);
    engine->setFileSystem(&files);  // before init: init runs lua/system/main.lua through it
    engine->setGameEngine(&game);
    engine->init();
    BeamObject* object = engine->addObject(argv[2], placed.position.x, placed.position.y, placed.position.z, 0.0f,
                                           0.0f, 0.0f, 1.0f, &placed);
    if (!object) {
        std::fprintf(stderr, "minimal_host: the engine refused %s\n", argv[2]);
        destroyBeamEngine(engine);
        return 1;
    }
    for (int frame = 0; frame < frames; ++frame)
        engine->update(dt);  // the frame's physics goes on in the library's threads

    // Waits for the physics of the last frame (the call takes the engine lock), so nothing the
    // library logs or sends afterwards is missed.
    engine->getObjectPersistentData(&placed);
    // Status texts are not terminated when they fill the buffer: keep one byte out of reach.
    char status[256] = {};
    if (engine->getStatusText(1, status, int(sizeof status) - 1, nullptr) < 0)
        std::strcpy(status, "(cut)");
    std::printf("minimal_host: %d frames, reference node at %.3f %.3f %.3f\n", frames, double(placed.position.x),
                double(placed.position.y), double(placed.position.z));
    std::printf("minimal_host: status %s\n", status);
    destroyBeamEngine(engine);  // removes the object; the interfaces above may go after this
    return 0;
}
