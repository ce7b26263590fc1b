// Facts about single files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace VadiZov::platform {

// True when the path names an existing entry that is not a directory (links followed).
bool fileExists(const std::string& path);

// The size in bytes of an open file; false with the last error set when it cannot be read.
bool getFileSize(std::FILE* file, uint64_t* size);

} // namespace VadiZov::platform
