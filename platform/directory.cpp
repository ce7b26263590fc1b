#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/checked_stream.h"
#include "platform/last_error.h"

namespace VadiZov::platform {

namespace {

// False (errno set) only when the entry is there but cannot be looked at; *vanished when it is
// gone since it was read.
bool entryKind(int directoryFd, const char* name, EntryKind* kind, bool* vanished)
{
    *kind = EntryKind::Other;
    struct stat info;
    *vanished = false;
    if (fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *vanished = errno == ENOENT;
        return *vanished;
    }
    if (S_ISDIR(info.st_mode)) {
        *kind = EntryKind::Directory;
        return true;
    }
    // Where a link leads is the link's business: one that leads nowhere readable is no file.
    if (S_ISLNK(info.st_mode) && fstatat(directoryFd, name, &info, 0) != 0)
        return true;
    if (S_ISREG(info.st_mode))
        *kind = EntryKind::File;
    return true;
}

// The components of a relative path; empty ones and "." dropped. False for "..".
bool componentsOf(const std::string& path, std::vector<std::string>* parts)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts->push_back(std::move(part));
        start = end + 1;
    }
    return true;
}

} // namespace

Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Directory& Directory::operator=(Directory&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Directory::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Directory::open(const std::string& path)
{
    close();
    fd_ = ::open(path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool Directory::openChild(const Directory& parent, const std::string& name)
{
    close();
    if (!parent.isOpen() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    fd_ = openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool Directory::list(const std::string& mask, std::vector<DirectoryEntry>* entries) const
{
    if (!entries || !isOpen()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    entries->clear();
    // The stream takes a descriptor of its own, so this folder stays open after it. The copy
    // shares this one's read position (reopening "." would need the right to enter the folder,
    // which a listable one may lack): one list at a time on a folder.
    const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (!dir) {
        setLastErrorFromErrno();
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    rewinddir(dir);
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || fnmatch(mask.c_str(), name.c_str(), 0) != 0)
            continue;
        EntryKind kind;
        bool vanished = false;
        if (!entryKind(fd_, entry->d_name, &kind, &vanished)) {
            complete = false;
            break;
        }
        if (!vanished)
            entries->push_back({name, kind});
    }
    if (!complete) {
        setLastErrorFromErrno();
        closedir(dir);
        entries->clear();
        return false;
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

std::FILE* Directory::openFile(const std::string& relative) const
{
    std::vector<std::string> parts;
    if (!isOpen() || !componentsOf(relative, &parts) || parts.empty()) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    int folder = fd_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        if (folder != fd_)
            ::close(folder);
        if (next < 0) {
            setLastError(saved);
            return nullptr;
        }
        folder = next;
    }
    // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
    const int fd = openat(folder, parts.back().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int saved = errno;
    if (folder != fd_)
        ::close(folder);
    if (fd < 0) {
        setLastError(saved);
        return nullptr;
    }
    return streamFromDescriptor(fd, "rb", StreamChecks{});
}

} // namespace VadiZov::platform
