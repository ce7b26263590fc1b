// A host as small as one can be that unloads the library: it loads it by path, runs an engine on
// a data folder for some frames (the host file system of velkor-host), destroys the engine and
// unloads the library, and checks that nothing of it is left: no thread of its own runs once the
// engine is destroyed, and the library is out of the process once unloaded. Any call into the
// unloaded library afterwards (a stream it left open, a destructor at exit) would end the process
// with a signal.
//
// unloading_host LIBRARY DATA_DIR FRAMES; exit codes: 0 clean, 2 usage or load error, 3 a
// thread outlived the engine, 4 the library stayed loaded.
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_file_system.h"
#include "platform/shared_library.h"
#include "tests/support/thread_count.h"
#include "velkor/velkor.h"

namespace {

class PrintingSink final : public VadiZov::LogSink {
public:
    void log(int, const char* text, bool newline) override { std::printf("%s%s", text, newline ? "\n" : ""); }
};

int findLibrary(dl_phdr_info* info, size_t, void* found)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "libvelkor.so"))
        *static_cast<bool*>(found) = true;
    return 0;
}

bool libraryLoaded()
{
    bool found = false;
    dl_iterate_phdr(findLibrary, &found);
    return found;
}

// Everything that touches the library, so that the loader handle is closed when it returns;
// *threadsAfter: the threads once the engine is destroyed, the library still loaded.
bool runEngine(const char* libraryPath, const char* dataDir, int frames, int threadsBefore, int* threadsAfter)
{
    VadiZov::platform::SharedLibrary library;
    if (!library.load(libraryPath)) {
        std::fprintf(stderr, "unloading_host: %s\n", library.errorText().c_str());
        return false;
    }
    auto make = reinterpret_cast<GetBeamEngineFn>(library.symbol("getBeamEngine"));
    auto destroy = reinterpret_cast<DestroyBeamEngineFn>(library.symbol("destroyBeamEngine"));
    if (!make || !destroy)
        return false;
    PrintingSink sink;
    VadiZov::host::DiskFileSystem fileSystem(dataDir);
    VadiZov::BeamEngine* engine = make();
    engine->setLogSink(&sink);
    engine->setFileSystem(&fileSystem);
    engine->init();
    for (int frame = 0; frame < frames; ++frame)
        engine->update(1.0f / 60.0f);
    destroy(engine);
    *threadsAfter = VadiZov::testing::threadCountSettledTo(threadsBefore);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int threadsBefore = VadiZov::testing::threadCount();
    int threadsAfter = 0;
    if (!runEngine(argv[1], argv[2], std::atoi(argv[3]), threadsBefore, &threadsAfter))
        return 2;
    std::fflush(stdout);
    if (threadsAfter != threadsBefore) {
        std::fprintf(stderr, "unloading_host: %d threads before the engine, %d once it was destroyed\n", threadsBefore,
                     threadsAfter);
        return 3;
    }
    if (libraryLoaded()) {
        std::fprintf(stderr, "unloading_host: the library is still loaded\n");
        return 4;
    }
    return 0;
}
