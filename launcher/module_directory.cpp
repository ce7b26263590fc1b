/*
 * Finds the running executable's folder by cutting its path at the last '/'. The root folder comes
 * out empty, and openableDirectory turns that into "/".
 */
#include "launcher/module_directory.h"

#include "platform/process.h"

namespace VadiZov {

std::string directoryOfPath(const std::string& path)
{
    const size_t separator = path.rfind('/');
    // For "/opt/x" this gives "/opt", and for "/x" it gives "".
    return separator == std::string::npos ? path : path.substr(0, separator);
}

std::optional<std::string> getModuleDirectory()
{
    const std::string own = platform::executablePath();
    if (own.empty())
        return std::nullopt;
    return directoryOfPath(own);
}

std::string openableDirectory(const std::string& directory) { return directory.empty() ? "/" : directory; }

} // namespace VadiZov
