/*
 * Writes a file that a script names, through the host's file system. open refuses to replace an
 * existing file unless that file begins with the given mark. write and writeEscaped gather bytes,
 * up to the writer's limit, in a pending buffer that goes to the host in 64 KiB blocks, and close
 * hands over the rest. Once anything is lost, by passing the limit or by a short host write, later
 * writes are dropped and close reports false.
 */
#include "lua/blua_output_file.h"

#include <cstdio>
#include <cstring>

#include "base/bglobals.h"
#include "velkor/host.h"

namespace VadiZov {

namespace {

// What is gathered before it is handed to the host: few host calls, little memory.
constexpr size_t kBlockBytes = size_t(64) << 10;

// Whether the file at path begins with mark, read through the host.
bool beginsWith(const char* path, const char* mark)
{
    FilePure* file = g_fileSystem->openFile(path, "rb");
    if (!file)
        return false;
    const size_t length = std::strlen(mark);
    std::string head(length, '\0');
    const size_t got = file->read(head.data(), length, 1, length);
    file->close();
    // A file shorter than the mark yields fewer bytes than asked for and fails the first test.
    return got == length && head == mark;
}

bool isControl(unsigned char c) { return c < 32 || c == 127; }

} // namespace

std::string escapeControlCharacters(const char* text, size_t size, const char* alsoEscaped)
{
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A line end gets a letter escape, and every other control byte gets three decimal digits,
        // so 13 becomes \013 and 127 becomes \127.
        if (c == '\n') {
            out += "\\n";
        } else if (isControl(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03u", unsigned(c));
            out += escaped;
        } else {
            if (c != 0 && std::strchr(alsoEscaped, c))
                out += '\\';
            out += char(c);
        }
    }
    return out;
}

std::unique_ptr<LuaOutputFile> LuaOutputFile::open(const char* path, const char* mark, uint64_t limit, Refusal* why)
{
    *why = Refusal::None;
    if (!g_fileSystem) {
        *why = Refusal::NoFileSystem;
        return nullptr;
    }
    path = path ? path : "";
    // A missing path passes, since only an existing file must carry the mark; open does not write
    // the mark itself.
    if (g_fileSystem->fileExists(path) != 0 && !beginsWith(path, mark)) {
        *why = Refusal::NotOwn;
        return nullptr;
    }
    FilePure* file = g_fileSystem->openFile(path, "w");
    if (!file) {
        *why = Refusal::NotOpened;
        return nullptr;
    }
    return std::unique_ptr<LuaOutputFile>(new LuaOutputFile(file, limit));
}

LuaOutputFile::LuaOutputFile(FilePure* file, uint64_t limit) : file_(file), limit_(limit) {}

LuaOutputFile::~LuaOutputFile() { close(); }

void LuaOutputFile::write(const char* bytes, size_t size)
{
    if (lost() || !file_)
        return;
    // taken_ never passes limit_, so the subtraction cannot wrap; with 10 bytes left, an 11-byte
    // piece is refused whole and sets overLimit_.
    if (size > limit_ - taken_) {
        overLimit_ = true;
        return;
    }
    taken_ += size;
    pending_.append(bytes, size);
    if (pending_.size() >= kBlockBytes)
        handOver();
}

void LuaOutputFile::writeEscaped(const char* text, size_t size, const char* alsoEscaped)
{
    write(escapeControlCharacters(text, size, alsoEscaped));
}

void LuaOutputFile::handOver()
{
    if (pending_.empty() || !file_)
        return;
    // A short write drops the whole block and marks the file refused; the pending bytes are
    // cleared either way.
    if (file_->write(pending_.data(), pending_.size(), 1, pending_.size()) != pending_.size())
        refused_ = true;
    pending_.clear();
}

bool LuaOutputFile::close()
{
    // Already closed by an earlier call or by the destructor, so only the outcome is reported
    // again.
    if (!file_)
        return !lost();
    handOver();
    if (file_->close() != 0)
        refused_ = true;
    file_ = nullptr;
    pending_.clear();
    pending_.shrink_to_fit();
    return !lost();
}

} // namespace VadiZov
