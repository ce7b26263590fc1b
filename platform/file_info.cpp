/*
 * Two stat wrappers. One tests whether a path names a non-directory entry; the other reads an open
 * stream's size through its descriptor. Both report failure through the last error.
 */
#include "platform/file_info.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/last_error.h"

namespace VadiZov::platform {

bool fileExists(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return !S_ISDIR(info.st_mode);
}

bool getFileSize(std::FILE* file, uint64_t* size)
{
    struct stat info;
    if (!file || !size) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    if (fstat(fileno(file), &info) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    *size = uint64_t(info.st_size);
    return true;
}

} // namespace VadiZov::platform
