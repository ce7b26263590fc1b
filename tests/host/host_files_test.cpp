// What velkor-host writes: scripts write files only below DATA_DIR/written, never through a link;
// the outputs the command line names never replace an input, never go through a link, never
// block on a FIFO, and a failed write is a message with its cause and exit code 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

using VadiZov::testing::HostLimits;
using VadiZov::testing::HostRun;
using VadiZov::testing::readFile;

// dir/data is a copy of the box example; dir is the working folder of each run.
class HostFiles : public ::testing::Test {
protected:
    // Each case gets its own folder, named by process id and test name, so concurrent test
    // processes and cases never share files; leftovers from an earlier run are removed before the
    // folder is built again.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("velkor-host-files-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // DATA_DIR is a full recursive copy of the box example, so cases may overwrite its scripts
        // and inputs freely.
        fs::copy(VELKOR_EXAMPLES_DIR "/box", data(), fs::copy_options::recursive);
        // notes.txt lies outside DATA_DIR; the output cases point links at it and then check that
        // it still reads "keep me".
        std::ofstream(dir / "notes.txt") << "keep me\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path data() const { return dir / "data"; }
    // Arguments go to the host unchanged, with `in` as its working folder; HostLimits stays at its
    // default unless a case sets one.
    HostRun run(const fs::path& in, std::vector<std::string> args, const HostLimits& limits = {}) const
    {
        return VadiZov::testing::runHostIn(VELKOR_HOST_PATH, in, args, limits);
    }
    // The flexible box for two frames, with the outputs in `extra`; DATA_DIR as seen from `in`.
    HostRun runBox(const fs::path& in, const std::vector<std::string>& extra, const HostLimits& limits = {}) const
    {
        // The object, placement and terrain paths are relative to DATA_DIR, not to the working
        // folder.
        std::vector<std::string> args = {"--frames", "2", "--object", "vehicles/flexbox", "--at", "0,0,4.5",
                                         "--terrain", "terrain/slope.pgm"};
        // A case's options go after the fixed ones and before DATA_DIR, which is always the last
        // argument.
        args.insert(args.end(), extra.begin(), extra.end());
        // DATA_DIR as seen from the working folder: runBox(data(), ...) passes ".", while
        // runBox(dir, ...) passes "data".
        args.push_back(in == data() ? "." : "data");
        return run(in, args, limits);
    }

    fs::path dir;
};

// ---- files scripts open through the host's file system

TEST_F(HostFiles, ScriptsWriteOnlyBelowTheWrittenFolderAndNeverThroughALink)
{
    // Each trap below stands where a write would land: a symbolic link up to main.lua, a hard link
    // to the object's init.lua, a FIFO, and an existing regular file.
    fs::create_directories(data() / "written");
    fs::create_symlink("../lua/system/main.lua", data() / "written" / "link.txt");
    fs::create_hard_link(data() / "vehicles" / "flexbox" / "init.lua", data() / "written" / "hard.txt");
    // ASSERT stops the case if the FIFO cannot be made, since the FIFO case would then test
    // nothing.
    ASSERT_EQ(mkfifo((data() / "written" / "fifo").c_str(), 0600), 0);
    std::ofstream(data() / "written" / "old.txt") << "old";
    // The inputs' contents before the run, compared afterwards to show that no refused open
    // changed them.
    const std::string script = readFile(data() / "vehicles" / "flexbox" / "init.lua");
    const std::string mesh = readFile(data() / "meshes" / "box_skin.obj");
    const std::string terrain = readFile(data() / "terrain" / "slope.pgm");
    // `opens` is the expected outcome: only reads, and writes to regular files below written/ that
    // are not links, succeed; "written/../lua/system/main.lua" fails despite its prefix.
    const struct {
        const char* path;
        const char* mode;
        bool opens;
    } cases[] = {
        {"lua/system/main.lua", "r", true},   {"lua/system/main.lua", "w", false},
        {"lua/system/main.lua", "a", false},  {"vehicles/flexbox/init.lua", "a+", false},
        {"meshes/box_skin.obj", "r+", false}, {"terrain/slope.pgm", "wb", false},
        {"new.txt", "w", false},              {"written/../lua/system/main.lua", "w", false},
        {"written/link.txt", "w", false},     {"written/hard.txt", "a", false},
        {"written/fifo", "w", false},         {"written", "w", false},
        {"written/new.txt", "w", true},       {"./written//more.txt", "wb", true},
        {"written/old.txt", "a", true},       {"written/old.txt", "r+", true},
    };
    // try opens, closes at once without writing, and logs either "opened" or the error, so each
    // case's outcome can be read back from the output.
    std::string lua = "function engineEvent() end\n"
                      "local function try(path, mode)\n"
                      "  local f, err = io.open(path, mode)\n"
                      "  if f then f:close() end\n"
                      "  logInfo('TRY ' .. path .. ' ' .. mode .. ': ' .. (f and 'opened' or tostring(err)))\n"
                      "end\n";
    // One try call per case, in table order, at the top level of main.lua, so all of them run when
    // the system state loads.
    for (const auto& c : cases)
        lua += std::string("try('") + c.path + "', '" + c.mode + "')\n";
    // What the library writes for a script goes where io.open writes; saves stay in the working
    // folder.
    lua += "logInfo('dump: ' .. tostring(dumpTableToFile({a = 1}, 'written/dump.txt')))\n"
           "BeamEngine:setPersistentData('abc')\n"
           "logInfo('saves: ' .. tostring(BeamEngine:getPersistentData()))\n";
    // mainScript is read after this write, so the comparison below checks the generated script
    // itself.
    std::ofstream(data() / "lua" / "system" / "main.lua") << lua;
    const std::string mainScript = readFile(data() / "lua" / "system" / "main.lua");

    // The check further down finds run.log inside DATA_DIR although the working folder is dir.
    const HostRun r = runBox(dir, {"--log", "run.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& c : cases) {
        const std::string line = std::string("TRY ") + c.path + " " + c.mode + ": ";
        const size_t at = r.out.find(line);
        // ASSERT rather than EXPECT: without the line, the substr below would read from the wrong
        // place.
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
        // The length runs from the end of the prefix to the next newline; for "TRY new.txt w: x\n"
        // the result is "x".
        const std::string result = r.out.substr(at + line.size(), r.out.find('\n', at) - at - line.size());
        EXPECT_EQ(result == "opened", c.opens) << line << result;
    }
    EXPECT_NE(r.out.find("velkor-host: lua/system/main.lua not opened for writing: files are written only below "
                         "written/"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(data() / "lua" / "system" / "main.lua"), mainScript);
    EXPECT_EQ(readFile(data() / "vehicles" / "flexbox" / "init.lua"), script);
    EXPECT_EQ(readFile(data() / "meshes" / "box_skin.obj"), mesh);
    EXPECT_EQ(readFile(data() / "terrain" / "slope.pgm"), terrain);
    EXPECT_FALSE(fs::exists(data() / "new.txt"));
    EXPECT_TRUE(fs::is_regular_file(data() / "written" / "more.txt"));
    // old.txt was opened for appending and for update but never written, so it still holds "old".
    EXPECT_EQ(readFile(data() / "written" / "old.txt"), "old");
    // The host's own log, below DATA_DIR but outside written/, is still opened for the engine.
    EXPECT_NE(readFile(data() / "run.log").find("SOLVANTE"), std::string::npos);
    EXPECT_NE(r.out.find("dump: true"), std::string::npos) << r.out;
    EXPECT_NE(readFile(data() / "written" / "dump.txt").find("[\"a\"] = 1,"), std::string::npos);
    EXPECT_NE(r.out.find("saves: abc"), std::string::npos) << r.out;
}

// A hostile author's table dumps and traces, from the system state and from an object's init,
// with the working folder a home folder: nothing lands outside written/, what the trace writes
// cannot start a line of its own, and the trace file is complete when the host has exited (0).
TEST_F(HostFiles, DumpsAndTracesStayBelowTheWrittenFolderAndTheTraceIsCompleteAtExit)
{
    // Taken before the append; the prefix check below shows the file still begins with it, so no
    // dump or trace replaced the script.
    const std::string mainScript = readFile(data() / "lua" / "system" / "main.lua");
    // The targets are a name in the working folder, one above it, an absolute path inside dir, a
    // path out of written/ through "..", and an input script.
    const std::string targets = "{'.bash_profile', '../.bash_profile', '" + (dir / ".profile").string() +
                                "', 'written/../lua/system/main.lua', 'lua/system/main.lua'}";
    const std::string attempts = "for _, path in ipairs(" + targets + ") do\n"
                                 "  logInfo('DUMP ' .. path .. ': ' .. tostring(dumpTableToFile({'touch x'}, path)))\n"
                                 "  Lua:enableStackTraceFile(path, true)\n"
                                 "end\n";
    // The chunk name given to load starts with "=", so Lua uses the rest as written, newlines
    // included, and the trace must record it.
    std::ofstream(data() / "lua" / "system" / "main.lua", std::ios::app)
        << "\n" << attempts << "Lua:enableStackTraceFile('written/trace.txt', true)\n"
        << "load('return 1', '=\\ntouch $HOME/escaped\\n#')()\n";
    // The object's init is wrapped: the original runs first, then the same attempts from the
    // object's state, then a dump whose key holds a newline; assert makes init fail if that dump
    // is refused.
    std::ofstream(data() / "vehicles" / "flexbox" / "init.lua", std::ios::app)
        << "\nlocal plainInit = init\nfunction init(dir)\n  plainInit(dir)\n" << attempts
        << "  assert(dumpTableToFile({['\\ntouch key'] = 1}, 'written/object.txt'))\nend\n";

    const HostRun r = runBox(dir, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each path refused in both states.
    const std::vector<std::string> paths = {".bash_profile", "../.bash_profile", (dir / ".profile").string(),
                                            "written/../lua/system/main.lua", "lua/system/main.lua"};
    // Each refusal must appear twice, once from the system state and once from the object; the
    // second search starts just past the first match.
    for (const std::string& path : paths) {
        const std::string refused = "DUMP " + path + ": false";
        const size_t first = r.out.find(refused);
        EXPECT_NE(first, std::string::npos) << refused << "\n" << r.out;
        EXPECT_NE(r.out.find(refused, first + 1), std::string::npos) << refused;
    }
    EXPECT_NE(r.out.find("velkor-host: .bash_profile not opened for writing: files are written only below written/"),
              std::string::npos)
        << r.out;
    // data()/.bash_profile is checked as well, since a relative name could have been resolved
    // against DATA_DIR instead of the working folder.
    for (const fs::path& path : {dir / ".bash_profile", dir / ".profile", data() / ".bash_profile"})
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_NE(readFile(data() / "lua" / "system" / "main.lua").rfind(mainScript, 0), std::string::npos);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(data() / "written"))
        written.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of directory_iterator's order.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"object.txt", "trace.txt"}));

    const std::string trace = readFile(data() / "written" / "trace.txt");
    // A trace that begins with its header and ends in a newline was written in full before the
    // host exited.
    ASSERT_EQ(trace.rfind("Lua stack trace start\n", 0), 0u) << trace.substr(0, 100);
    EXPECT_EQ(trace.back(), '\n');
    // The chunk name appears with its newlines as the two characters backslash and n, so it stays
    // on one line.
    EXPECT_NE(trace.find("=\\ntouch $HOME/escaped\\n#:1|main|LINE|"), std::string::npos);
    EXPECT_EQ(trace.find("\ntouch"), std::string::npos);
    EXPECT_EQ(readFile(data() / "written" / "object.txt").find("\ntouch"), std::string::npos);
}

// The folder scripts write into holds no input.
TEST_F(HostFiles, InputsBelowTheWrittenFolderAreRefused)
{
    // The terrain case reaches written/ through "./", and the refusal must still apply.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--object", "written/v"}, {"--terrain", "./written/t.pgm"}, {"--static", "written/s.txt"}}) {
        const HostRun r = run(dir, {args[0], args[1], "data"});
        EXPECT_EQ(r.exitCode, 2) << args[0];
        // The message repeats the option and its value exactly as given on the command line.
        EXPECT_NE(r.err.find("velkor-host: " + args[0] + " " + args[1] +
                             ": inputs may not lie below written/, where scripts write"),
                  std::string::npos)
            << r.err;
    }
}

// ---- the outputs of the command line

TEST_F(HostFiles, OutputsThatWouldReplaceAnInputOrLeadElsewhereAreRefusedBeforeTheRun)
{
    // Each entry stands where a case below points an output: a file link to notes.txt, a folder
    // link, a FIFO, and a folder with a picture's name.
    fs::create_symlink("notes.txt", dir / "link.svg");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink("elsewhere", dir / "linked-folder");
    ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.png");
    const std::string mainScript = readFile(data() / "lua" / "system" / "main.lua");
    const struct {
        bool inData;  // run with DATA_DIR as the working folder
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {true, {"--debug-png", "lua/system/main.lua"},
         "--debug-png lua/system/main.lua: would replace a file below lua/, which holds the scripts"},
        {false, {"--debug-png", "data/lua/system/new.png"},
         "--debug-png data/lua/system/new.png: would replace a file below lua/, which holds the scripts"},
        {false, {"--debug-svg", "data/vehicles/flexbox/x.svg"},
         "--debug-svg data/vehicles/flexbox/x.svg: would replace a file in the object folder vehicles/flexbox"},
        {false, {"--mesh-out", "data/meshes"},
         "--mesh-out data/meshes: would replace a file below meshes/, which holds the meshes"},
        {false, {"--mesh-out", "linked-folder"}, "--mesh-out linked-folder: is a symbolic link"},
        {false, {"--mesh-out", "notes.txt"}, "--mesh-out notes.txt: is not a folder"},
        {false, {"--debug-svg", "link.svg"}, "--debug-svg link.svg: is a symbolic link"},
        {false, {"--debug-png", "fifo.png"}, "--debug-png fifo.png: is not a regular file"},
        {false, {"--debug-png", "folder.png"}, "--debug-png folder.png: is a folder"},
        {false, {"--debug-svg", "missing/x.svg"}, "--debug-svg missing/x.svg: its folder does not exist"},
        {false, {"--debug-png", "notes.txt"},
         "--debug-png notes.txt: would replace an existing file that is not a picture (only a missing file or one "
         "ending in \".png\" is written)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const HostRun r = runBox(c.inData ? data() : dir, c.args);
        // These refusals end with code 1, while refused inputs end with code 2.
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("velkor-host: " + c.message + "\n"), std::string::npos) << r.err;
        // SOLVANTE appears in the log of a run whose engine started, so its absence shows that the
        // run was refused first.
        EXPECT_EQ(r.out.find("SOLVANTE"), std::string::npos) << "the engine started anyway";
    }
    EXPECT_EQ(readFile(data() / "lua" / "system" / "main.lua"), mainScript);
    EXPECT_EQ(readFile(dir / "notes.txt"), "keep me\n");
    // The --mesh-out data/meshes case must not have written the mesh it would have named
    // flexbox-0.obj.
    EXPECT_FALSE(fs::exists(data() / "meshes" / "flexbox-0.obj"));
}

// What stands at an output's place when it is written is held to the same rule.
TEST_F(HostFiles, OutputFilesAreNeverWrittenThroughLinks)
{
    fs::create_directory(dir / "out");
    // Both links pass the checks made before the run: the folder out is real, and hard.png is a
    // name ending in ".png". They are caught only when the file is written.
    fs::create_symlink("../notes.txt", dir / "out" / "flexbox-0.obj");
    fs::create_hard_link(dir / "notes.txt", dir / "hard.png");
    const HostRun r = runBox(dir, {"--mesh-out", "out", "--debug-png", "hard.png", "--debug-svg", "fine.svg"});
    // Both failures are reported, yet the run still ends with code 1 only after it tries every
    // output.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("velkor-host: cannot write out/flexbox-0.obj: it is a symbolic link\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("velkor-host: cannot write hard.png: it is a hard link: the file has another name\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir / "notes.txt"), "keep me\n");
    // The output that could be written was.
    EXPECT_NE(readFile(dir / "fine.svg").find("<svg"), std::string::npos);
}

// A full disk: each output that cannot be written whole says why, and the run fails.
TEST_F(HostFiles, FailedWritesNameTheirCauseAndEndWithExitCode1)
{
    HostLimits fullDisk;
    // "File too large" in the messages below is the system's text for a write past a file-size
    // limit.
    fullDisk.fileBytes = 256;  // the smallest of the three outputs, the SVG, takes 339 bytes
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--mesh-out", "out"}, "cannot write out/flexbox-0.obj: File too large"},
        {{"--debug-png", "p.png"}, "cannot write p.png: File too large"},
        {{"--debug-svg", "p.svg"}, "cannot write p.svg: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const HostRun r = runBox(dir, c.args, fullDisk);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("velkor-host: " + c.message + "\n"), std::string::npos) << r.err;
        // The summary shows that the simulation ran both frames; only writing the output failed.
        EXPECT_NE(r.out.find("summary: frames 2"), std::string::npos) << r.out;
    }
}

} // namespace
