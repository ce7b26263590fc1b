// A file the library writes on a script's behalf: a table dump, the stack trace. Scripts name it,
// so it takes the road io.open takes: the host's file system decides where scripts may write and
// how much (velkor-host: only below written/, 256 MiB a file, 1 GiB a run, with its messages).
// Within that, such a file replaces an existing one only when that one begins with the writer's
// own first line (its mark), and holds at most the writer's own limit. Bytes are gathered here
// and handed to the host in blocks; close() hands over the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VadiZov {

class FilePure;

class LuaOutputFile {
public:
    enum class Refusal {
        None,
        NoFileSystem,  // no host file system was set
        NotOwn,        // something stands there that this writer did not write
        NotOpened,     // the host's file system did not open it for writing
    };

    // Opens `path` for writing, or null with the reason.
    static std::unique_ptr<LuaOutputFile> open(const char* path, const char* mark, uint64_t limit, Refusal* why);
    ~LuaOutputFile();
    LuaOutputFile(const LuaOutputFile&) = delete;
    LuaOutputFile& operator=(const LuaOutputFile&) = delete;

    // Takes the bytes whole or not at all: once a piece would pass the limit, or the host took
    // less than it was given, nothing more is taken.
    void write(const char* bytes, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // The text with every control character written as an escape ("\n", "\r" as "\013" and so
    // on), so no part of it can stand at the start of a line of its own; characters of
    // `alsoEscaped` get a backslash before them.
    void writeEscaped(const char* text, size_t size, const char* alsoEscaped = "");

    // Something was lost: past the limit, or refused by the host.
    bool lost() const { return overLimit_ || refused_; }
    bool overLimit() const { return overLimit_; }
    // Hands the rest to the host and closes its file; false when anything was lost.
    bool close();

private:
    LuaOutputFile(FilePure* file, uint64_t limit);
    void handOver();

    FilePure* file_;
    uint64_t limit_;
    uint64_t taken_ = 0;
    std::string pending_;
    bool overLimit_ = false;
    bool refused_ = false;
};

// The text escaped as LuaOutputFile::writeEscaped writes it.
std::string escapeControlCharacters(const char* text, size_t size, const char* alsoEscaped = "");

} // namespace VadiZov
