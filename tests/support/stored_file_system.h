// A host file system in memory that behaves like files on disk (read, write, append, seek, line
// reads) and records every call the library makes into it, in order.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "velkor/host.h"

namespace VadiZov::testing {

class StoredFileSystem;

class StoredFile final : public FilePure {
public:
    // The append flag comes from openFile, where it is set only for a mode beginning with 'a'; it
    // makes every write go to the current end of the stored text, whatever seek did before.
    StoredFile(StoredFileSystem& fs, std::string path, bool append) : fs_(fs), path_(std::move(path)), append_(append) {}

    size_t read(void* buffer, size_t bufferSize, size_t elementSize, size_t count) override;
    size_t write(const void* buffer, size_t bufferSize, size_t elementSize, size_t count) override;
    // The length is read from the stored text on each call, so writes through another handle to
    // the same path show up here at once.
    long length() override { return long(contents().size()); }
    int seek(long offset, int origin) override;
    long tell() override { return long(position_); }
    int close() override;
    // The end is reported as soon as the position reaches the text's size, even before any read
    // has failed there.
    int eof() override { return position_ >= contents().size() ? 1 : 0; }
    int flush() override;
    // Goes through write, so the character is recorded and appended like any other write; the
    // bufferSize of 0 is fine because write ignores that argument.
    int putc(int character, FilePure*) override
    {
        const char c = char(character);
        return write(&c, 0, 1, 1) == 1 ? character : EOF;
    }
    int puts(const char* text) override { return write(text, 0, 1, std::strlen(text)) ? 0 : EOF; }
    int error() override { return 0; }
    char* gets(char* buffer, int size) override;
    int pclose() override { return -1; }
    void clearerr() override {}

    // Set by close; the file object stays in the file system's opened list, so a test can still
    // check afterwards whether the library closed it.
    bool closed = false;

private:
    // Looks up the path in the file system's map each time, so the handle never holds a pointer
    // into the map; a missing path is created empty by the lookup.
    std::string& contents();
    StoredFileSystem& fs_;
    std::string path_;
    bool append_;
    size_t position_ = 0;
};

class StoredFileSystem final : public FS {
public:
    int fileExists(const char* path) override
    {
        // The call is recorded before the lock is taken because record takes the same mutex
        // itself, and std::mutex cannot be locked twice by one thread.
        record(std::string("fileExists ") + path);
        std::lock_guard<std::mutex> lock(mutex_);
        return files.count(path) ? 1 : 0;
    }
    FilePure* openFile(const char* path, const char* mode) override
    {
        record(std::string("openFile ") + path + " " + mode);
        std::lock_guard<std::mutex> lock(mutex_);
        // Any of 'w', 'a' or '+' counts as writing, so "r+" also goes through the writable folder
        // check below.
        const bool writes = std::strpbrk(mode, "wa+") != nullptr;
        // The folder is matched as a prefix with a slash after it; with writableFolder "written",
        // "written/a.txt" opens, while "written" itself and "writtenx/a.txt" return null.
        if (writes && !writableFolder.empty() && std::string(path).rfind(writableFolder + "/", 0) != 0)
            return nullptr;
        const bool exists = files.count(path) != 0;
        if (mode[0] == 'r' && !exists)
            return nullptr;
        // 'w' truncates an existing file, and any mode that is not 'r' starts a missing path as
        // empty text; a missing path in read mode has already returned null above.
        if (mode[0] == 'w' || !exists)
            files[path].clear();
        // The file system keeps every handle it hands out until it is destroyed, so a pointer
        // returned here stays valid after close.
        opened.push_back(std::make_unique<StoredFile>(*this, path, mode[0] == 'a'));
        return opened.back().get();
    }
    bool directoryExists(const char*) override { return false; }
    FSDirectory* openDirectory(const char*) override { return nullptr; }
    void closeDirectory(FSDirectory*) override {}

    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.push_back(call);
    }
    // Swaps the list for an empty one under the lock, so each call is returned exactly once, in
    // the order recorded.
    std::vector<std::string> takeCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(calls, {});
    }

    // When set, a mode that writes opens only paths below this folder, as velkor-host writes only
    // below written/.
    std::string writableFolder;
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<StoredFile>> opened;

private:
    std::mutex mutex_;
};

inline std::string& StoredFile::contents() { return fs_.files[path_]; }

inline size_t StoredFile::read(void* buffer, size_t, size_t elementSize, size_t count)
{
    fs_.record("read " + path_);
    if (elementSize == 0)
        return 0;
    const std::string& text = contents();
    // The min keeps a position that seek moved past the end from underflowing; in that case
    // nothing is available and the read returns 0.
    const size_t available = text.size() - std::min(position_, text.size());
    // Only whole elements are read; with 10 bytes stored, position 4, elementSize 4 and count 3, 6
    // bytes are available, so 1 item (4 bytes) is copied and the position becomes 8.
    const size_t items = std::min(count, available / elementSize);
    std::memcpy(buffer, text.data() + position_, items * elementSize);
    position_ += items * elementSize;
    return items;
}

inline size_t StoredFile::write(const void* buffer, size_t, size_t elementSize, size_t count)
{
    fs_.record("write " + path_);
    std::string& text = contents();
    if (append_)
        position_ = text.size();
    const size_t bytes = elementSize * count;
    // Writing past the end grows the text first; with 3 bytes stored and position 5, a 2-byte
    // write resizes to 7 and leaves bytes 3 and 4 as NUL.
    if (text.size() < position_ + bytes)
        text.resize(position_ + bytes);
    text.replace(position_, bytes, static_cast<const char*>(buffer), bytes);
    position_ += bytes;
    return count;
}

inline int StoredFile::seek(long offset, int origin)
{
    fs_.record("seek " + path_);
    // Any origin other than SEEK_SET or SEEK_CUR is measured from the end of the stored text.
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(position_) : long(contents().size());
    // A target before the start is refused and the position is left where it was; a target past
    // the end is accepted.
    if (base + offset < 0)
        return -1;
    position_ = size_t(base + offset);
    return 0;
}

inline int StoredFile::close()
{
    fs_.record("close " + path_);
    closed = true;
    return 0;
}

inline int StoredFile::flush()
{
    fs_.record("flush " + path_);
    return 0;
}

inline char* StoredFile::gets(char* buffer, int size)
{
    fs_.record("gets " + path_);
    const std::string& text = contents();
    // A buffer of one byte or less cannot hold a character plus the terminator, so it gets null,
    // the same as reading at the end.
    if (size <= 1 || position_ >= text.size())
        return nullptr;
    size_t n = 0;
    // Copies at most size - 1 bytes and stops after a newline, which is kept; for "ab\ncd" and
    // size 8 the first call gives "ab\n" and leaves the position at 3, and the next call gives
    // "cd".
    while (n + 1 < size_t(size) && position_ < text.size()) {
        buffer[n++] = text[position_++];
        if (buffer[n - 1] == '\n')
            break;
    }
    buffer[n] = '\0';
    return buffer;
}

} // namespace VadiZov::testing
