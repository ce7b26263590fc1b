/*
 * Keeps file access inside a root folder. Each call that opens something goes through openBelow.
 * openBelow rejects absolute and ".." paths, then resolves the rest with openat2 under
 * RESOLVE_BENEATH, or falls back to walking the path one component at a time and following no
 * links. openFileBelow adds C-mode flag mapping and the checks of streamFromDescriptor, and
 * readFileBelow builds on it. refusalText turns the error codes left behind into words. Paths
 * split on both '/' and '\'.
 */
#include "platform/path_below.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/checked_stream.h"
#include "platform/last_error.h"

namespace VadiZov::platform {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The components of a relative path, empty ones and "." dropped.
std::vector<std::string> componentsOf(const std::string& path)
{
    // Splitting "a//b/./c" gives a, b, c, and an empty path gives no parts. ".." is kept, for
    // isPathBelow to reject.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    // No parts join to ".", which openat2 reads as the root folder itself.
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path.empty() ? "." : path;
}

// Without openat2, walk one component at a time and follow no link at all: stricter than
// needed, never looser.
int openByComponents(int directory, const std::vector<std::string>& parts, int flags, mode_t mode)
{
    // Intermediate folders are opened O_PATH and never through a link. Each is closed once the
    // next is open, but the caller's directory stays open for the caller to close.
    int current = directory;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (current != directory)
            close(current);
        if (next < 0)
            return -1;
        current = next;
    }
    const char* last = parts.empty() ? "." : parts.back().c_str();
    // O_NOFOLLOW applies to the last component as well, so this walk refuses a link there even
    // when the caller allowed links.
    const int fd = openat(current, last, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int saved = errno;
    if (current != directory)
        close(current);
    errno = saved;
    return fd;
}

// `flags` are open(2) flags; the result is a descriptor or -1 with the last error set.
int openBelow(const std::string& root, const std::string& path, int flags, bool followLinks)
{
    // An empty path skips this check and names the root itself, so kindBelow and listNamesBelow
    // can reach the root.
    if (!path.empty() && !isPathBelow(path)) {
        setLastError(EXDEV);
        return -1;
    }
    // An empty root means the current working directory.
    const int directory = open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    const std::vector<std::string> parts = componentsOf(path);
    // Without O_CREAT the mode stays 0, as openat2 requires; with it, 0666 is further narrowed by
    // the umask.
    const mode_t mode = (flags & O_CREAT) ? 0666 : 0;
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.mode = mode;
    // RESOLVE_BENEATH makes the kernel refuse any step that leaves the root, by ".." or by a link.
    // Magic links are never followed, and with followLinks false no link at all is followed.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (followLinks ? 0 : RESOLVE_NO_SYMLINKS);
    int fd = int(syscall(SYS_openat2, directory, joined(parts).c_str(), &how, sizeof how));
    // When the kernel lacks openat2 or denies the call, the stricter component walk is used
    // instead.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        fd = openByComponents(directory, parts, flags, mode);
    const int saved = errno;
    close(directory);
    if (fd < 0) {
        setLastError(saved);
        return -1;
    }
    return fd;
}

// Maps a C mode by its first letter plus a '+' anywhere. "rb" gives O_RDONLY, and "w+" gives
// O_RDWR|O_CREAT|O_TRUNC. Letters such as 'b' or 't' are ignored, and an unknown first letter
// gives -1.
int openFlagsFor(const char* mode)
{
    if (!mode || !*mode)
        return -1;
    const bool update = std::string(mode).find('+') != std::string::npos;
    switch (mode[0]) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

} // namespace

bool isPathBelow(const std::string& path)
{
    // A leading '\' counts as absolute too.
    if (path.empty() || isSeparator(path[0]))
        return false;
    for (const std::string& part : componentsOf(path))
        if (part == "..")
            return false;
    return true;
}

BelowKind kindBelow(const std::string& root, const std::string& path)
{
    // O_PATH needs no read permission, so an unreadable entry still gets a kind.
    const int fd = openBelow(root, path, O_PATH, true);
    if (fd < 0)
        return BelowKind::Missing;
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    if (!known)
        return BelowKind::Missing;
    if (S_ISREG(info.st_mode))
        return BelowKind::File;
    return S_ISDIR(info.st_mode) ? BelowKind::Directory : BelowKind::Other;
}

std::FILE* openFileBelow(const std::string& root, const std::string& path, const char* mode)
{
    const int flags = openFlagsFor(mode);
    if (flags < 0 || path.empty()) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // Any mode but plain reading counts as writing, which turns link following off and makes
    // streamFromDescriptor refuse hard links.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // Non-blocking, so that opening a FIFO cannot wait for the other end; not truncating yet,
    // so that nothing is cut before the file is known to be one that may be written.
    const int fd = openBelow(root, path, (flags & ~O_TRUNC) | O_NONBLOCK, !writing);
    if (fd < 0)
        return nullptr;
    StreamChecks checks;
    checks.writing = writing;
    // The cut happens only after the descriptor is confirmed to be a regular file with one name.
    checks.truncate = (flags & O_TRUNC) != 0;
    return streamFromDescriptor(fd, mode, checks);
}

bool makeDirectoryBelow(const std::string& root, const std::string& path)
{
    std::vector<std::string> parts = componentsOf(path);
    if (!isPathBelow(path) || parts.empty()) {
        setLastError(EXDEV);
        return false;
    }
    const std::string name = parts.back();
    parts.pop_back();
    // The parent is reached with no link followed; the last component is then made inside it.
    const int parent = openBelow(root, joined(parts), O_PATH | O_DIRECTORY, false);
    if (parent < 0)
        return false;
    // An entry already there is accepted at this point and checked further down.
    const bool made = mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST;
    const int saved = errno;
    close(parent);
    if (!made) {
        setLastError(saved);
        return false;
    }
    // Something that already stood there must be a real folder, not a link to one.
    const int fd = openBelow(root, path, O_PATH | O_DIRECTORY, false);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::vector<std::string> pathComponents(const std::string& path) { return componentsOf(path); }

bool listNamesBelow(const std::string& root, const std::string& path, std::vector<std::string>* names)
{
    names->clear();
    // Links are followed while they stay below the root.
    const int fd = openBelow(root, path, O_RDONLY | O_DIRECTORY, true);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        setLastErrorFromErrno();
        close(fd);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on error; resetting errno first tells them
        // apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        setLastError(error);
        return false;
    }
    std::sort(names->begin(), names->end());
    return true;
}

bool readWholeFile(std::FILE* file, uint64_t limit, std::string* bytes)
{
    bytes->clear();
    // The 64 KiB block sits on the stack.
    char block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        // The limit is checked before each append. With limit 100000, a file of exactly that size
        // reads as 65536 plus 34464 and passes, while one byte more fails with EFBIG.
        if (bytes->size() + got > limit) {
            setLastError(EFBIG);
            return false;
        }
        bytes->append(block, got);
        // A short read ends the loop on end of file and on error alike; ferror then separates the
        // two.
        if (got < sizeof block)
            break;
    }
    if (std::ferror(file)) {
        setLastError(EIO);
        return false;
    }
    return true;
}

bool readFileBelow(const std::string& root, const std::string& path, uint64_t limit, std::string* bytes)
{
    std::FILE* file = openFileBelow(root, path, "rb");
    if (!file)
        return false;
    const bool read = readWholeFile(file, limit, bytes);
    // The stream is closed whether or not the read succeeded.
    std::fclose(file);
    return read;
}

// Codes without a sentence of their own fall back to errorText.
std::string refusalText(int code)
{
    switch (code) {
    case EXDEV: return "leaves the directory it must stay below";
    case ELOOP: return "is a symbolic link";
    case EISDIR: return "is a directory";
    case EINVAL:
    case ENXIO: return "is not a regular file";  // ENXIO: a FIFO opened for writing
    case EFBIG: return "is too large";
    case EMLINK: return "is a hard link: the file has another name";
    case ENOENT: return "does not exist";
    case ENOTDIR: return "is not a folder";
    default: return errorText(code);
    }
}

} // namespace VadiZov::platform
