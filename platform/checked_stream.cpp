/*
 * Checks an already-open descriptor before wrapping it in a C stream. refusalFor inspects it
 * through fstat and may truncate it. streamFromDescriptor then clears non-blocking mode and calls
 * fdopen. On every failure the descriptor is closed here, so the caller has nothing left to close.
 */
#include "platform/checked_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/last_error.h"

namespace VadiZov::platform {

namespace {

int refusalFor(int fd, const StreamChecks& checks)
{
    struct stat info {};
    // info is zeroed first, so a failed fstat matches neither S_ISREG nor S_ISDIR and yields
    // EINVAL.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (checks.writing && info.st_nlink > 1)
        return EMLINK;  // another name of the same file, maybe one that must not change
    if (checks.truncate && ftruncate(fd, 0) != 0)
        return errno;
    return 0;
}

} // namespace

std::FILE* streamFromDescriptor(int fd, const char* mode, const StreamChecks& checks)
{
    const int refusal = refusalFor(fd, checks);
    if (refusal != 0) {
        setLastError(refusal);
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        setLastErrorFromErrno();
        close(fd);
    }
    return file;
}

} // namespace VadiZov::platform
