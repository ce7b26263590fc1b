#include "launcher/hash_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xxhash.h>

#include "launcher/hash_list_path.h"
#include "launcher/module_directory.h"
#include "platform/directory.h"
#include "platform/file_info.h"
#include "platform/last_error_message.h"
#include "platform/path_below.h"

namespace VadiZov {

namespace {

// A folder still to walk: opened later from its parent, which stays open until then.
struct PendingFolder {
    std::shared_ptr<const platform::Directory> parent;  // none for the walk's start
    std::string name;
    std::string path;
};

} // namespace

bool listFiles(const std::string& directory, const std::string& mask, std::vector<std::string>* files,
               std::string* failedDirectory)
{
    files->clear();
    std::vector<PendingFolder> pending{{nullptr, std::string(), directory}};
    std::vector<platform::DirectoryEntry> entries;
    while (!pending.empty()) {
        PendingFolder current = std::move(pending.back());
        pending.pop_back();
        auto folder = std::make_shared<platform::Directory>();
        const bool opened =
            current.parent ? folder->openChild(*current.parent, current.name) : folder->open(current.path);
        current.parent.reset();  // a parent is held open only while it has folders left to walk
        if (!opened || !folder->list(mask, &entries)) {
            if (failedDirectory)
                *failedDirectory = current.path;
            return false;
        }
        for (const platform::DirectoryEntry& entry : entries) {
            std::string path = current.path + "/" + entry.name;
            if (entry.kind == platform::EntryKind::Directory)
                pending.push_back({folder, entry.name, std::move(path)});
            else if (entry.kind == platform::EntryKind::File)
                files->push_back(std::move(path));
        }
    }
    return true;
}

bool hashFile(std::FILE* file, std::string* hashText, unsigned char* buffer, size_t bufferSize)
{
    XXH32_state_t* state = XXH32_createState();
    if (!state)
        return false;
    XXH32_reset(state, 0);
    for (;;) {
        const size_t got = std::fread(buffer, 1, bufferSize, file);
        XXH32_update(state, buffer, got);
        if (got == 0 || std::ferror(file))
            break;
    }
    const XXH32_hash_t digest = XXH32_digest(state);
    XXH32_freeState(state);
    // A hash of half a file would be a wrong line; no line is better.
    if (std::ferror(file))
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(digest));
    *hashText = text;
    return true;
}

uint64_t fileSize(std::FILE* file)
{
    uint64_t size = 0;
    return platform::getFileSize(file, &size) ? size : kUnknownFileSize;
}

int writeHashList()
{
    // Without its own path the walk would start at the file system's root by mistake; a
    // launcher that does lie in the root folder has the directory "".
    const std::optional<std::string> found = getModuleDirectory();
    if (!found) {
        std::printf("Unable to find the launcher's directory: %s\n", platform::getLastErrorMessage().c_str());
        return kExitDirectoryUnknown;
    }
    const std::string& directory = *found;
    std::vector<std::string> files;
    std::string failedDirectory = directory;
    // The files are opened again below the folder the walk started from, never by their whole
    // path: a folder swapped for a link since the walk is not followed then either.
    platform::Directory root;
    if (!listFiles(directory, "*", &files, &failedDirectory) || !root.open(openableDirectory(directory))) {
        const std::string error = platform::getLastErrorMessage();
        std::printf("Unable to get file list.\n");
        std::printf("Unable to read directory %s: %s\n", openableDirectory(failedDirectory).c_str(), error.c_str());
        return kExitWalkFailed;
    }

    // A link or a FIFO planted as the list is never written through or waited on.
    const std::string listPath = directory + "/" + kHashListName;
    std::FILE* list = platform::openFileBelow(openableDirectory(directory), kHashListName, "w");
    if (!list) {
        std::printf("Unable to open hash file: %s\n", listPath.c_str());
        return kExitHashListNotOpened;
    }
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(kHashBufferSize));
    if (!buffer) {
        std::printf("Unable to allocate buffer\n");
        std::fclose(list);
        return kExitBufferNotAllocated;
    }

    for (const std::string& path : files) {
        // The list being written is no part of the installation.
        if (path == listPath)
            continue;
        // Every listed path is the directory, '/', and the path below it.
        std::FILE* file = root.openFile(path.substr(directory.size() + 1));
        if (!file)
            continue;
        const uint64_t size = fileSize(file);
        std::string hash;
        const bool hashed = hashFile(file, &hash, buffer, kHashBufferSize);
        std::fclose(file);
        if (!hashed)
            continue;
        std::fprintf(list, "%s\t%" PRIu64 "\t%s\r\n", hashListPath(path, directory).c_str(), size,
                     hash.c_str());
    }
    std::free(buffer);

    const bool written = !std::ferror(list);
    if (std::fclose(list) != 0 || !written) {
        std::printf("Unable to write hash file: %s\n", listPath.c_str());
        return kExitHashListNotWritten;
    }
    return kExitHashListWritten;
}

} // namespace VadiZov
