#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/launcher/launcher_sandbox.h"

using launcher_test::LauncherSandbox;
using launcher_test::RunResult;
using launcher_test::hashListLine;
using launcher_test::linesOf;
namespace fs = std::filesystem;

namespace {

std::string patterned(size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = char(i * 131 + i / 251);
    return content;
}

} // namespace

TEST(HashMode, WritesOneLinePerFileInWalkOrder)
{
    LauncherSandbox sandbox;
    const std::string block = patterned(65536), longer = patterned(65537), deep = patterned(10);
    sandbox.write("abc.txt", "abc");
    sandbox.write("empty", "");
    sandbox.write("a/one", "abc");
    sandbox.write("a/deep/x", deep);
    sandbox.write("b/block", block);
    sandbox.write("b/longer", longer);
    fs::create_directories(sandbox.path("b/nothing"));
    const std::string launcherContent = sandbox.read("Rovanta");

    const RunResult run = sandbox.runLauncher({"-hash", "ignored"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    // Own files by name, then the subdirectories from the last name to the first.
    const std::string expected = hashListLine("\\Rovanta", launcherContent) +
                                 "\\abc.txt\t3\t32D153FF\r\n"
                                 "\\empty\t0\t02CC5D05\r\n" +
                                 hashListLine("\\b\\block", block) + hashListLine("\\b\\longer", longer) +
                                 "\\a\\one\t3\t32D153FF\r\n" + hashListLine("\\a\\deep\\x", deep);
    EXPECT_EQ(sandbox.read("hashes.txt"), expected);

    // A second run finds the list of the first and leaves it out: the same list every time.
    ASSERT_EQ(sandbox.runLauncher({"-hash"}).exitCode, 0);
    EXPECT_EQ(sandbox.read("hashes.txt"), expected);
}

TEST(HashMode, HashesOnlyRegularFilesAndNeverFollowsDirectoryLinks)
{
    LauncherSandbox sandbox;
    sandbox.write("s/real", "abc");
    ASSERT_EQ(mkfifo(sandbox.path("s/fifo").c_str(), 0600), 0);  // would block an open
    fs::create_directory_symlink(sandbox.dir(), sandbox.path("s/loop"));  // would never end
    fs::create_symlink(sandbox.path("s/real"), sandbox.path("s/linked"));
    fs::create_symlink(sandbox.path("s/gone"), sandbox.path("s/dangling"));
    fs::create_symlink("/proc/self/mem", sandbox.path("s/unreadable"));  // fails at its first read
    fs::create_symlink("/dev/null", sandbox.path("s/device"));
    // Names that would break a line, outside Latin-1, no UTF-8 at all, or spelled like another.
    sandbox.write("s/tab\tnew\nline", "abc");
    sandbox.write("s/tab\nnew\tline", "abc");
    sandbox.write("s/tab?new?line", "abc");
    sandbox.write("s/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF", "abc");
    sandbox.write("s/back\\slash", "abc");
    sandbox.write("s/back/slash", "abc");
    // Far beyond 260 characters.
    const std::string part(60, 'p');
    const std::string longPath = "s/" + part + "/" + part + "/" + part + "/" + part + "/" + part + "/f";
    sandbox.write(longPath, "abc");

    const RunResult run = sandbox.runLauncher({"-hash"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string longLine = "\\" + longPath + "\t3\t32D153FF\r\n";
    std::replace(longLine.begin(), longLine.end(), '/', '\\');
    // Each name has its own line: '?' only ever starts an escape.
    const std::string expected = hashListLine("\\Rovanta", sandbox.read("Rovanta")) +
                                 "\\s\\back?5Cslash\t3\t32D153FF\r\n"
                                 "\\s\\linked\t3\t32D153FF\r\n"
                                 "\\s\\real\t3\t32D153FF\r\n"
                                 "\\s\\tab?09new?0Aline\t3\t32D153FF\r\n"
                                 "\\s\\tab?0Anew?09line\t3\t32D153FF\r\n"
                                 "\\s\\tab?3Fnew?3Fline\t3\t32D153FF\r\n"
                                 "\\s\\\xE9?u20AC?U01F600?xFF\t3\t32D153FF\r\n" +
                                 longLine + "\\s\\back\\slash\t3\t32D153FF\r\n";
    EXPECT_EQ(sandbox.read("hashes.txt"), expected);
}

// Only a regular file is ever written as the list: a link is not written through, a FIFO is
// not waited on.
TEST(HashMode, ReportsAListThatIsNoRegularFileWithCodeTwo)
{
    const struct {
        const char* what;
        void (*plant)(const LauncherSandbox&);
    } cases[] = {
        {"folder", [](const LauncherSandbox& s) { fs::create_directories(s.path("hashes.txt")); }},
        {"link to a file", [](const LauncherSandbox& s) {
             s.write("elsewhere/target", "kept");
             fs::create_symlink(s.path("elsewhere/target"), s.path("hashes.txt"));
         }},
        {"link to a device", [](const LauncherSandbox& s) { fs::create_symlink("/dev/full", s.path("hashes.txt")); }},
        {"FIFO", [](const LauncherSandbox& s) { ASSERT_EQ(mkfifo(s.path("hashes.txt").c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherSandbox sandbox;
        c.plant(sandbox);
        const RunResult run = sandbox.runLauncher({"-hash"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "Unable to open hash file: " + sandbox.path("hashes.txt") + "\n");
        if (fs::exists(sandbox.path("elsewhere/target"))) {
            EXPECT_EQ(sandbox.read("elsewhere/target"), "kept");
        }
    }
}

TEST(HashMode, ReportsAListThatCannotBeWrittenWithCodeFour)
{
    LauncherSandbox sandbox;
    for (int i = 0; i < 40; ++i)
        sandbox.write("many/file-with-a-rather-long-name-" + std::to_string(i), "abc");
    // No file may grow past 512 bytes, and the signal for it is ignored: the list's writes fail
    // while the short message still fits.
    const RunResult run =
        sandbox.runLauncher({"-hash"}, {"sh", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\""});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(run.out, "Unable to write hash file: " + sandbox.path("hashes.txt") + "\n");
}

// Without /proc the launcher cannot know where it lies: a failure, not a walk from the root.
TEST(HashMode, UnknownOwnDirectoryIsAFailureWithCodeFive)
{
    LauncherSandbox sandbox;
    if (const std::string why = launcher_test::whyProcCannotBeHidden(); !why.empty())
        GTEST_SKIP() << why;
    const RunResult run = sandbox.runLauncher(
        {"-hash"}, launcher_test::withoutProc());
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.out.rfind("Unable to find the launcher's directory: ", 0), 0u) << run.out;
    EXPECT_FALSE(fs::exists(sandbox.path("hashes.txt")));
}

// A folder that cannot be read, and one that can be listed but not entered, both fail the walk:
// its files are never left out unnoticed.
TEST(HashMode, ReportsAFailedWalkWithCodeOneAndLeavesTheListAlone)
{
    const struct {
        const char* what;
        fs::perms mode;
    } cases[] = {
        {"---", fs::perms::none},
        {"r--", fs::perms::owner_read | fs::perms::others_read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherSandbox sandbox;
        sandbox.write("hashes.txt", "old list\r\n");
        sandbox.write("locked/secret", "abc");
        sandbox.write("locked/inner/deeper", "abc");
        fs::permissions(sandbox.path("locked"), c.mode);
        // Root reads every folder; the walk only fails for an ordinary user.
        std::vector<std::string> wrapper;
        if (geteuid() == 0)
            wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        const RunResult run = sandbox.runLauncher({"-hash"}, wrapper);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "Unable to get file list.\nUnable to read directory " + sandbox.path("locked") +
                               ": Permission denied\n");
        EXPECT_EQ(sandbox.read("hashes.txt"), "old list\r\n");
    }
}

// A folder of the installation is swapped again and again for a link to a folder outside that
// holds files of the same names. Whatever the walk meets, nothing outside is hashed: it either
// lists the real folder or fails.
TEST(HashMode, AFolderSwappedForALinkDuringTheRunIsNeverFollowed)
{
    LauncherSandbox sandbox;
    const fs::path outside = fs::path(sandbox.dir()).parent_path() / "outside";
    std::set<std::string> outsideHashes;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        sandbox.write("d/" + name, "inside " + name);
        fs::create_directories(outside / "sub");
        const std::string secret = "outside " + name;
        std::ofstream(outside / name, std::ios::binary) << secret;
        std::ofstream(outside / "sub" / name, std::ios::binary) << secret;
        outsideHashes.insert(hashListLine("", secret).substr(1));  // size and hash
    }
    fs::create_directory_symlink(outside, sandbox.path("d-link"));

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        // Exchanged atomically, so "d" is always there: a folder or a link.
        while (!stop.load()) {
            if (renameat2(AT_FDCWD, sandbox.path("d").c_str(), AT_FDCWD, sandbox.path("d-link").c_str(),
                          RENAME_EXCHANGE) != 0)
                break;
            swaps.fetch_add(1);
        }
    });
    const auto listsNothingOutside = [&](const std::string& list) {
        for (const std::string& entry : linesOf(list)) {
            const std::string sizeAndHash = entry.substr(entry.find('\t') + 1);
            EXPECT_EQ(outsideHashes.count(sizeAndHash), 0u) << entry;
        }
    };
    int listed = 0;
    for (int run = 0; run < 30; ++run) {
        const RunResult result = sandbox.runLauncher({"-hash"});
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.out << result.err;
        if (result.exitCode != 0)
            continue;
        ++listed;
        listsNothingOutside(sandbox.read("hashes.txt"));
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    RecordProperty("runs_listed", listed);

    // Still, each of the two states alone: the real folder is listed, the link is not followed.
    const auto exchange = [&] {
        ASSERT_EQ(renameat2(AT_FDCWD, sandbox.path("d").c_str(), AT_FDCWD, sandbox.path("d-link").c_str(),
                            RENAME_EXCHANGE),
                  0);
    };
    if (fs::is_symlink(sandbox.path("d")))
        exchange();
    RunResult result = sandbox.runLauncher({"-hash"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(sandbox.read("hashes.txt").find(hashListLine("\\d\\f0", "inside f0")), std::string::npos);
    exchange();
    result = sandbox.runLauncher({"-hash"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(sandbox.read("hashes.txt").find("\\d\\f0"), std::string::npos);
    listsNothingOutside(sandbox.read("hashes.txt"));
}
