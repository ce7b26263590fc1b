#pragma once

#include <optional>
#include <string>

namespace VadiZov {

// The directory of the launcher's own executable, without a trailing separator: "" when the
// launcher lies in the root folder, so that appending "/Bin64/..." gives "/Bin64/...". Nothing
// when the launcher cannot find its own path.
std::optional<std::string> getModuleDirectory();

// The text before the last '/'; a path without one is returned whole. Only '/' separates here:
// '\' is an ordinary character of a file name.
std::string directoryOfPath(const std::string& path);

// The directory as a path to open: the root folder's "" is "/".
std::string openableDirectory(const std::string& directory);

} // namespace VadiZov
