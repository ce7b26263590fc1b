// The launcher installed in the root folder (a chroot stands in for a machine where it lies in
// "/"), and a launcher whose file name holds a '\'.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

#include "platform/system_info.h"
#include "tests/launcher/launcher_sandbox.h"

using launcher_test::LauncherSandbox;
using launcher_test::RunResult;
using launcher_test::hashListLine;
using launcher_test::kGame64;
using launcher_test::linesOf;
namespace fs = std::filesystem;

namespace {

// Copies into the installation what `chroot <installation> /Rovanta` needs to run: /bin/sh for
// the stand-in game and the shared libraries of both. "" when done, else why it cannot be.
std::string makeRootLike(const LauncherSandbox& sandbox)
{
    if (!launcher_test::mountNamespacesWork())
        return "a chroot in a mount namespace of its own needs root with the right to make one";
    const RunResult found = sandbox.run({"ldd", sandbox.launcher(), "/bin/sh"});
    if (found.exitCode != 0)
        return "ldd failed: " + found.err;
    std::istringstream words(found.out);
    for (std::string word; words >> word;) {
        if (word[0] != '/' || !fs::is_regular_file(word))
            continue;  // the file names ldd was given end in ':'
        const fs::path copy = sandbox.path(word.substr(1));
        fs::create_directories(copy.parent_path());
        fs::copy_file(word, copy, fs::copy_options::overwrite_existing);
    }
    fs::create_directories(sandbox.path("bin"));
    fs::copy_file(fs::canonical("/bin/sh"), sandbox.path("bin/sh"));
    return "";
}

} // namespace

TEST(RootFolder, TheLauncherInTheRootFolderStartsTheGameThere)
{
    if (!VadiZov::platform::operatingSystemIs64Bit())
        GTEST_SKIP() << "needs a 64-bit system";
    LauncherSandbox sandbox;
    if (const std::string why = makeRootLike(sandbox); !why.empty())
        GTEST_SKIP() << why;
    sandbox.addStandInGame(kGame64);
    fs::create_directories(sandbox.path("proc"));
    // The real /proc, in a mount namespace of its own, tells the launcher it is "/Rovanta".
    const RunResult run = sandbox.run(
        {"unshare", "-m", "--propagation", "private", "sh", "-c",
         "mount -t proc proc \"$0/proc\" && exec chroot \"$0\" /Rovanta \"$@\"", sandbox.dir(), "x", "two words"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(sandbox.recordedArguments(kGame64), (std::vector<std::string>{"/Bin64/Rovanta.x64.exe", "x", "two words"}));
}

TEST(RootFolder, TheLauncherInTheRootFolderListsTheWholeRoot)
{
    LauncherSandbox sandbox;
    if (const std::string why = launcher_test::whyProcCannotBeHidden(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = makeRootLike(sandbox); !why.empty())
        GTEST_SKIP() << why;
    sandbox.addStandInGame(kGame64);
    // A real /proc would be walked and read with the rest; the one link the launcher reads
    // stands in for it.
    fs::create_directories(sandbox.path("proc/self"));
    fs::create_symlink("/Rovanta", sandbox.path("proc/self/exe"));

    const RunResult run = sandbox.run({"chroot", sandbox.dir(), "/Rovanta", "-hash"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    // Every file below the root, once, with its path from the root: the launcher's own line first.
    // The link in /proc leads to the launcher inside the chroot (outside it leads nowhere).
    std::set<std::string> expected{hashListLine("\\proc\\self\\exe", sandbox.read("Rovanta"))};
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir())) {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().filename() == "hashes.txt")
            continue;
        std::string listed = entry.path().string().substr(sandbox.dir().size());
        std::replace(listed.begin(), listed.end(), '/', '\\');
        expected.insert(hashListLine(listed, sandbox.read(entry.path().string().substr(sandbox.dir().size() + 1))));
    }
    const std::vector<std::string> lines = linesOf(sandbox.read("hashes.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), hashListLine("\\Rovanta", sandbox.read("Rovanta")));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(expected.count(hashListLine("\\Bin64\\Rovanta.x64.exe", sandbox.read(kGame64))));
}

// On this system '\' is a character of a file name: a launcher saved as "ro\van" lies in the
// installation itself, not in a folder "ro".
TEST(RootFolder, ABackslashInTheLaunchersNameSeparatesNothing)
{
    if (!VadiZov::platform::operatingSystemIs64Bit())
        GTEST_SKIP() << "needs a 64-bit system";
    LauncherSandbox sandbox("bs");
    const std::string launcher = sandbox.path("ro\\van");
    fs::rename(sandbox.launcher(), launcher);
    sandbox.addStandInGame(kGame64);
    sandbox.addStandInGame(std::string("ro/") + kGame64);

    const RunResult run = sandbox.run({launcher, "x"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(sandbox.recordedArguments(kGame64), (std::vector<std::string>{sandbox.path(kGame64), "x"}));
    EXPECT_TRUE(sandbox.recordedArguments(std::string("ro/") + kGame64).empty());

    const RunResult hashed = sandbox.run({launcher, "-hash"});
    ASSERT_EQ(hashed.exitCode, 0) << hashed.out << hashed.err;
    EXPECT_FALSE(fs::exists(sandbox.path("ro/hashes.txt")));
    const std::string list = sandbox.read("hashes.txt");
    EXPECT_EQ(list.find(hashListLine("\\ro?5Cvan", sandbox.read("ro\\van"))), 0u) << list;
    EXPECT_NE(list.find("\\ro\\Bin64\\Rovanta.x64.exe\t"), std::string::npos) << list;
}
