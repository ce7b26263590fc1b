/*
 * Feeds an OBJ file to tinyobjloader's std::istream one line at a time and refuses the file at the
 * first line that breaks a limit. underflow fills a fixed chunk through peekByte and nextByte,
 * gathers one line with its end, checks its length and the bytes read so far, and then hands the
 * line without its end to the Scanner, which checks the line's content. The Scanner writes
 * refusals straight into the stream's error_ and records coordinate line numbers into lines_, both
 * through pointers, and it keeps path_ by reference, so it is built last and lives exactly as long
 * as the stream. Once error_ is set, every later underflow reports the end.
 */
#include "host/host_obj_text.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "platform/last_error.h"

namespace VadiZov::host {

namespace {

// The file is read in pieces of this size; lines are taken from them.
constexpr size_t kChunkBytes = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The line's tokens as the loader splits them: blanks between, a carriage return ends one.
std::vector<std::string_view> tokensOf(std::string_view rest)
{
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < rest.size()) {
        // A carriage return inside a line separates tokens like a blank, so " 1.5\t2 \r" gives
        // "1.5" and "2"; a run of separators gives no empty token.
        while (at < rest.size() && (isBlank(rest[at]) || rest[at] == '\r'))
            ++at;
        const size_t start = at;
        while (at < rest.size() && !isBlank(rest[at]) && rest[at] != '\r')
            ++at;
        if (at > start)
            tokens.push_back(rest.substr(start, at - start));
    }
    return tokens;
}

// A number that is NaN or infinite, or finite only as a double, is no coordinate. Text that is
// no number at all is left to the loader, which reads it as 0.
bool finiteCoordinate(std::string_view token)
{
    // strtod needs a terminated string, which a view into the line is not.
    const std::string text(token);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return true;
    // "1e39" is a finite double above FLT_MAX and is refused, as are "inf" and "nan".
    return std::isfinite(value) && std::fabs(value) <= double(FLT_MAX);
}

bool startsWith(std::string_view line, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    // A blank must follow the keyword, so "vn 0 0 1" does not match "v" and a bare "v" matches
    // nothing; this also keeps the callers' substr past the keyword and one blank in range.
    return line.size() > n && line.compare(0, n, keyword) == 0 && isBlank(line[n]);
}

} // namespace

class ObjLineStream::Scanner {
public:
    Scanner(const std::string& path, ObjLineNumbers* lines, std::string* error)
        : path_(path), lines_(lines), error_(error)
    {
    }

    // One line without its end; false after setting the error.
    bool line(std::string_view text, uint32_t number)
    {
        // The loader reads a line as a C string: a zero byte ends it.
        const size_t zero = text.find('\0');
        if (zero != std::string_view::npos)
            text = text.substr(0, zero);
        // Leading blanks are dropped so an indented keyword is still checked.
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        if (startsWith(text, "v"))
            return coordinates(text.substr(2), 3, &lines_->positions, number, "vertex positions");
        if (startsWith(text, "vn"))
            return coordinates(text.substr(3), 3, &lines_->normals, number, "normals");
        if (startsWith(text, "vt"))
            return coordinates(text.substr(3), 2, &lines_->texcoords, number, "texture coordinates");
        if (startsWith(text, "f"))
            return face(text.substr(2), number);
        // Every other line (comments, groups, "mtllib") passes unchecked.
        return true;
    }

private:
    bool coordinates(std::string_view rest, size_t count, std::vector<uint32_t>* lines, uint32_t number,
                     const char* what)
    {
        // Checked before the push, so each kind holds at most kMaxObjCoordinateLines entries.
        if (lines->size() >= kMaxObjCoordinateLines) {
            *error_ = tooMany(number, kMaxObjCoordinateLines, what);
            return false;
        }
        // Recorded for every line of the kind, before its values are checked, so entry i stays the
        // loader's i-th entry.
        lines->push_back(number);
        const std::vector<std::string_view> tokens = tokensOf(rest);
        // Only the first count tokens are checked; extra tokens and missing ones are left to the
        // loader.
        for (size_t i = 0; i < count && i < tokens.size(); ++i) {
            if (!finiteCoordinate(tokens[i])) {
                *error_ = nonFiniteCoordinateMessage(path_, number);
                return false;
            }
        }
        return true;
    }

    bool face(std::string_view rest, uint32_t number)
    {
        const size_t vertices = tokensOf(rest).size();
        // A face of n corners triangulates to n - 2 triangles, so "f 1 2 3 4" adds 2; the sum runs
        // over the whole file.
        triangles_ += vertices > 2 ? vertices - 2 : 0;
        if (triangles_ > kMaxObjTriangles) {
            *error_ = tooMany(number, kMaxObjTriangles, "triangles");
            return false;
        }
        if (vertices <= kMaxObjFaceVertices)
            return true;
        *error_ = "mesh file " + path_ + " line " + std::to_string(number) + ": a face of " +
                  std::to_string(vertices) + " vertices; faces of more than " + std::to_string(kMaxObjFaceVertices) +
                  " are refused";
        return false;
    }

    std::string tooMany(uint32_t number, size_t limit, const char* what) const
    {
        return "mesh file " + path_ + " line " + std::to_string(number) + ": more than " + std::to_string(limit) + " " +
               what + "; larger meshes are refused";
    }

    // Refers to the stream's path_, which outlives the Scanner.
    const std::string& path_;
    ObjLineNumbers* lines_;
    std::string* error_;
    size_t triangles_ = 0;
};

std::string nonFiniteCoordinateMessage(const std::string& path, uint32_t line)
{
    return "malformed mesh file " + path + " line " + std::to_string(line) + ": a coordinate that is not a finite number";
}

// scanner_ is declared after path_, lines_ and error_, so those exist when it takes their
// addresses.
ObjLineStream::ObjLineStream(std::FILE* file, std::string path)
    : file_(file), path_(std::move(path)), chunk_(kChunkBytes),
      scanner_(std::make_unique<Scanner>(path_, &lines_, &error_))
{
}

// Defined here, where Scanner is complete, as the unique_ptr's deleter needs.
ObjLineStream::~ObjLineStream() = default;

bool ObjLineStream::nextByte(char* byte)
{
    if (!peekByte(byte))
        return false;
    ++chunkAt_;
    return true;
}

bool ObjLineStream::peekByte(char* byte)
{
    if (chunkAt_ == chunkEnd_) {
        chunkAt_ = 0;
        // Refilled only when the chunk is used up; a short or zero count does not tell end from
        // error, which underflow asks ferror about.
        chunkEnd_ = std::fread(chunk_.data(), 1, chunk_.size(), file_);
        bytesRead_ += chunkEnd_;
        if (chunkEnd_ == 0)
            return false;
    }
    *byte = chunk_[chunkAt_];
    return true;
}

// Clearing the get area makes the loader's istream see the end at once, and error_ staying set
// keeps every later call at the end.
ObjLineStream::int_type ObjLineStream::refuse(std::string message)
{
    error_ = std::move(message);
    line_.clear();
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
}

// The next line, with its end ("\n", "\r\n" or a lone "\r", as the loader splits them), checked
// before the loader reads a byte of it.
ObjLineStream::int_type ObjLineStream::underflow()
{
    if (!error_.empty())
        return traits_type::eof();
    line_.clear();
    char byte = 0;
    size_t length = 0;  // without the line's end
    while (nextByte(&byte)) {
        if (byte == '\n' || byte == '\r') {
            line_ += byte;
            char next = 0;
            // "\r\n" is one end, found by peeking; a lone "\r" ends the line by itself, so
            // "a\r\nb" gives the lines "a\r\n" and "b".
            if (byte == '\r' && peekByte(&next) && next == '\n') {
                line_ += next;
                // peekByte has just made the peeked byte available in the chunk, so it is taken
                // without another read.
                ++chunkAt_;
            }
            break;
        }
        // Checked before the append: a line of exactly kMaxObjLineBytes bytes passes and one more
        // byte is refused; lineNumber_ + 1 is the line being read, not yet counted.
        if (length == kMaxObjLineBytes)
            return refuse("mesh file " + path_ + " line " + std::to_string(lineNumber_ + 1) + ": a line of more than " +
                          std::to_string(kMaxObjLineBytes) + " bytes; longer lines are refused");
        line_ += byte;
        ++length;
    }
    if (std::ferror(file_))
        return refuse("cannot read mesh file " + path_ + ": " + platform::errorText(errno));
    // bytesRead_ counts whole chunks, so the refusal comes at the first line ended after the reads
    // pass the limit, which can be before the byte that crosses it is reached.
    if (bytesRead_ > kMaxObjFileBytes)
        return refuse("cannot read mesh file " + path_ + ": it is larger than " + std::to_string(kMaxObjFileBytes) +
                      " bytes");
    // Empty only when no byte at all was read; a blank line still carries its end.
    if (line_.empty())
        return traits_type::eof();
    // The first line is number 1; when the Scanner refuses it has already set error_, and refuse
    // keeps that message.
    if (!scanner_->line(std::string_view(line_).substr(0, length), ++lineNumber_))
        return refuse(error_);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    // The first byte is returned without advancing, as underflow must; the get area covers the
    // line with its end.
    return traits_type::to_int_type(line_[0]);
}

} // namespace VadiZov::host
