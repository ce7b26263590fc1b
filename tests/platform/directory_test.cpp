// Walking folders by descriptor: what a link, a swapped folder, a FIFO or an unenterable folder
// may and may not do to a walk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/last_error.h"

using namespace VadiZov::platform;
namespace fs = std::filesystem;

namespace {

std::string readAll(std::FILE* file)
{
    std::string content;
    char block[256];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        content.append(block, got);
    return content;
}

// root/ holds files, folders, a FIFO and links; outside/ lies next to it.
class DirectoryWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = fs::temp_directory_path() /
               ("velkor-directory-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root = (base / "root").string();
        fs::create_directories(base / "root" / "sub");
        fs::create_directories(base / "outside");
        write("root/file.txt", "inside");
        write("root/sub/deep.txt", "deep");
        write("root/back\\slash", "one name");
        write("outside/deep.txt", "secret");
        ASSERT_EQ(mkfifo((base / "root" / "fifo").c_str(), 0600), 0);
        fs::create_symlink("file.txt", base / "root" / "file-link");
        fs::create_symlink("gone", base / "root" / "dangling");
        fs::create_directory_symlink(base / "outside", base / "root" / "folder-link");
    }
    void TearDown() override
    {
        std::error_code ignored;
        for (const char* locked : {"root/locked", "root/locked/inner"})
            fs::permissions(base / locked, fs::perms::owner_all, ignored);
        fs::remove_all(base, ignored);
    }

    void write(const std::string& relative, const std::string& content) const
    {
        std::ofstream(base / relative, std::ios::binary) << content;
    }

    // Puts a link to outside/ where the folder sub/ was, the way a race would.
    void swapSubForLink() const
    {
        fs::rename(base / "root" / "sub", base / "root" / "sub.real");
        fs::create_directory_symlink(base / "outside", base / "root" / "sub");
    }

    fs::path base;
    std::string root;
};

// Runs `check` as an ordinary user: root may read any folder. Root drops its rights in a
// child; the result is whether `check` held.
bool holdsAsOrdinaryUser(const std::function<bool()>& check)
{
    if (geteuid() != 0)
        return check();
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(DirectoryWalk, ListsSortedEntriesWithTheirKinds)
{
    Directory folder;
    ASSERT_TRUE(folder.open(root));
    std::vector<DirectoryEntry> entries{{"stale", EntryKind::File}};
    ASSERT_TRUE(folder.list("*", &entries));
    std::vector<std::pair<std::string, EntryKind>> seen;
    for (const DirectoryEntry& e : entries)
        seen.emplace_back(e.name, e.kind);
    const std::vector<std::pair<std::string, EntryKind>> expected = {
        {"back\\slash", EntryKind::File},  {"dangling", EntryKind::Other},
        {"fifo", EntryKind::Other},         {"file-link", EntryKind::File},
        {"file.txt", EntryKind::File},      {"folder-link", EntryKind::Other},
        {"sub", EntryKind::Directory},
    };
    EXPECT_EQ(seen, expected);

    ASSERT_TRUE(folder.list("f*", &entries));
    EXPECT_EQ(entries.size(), 4u);
    // The root folder is "".
    Directory top;
    ASSERT_TRUE(top.open(""));
    ASSERT_TRUE(top.list("tmp", &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, EntryKind::Directory);
}

TEST_F(DirectoryWalk, AFolderSwappedForALinkAfterTheListingIsNeverEntered)
{
    Directory folder, sub, opened;
    ASSERT_TRUE(folder.open(root));
    ASSERT_TRUE(sub.openChild(folder, "sub"));
    swapSubForLink();

    // Descending now meets the link: refused (the kernel says it is no folder), not followed.
    EXPECT_FALSE(opened.openChild(folder, "sub"));
    EXPECT_TRUE(getLastError() == ENOTDIR || getLastError() == ELOOP) << getLastError();
    EXPECT_FALSE(opened.openChild(folder, "folder-link"));
    // A file below the swapped name is not reached through the link either.
    EXPECT_EQ(folder.openFile("sub/deep.txt"), nullptr);
    EXPECT_EQ(folder.openFile("folder-link/deep.txt"), nullptr);

    // The folder opened before the swap is still the real one, wherever its name went.
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(sub.list("*", &entries));
    ASSERT_EQ(entries.size(), 1u);
    std::FILE* file = sub.openFile("deep.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "deep");
    std::fclose(file);
}

TEST_F(DirectoryWalk, OpensOnlyRegularFilesBelowTheFolder)
{
    Directory folder;
    ASSERT_TRUE(folder.open(root));
    const struct {
        const char* path;
        const char* content;  // null: refused
    } cases[] = {
        {"file.txt", "inside"},
        {"sub/deep.txt", "deep"},
        {"./sub//deep.txt", "deep"},
        {"file-link", "inside"},       // a link to a file is read as the file
        {"back\\slash", "one name"},   // '\' is part of the name
        {"sub\\deep.txt", nullptr},    // and separates nothing
        {"fifo", nullptr},             // refused without waiting for a writer
        {"sub", nullptr},
        {"dangling", nullptr},
        {"missing", nullptr},
        {"sub/../file.txt", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::FILE* file = folder.openFile(c.path);
        if (!c.content) {
            EXPECT_EQ(file, nullptr) << c.path;
            EXPECT_NE(getLastError(), 0) << c.path;
            if (file)
                std::fclose(file);
            continue;
        }
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(readAll(file), c.content) << c.path;
        std::fclose(file);
    }
}

// A folder that may be listed but not entered (r--) hides what it holds: the listing fails
// instead of leaving its entries out. Like one that cannot be listed at all.
TEST_F(DirectoryWalk, AFolderThatCannotBeEnteredFailsTheListing)
{
    fs::create_directories(base / "root" / "locked" / "inner");
    write("root/locked/secret", "abc");
    const struct {
        const char* what;
        fs::perms mode;
        bool opens;
    } cases[] = {
        {"r--", fs::perms::owner_read | fs::perms::others_read, true},
        {"--x", fs::perms::owner_exec | fs::perms::others_exec, false},
        {"---", fs::perms::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(base / "root" / "locked", c.mode);
        const bool held = holdsAsOrdinaryUser([&] {
            Directory folder, locked;
            std::vector<DirectoryEntry> entries;
            if (!folder.open(root) || !folder.list("*", &entries))
                return false;  // the folder above is as readable as ever
            if (!locked.openChild(folder, "locked"))
                return !c.opens && getLastError() == EACCES;
            return c.opens && !locked.list("*", &entries) && getLastError() == EACCES && entries.empty();
        });
        EXPECT_TRUE(held);
    }
    // An empty folder has nothing to look at: it lists, also when it cannot be entered.
    fs::permissions(base / "root" / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::remove(base / "root" / "locked" / "secret");
    fs::permissions(base / "root" / "locked" / "inner", fs::perms::owner_read | fs::perms::others_read);
    EXPECT_TRUE(holdsAsOrdinaryUser([&] {
        Directory folder, inner;
        std::vector<DirectoryEntry> entries{{"stale", EntryKind::File}};
        return folder.open(root + "/locked") && inner.openChild(folder, "inner") && inner.list("*", &entries) &&
               entries.empty();
    }));
}
