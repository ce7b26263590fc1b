// The checks every file we open for writing goes through once its descriptor is open (without
// waiting and not yet cut), and the stream made from it. Shared by the files below a root and
// the outputs a user names, so both refuse the same things the same way.
#pragma once

#include <cstdio>

namespace VadiZov::platform {

struct StreamChecks {
    bool writing = false;
    bool truncate = false;  // cut to nothing once the checks pass
};

// Turns `fd` into a stream opened with `mode`, or closes it and gives nullptr with the last
// error set: EINVAL or EISDIR when it is not a regular file, EMLINK for a written file with a
// second name.
std::FILE* streamFromDescriptor(int fd, const char* mode, const StreamChecks& checks);

} // namespace VadiZov::platform
