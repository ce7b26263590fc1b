// Walking a directory tree by descriptor: each folder is opened relative to the one it was
// listed in, so a folder swapped for a link while the walk runs is never followed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace VadiZov::platform {

enum class EntryKind {
    Directory,  // a real directory; a symbolic link to one is Other, so walks cannot loop
    File,       // a regular file, also when reached through a symbolic link
    Other,      // FIFOs, devices, sockets, dangling links: nothing that can be read safely
};

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
};

// An open folder. Only '/' separates path components: '\' is a character of a name.
class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Opens the folder at `path` to start a walk ("" is the root of the file system); links on
    // the path itself are followed. False with the last error set.
    bool open(const std::string& path);
    // Opens the folder `name` of `parent`. A link standing there is never followed, also when
    // it was put there after `parent` was listed: false with the last error set.
    bool openChild(const Directory& parent, const std::string& name);

    // The entries whose names match the wildcard `mask` ('*' any run, '?' one character),
    // without "." and "..", sorted by the bytes of their names so that every run sees the same
    // order. An entry that vanished since it was read is left out. False with the last error
    // set when the folder cannot be read to its end or an entry of it cannot be looked at (a
    // folder that may be listed but not entered: EACCES), so that no part of a tree is left out
    // unnoticed. One list at a time on one folder.
    bool list(const std::string& mask, std::vector<DirectoryEntry>* entries) const;

    // Opens the regular file at `relative` below this folder for binary reading. Every folder on
    // the way is entered by descriptor and never through a link; the file itself may be a link to
    // a regular file. FIFOs and devices are refused without blocking. nullptr with the last
    // error set.
    std::FILE* openFile(const std::string& relative) const;

private:
    void close();

    int fd_ = -1;
};

} // namespace VadiZov::platform
