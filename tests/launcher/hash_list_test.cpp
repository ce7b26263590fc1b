/*
 * Checks the launcher's hash-list helpers directly rather than through a process. Each test builds
 * files in a fresh temporary folder, opens them through platform::Directory as the list does, and
 * compares the results with XXH32 computed here, expected path text, or the expected walk order.
 * hashOf and hexOf give every hash the same eight-digit uppercase form, so the two sides compare
 * as strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <xxhash.h>

#include "launcher/hash_list.h"
#include "launcher/hash_list_path.h"
#include "platform/directory.h"

using namespace VadiZov;
namespace fs = std::filesystem;

namespace {

struct TempDirectory {
    fs::path path;
    TempDirectory()
    {
        std::random_device seed;
        // Each instance takes a random name, so tests that run at once do not share a folder. The
        // destructor removes the folder with all its contents.
        path = fs::temp_directory_path() / ("launcher-unit-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~TempDirectory() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& content) const
    {
        const fs::path file = path / name;
        // The stream is a temporary, so it is closed and flushed before the path is returned and
        // hashOf opens the file.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
};

std::string hexOf(XXH32_hash_t value)
{
    char text[16];
    // Zero-padded to eight uppercase digits: a hash of 0x2CC5D05 becomes "02CC5D05". The 16-byte
    // buffer leaves room for the terminating NUL.
    std::snprintf(text, sizeof text, "%08X", unsigned(value));
    return text;
}

// Writes the file and hashes it as the list does: opened below its folder.
std::string hashOf(const TempDirectory& dir, const std::string& name, const std::string& content,
                   unsigned char* buffer, size_t bufferSize)
{
    dir.write(name, content);
    platform::Directory folder;
    if (!folder.open(dir.path.string()))
        return "no folder";
    std::FILE* file = folder.openFile(name);
    if (!file)
        return "not opened";
    // Each failure returns its own sentinel string, so a failed step shows up in the EXPECT_EQ
    // message instead of aborting the test. "not hashed" stays only if hashFile leaves the text
    // alone.
    std::string hash = "not hashed";
    hashFile(file, &hash, buffer, bufferSize);
    std::fclose(file);
    return hash;
}

} // namespace

TEST(HashListPath, WritesRelativeBackslashPathsOneBytePerCharacterAndEscapesTheRest)
{
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/opt/R/a.txt", "\\a.txt"},
        {"/opt/R/Bin32/Rovanta.x86.exe", "\\Bin32\\Rovanta.x86.exe"},
        {"/opt/R/caf\xC3\xA9/\xC3\xBF", "\\caf\xE9\\\xFF"},  // Latin-1 characters as their byte
        {"/opt/R/\xE2\x82\xAC.txt", "\\?u20AC.txt"},          // beyond Latin-1: escaped
        {"/opt/R/\xF0\x9F\x98\x80.txt", "\\?U01F600.txt"},
        {"/opt/R/tab\there\nnew\x01\x7F\xC2\x85", "\\tab?09here?0Anew?01?7F?85"},  // controls, C1 too
        {"/opt/R/bad\xFF\xC3.txt", "\\bad?xFF?xC3.txt"},     // no valid UTF-8
        {"/opt/R/over\xC0\xAF", "\\over?xC0?xAF"},          // overlong '/' stays no separator
        {"/opt/R/what?\\", "\\what?3F?5C"},                // the escape and separator characters
        {"/opt/R/sub/opt/R/x", "\\sub\\opt\\R\\x"},           // only the first occurrence goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(hashListPath(c.path, "/opt/R"), c.expected) << c.path;
}

TEST(HashFile, GivesTheXxh32OfTheWholeContentAcrossBlocks)
{
    TempDirectory dir;
    unsigned char buffer[kHashBufferSize];
    std::string hash;

    EXPECT_EQ(hashOf(dir, "abc", "abc", buffer, sizeof buffer), "32D153FF");
    EXPECT_EQ(hashOf(dir, "empty", "", buffer, sizeof buffer), "02CC5D05");

    std::mt19937 random(7);
    // The sizes sit one below, on, and one above the buffer size, plus several full blocks with a
    // remainder. This covers a last read that is short, exact or absent.
    for (size_t size : {kHashBufferSize - 1, kHashBufferSize, kHashBufferSize + 1, 3 * kHashBufferSize + 17}) {
        std::string content(size, '\0');
        for (char& c : content)
            c = char(random());
        const std::string expected = hexOf(XXH32(content.data(), content.size(), 0));
        EXPECT_EQ(hashOf(dir, "block", content, buffer, sizeof buffer), expected) << size;
        // A small buffer reads the same content in many pieces.
        unsigned char small[5];
        EXPECT_EQ(hashOf(dir, "block", content, small, sizeof small), expected) << size;
    }
}

TEST(HashFile, FailsWithoutTouchingTheTextWhenAReadFails)
{
    // A regular file whose first read fails: no hash of a partial read.
    platform::Directory proc;
    ASSERT_TRUE(proc.open("/proc/self"));
    // Opening succeeds, but the first read fails. The test then shows that a false result leaves
    // the caller's text unchanged.
    std::FILE* memory = proc.openFile("mem");
    ASSERT_NE(memory, nullptr);
    unsigned char buffer[64];
    std::string hash = "unchanged";
    EXPECT_FALSE(hashFile(memory, &hash, buffer, sizeof buffer));
    std::fclose(memory);
    EXPECT_EQ(hash, "unchanged");
}

TEST(FileSize, IsTheOpenFilesSize)
{
    TempDirectory dir;
    dir.write("five", "12345");
    platform::Directory folder;
    ASSERT_TRUE(folder.open(dir.path.string()));
    std::FILE* file = folder.openFile("five");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fileSize(file), 5u);
    std::fclose(file);
    // For a null file, fileSize returns the largest 64-bit unsigned value.
    EXPECT_EQ(fileSize(nullptr), 18446744073709551615ull);
}

TEST(ListFiles, WalksOwnFilesFirstThenSubdirectoriesLastNameFirst)
{
    TempDirectory dir;
    fs::create_directories(dir.path / "a" / "inner");
    fs::create_directories(dir.path / "b" / "empty");
    for (const char* name : {"z", "a/1", "a/inner/2", "b/3", "m", "B"})
        dir.write(name, "x");
    // The list starts with a stale entry, which shows that listFiles replaces its output rather
    // than appending to it.
    std::vector<std::string> files{"stale"};
    ASSERT_TRUE(listFiles(dir.path.string(), "*", &files));
    const std::string root = dir.path.string();
    // Own files come first in byte order, so "B" (0x42) sorts before "m". Subdirectories follow,
    // the last name first: b before a. Inside a, its own file 1 comes before inner/2. The empty
    // folder b/empty adds nothing.
    const std::vector<std::string> expected = {root + "/B", root + "/m", root + "/z", root + "/b/3",
                                               root + "/a/1", root + "/a/inner/2"};
    EXPECT_EQ(files, expected);

    // "?" matches only one-character names. The walk still enters "a" and "b", but "inner" has
    // five characters, so a/inner/2 drops out.
    ASSERT_TRUE(listFiles(root, "?", &files));  // the mask applies to directories as well
    EXPECT_EQ(files, (std::vector<std::string>{root + "/B", root + "/m", root + "/z", root + "/b/3",
                                               root + "/a/1"}));

    EXPECT_FALSE(listFiles(root + "/missing", "*", &files));
}
