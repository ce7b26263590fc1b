// What the host checks in the text of an OBJ file while tinyobjloader reads it: no line is
// longer than kMaxObjLineBytes (the loader copies each line whole), every face has few enough
// vertices for the loader's polygon triangulation (its time grows with the square of a face's
// vertex count), and every coordinate is a finite 32-bit number. Each refusal names the file and
// the line. The file is read a line at a time, each line checked before the loader sees it, so
// reading takes memory for one line, whatever the file holds, and time linear in the text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace VadiZov::host {

// Faces up to this many vertices cost at most about 2.5 times a quad's share per vertex with the
// Debian loader; a 10,000-vertex face took 0.35 s, a 40,000-vertex one 3.6 s.
constexpr size_t kMaxObjFaceVertices = 64;
// The loader keeps every face and every coordinate line, used or not, so these bound what a
// mesh file may cost: a mesh indexes at most 65535 vertices, four triangles a vertex is far more
// than a closed surface has, and sixteen lines of each kind a vertex leaves room for unused ones.
constexpr size_t kMaxObjTriangles = 4 * 65536;
constexpr size_t kMaxObjCoordinateLines = 16 * 65536;

// The line numbers of the file's "v", "vn" and "vt" lines, in order: the loader keeps one entry
// per such line, so an entry's index names its line.
struct ObjLineNumbers {
    std::vector<uint32_t> positions, normals, texcoords;
};

// Longer than any line a mesh needs: a face of kMaxObjFaceVertices corners with three indices
// each takes about 2 KiB.
constexpr size_t kMaxObjLineBytes = 64 * 1024;
// The host's rule for every file it reads; a mesh this large has long passed the vertex limit.
constexpr uint64_t kMaxObjFileBytes = uint64_t(256) << 20;

// The lines of an open OBJ file for the loader (std::istream over this buffer), checked one by
// one: the stream ends early at the first line refused, with error() set. A file of more than
// kMaxObjFileBytes is refused as well.
class ObjLineStream final : public std::streambuf {
public:
    // Borrows the file; `path` names it in messages.
    ObjLineStream(std::FILE* file, std::string path);
    ~ObjLineStream() override;
    ObjLineStream(const ObjLineStream&) = delete;
    ObjLineStream& operator=(const ObjLineStream&) = delete;

    // Empty while every line read so far passed.
    const std::string& error() const { return error_; }
    const ObjLineNumbers& lineNumbers() const { return lines_; }

protected:
    int_type underflow() override;

private:
    class Scanner;
    bool nextByte(char* byte);
    bool peekByte(char* byte);
    int_type refuse(std::string message);

    std::FILE* file_;
    std::string path_;
    std::vector<char> chunk_;
    size_t chunkAt_ = 0, chunkEnd_ = 0;
    uint64_t bytesRead_ = 0;
    std::string line_;  // the line the loader reads now, with its end
    uint32_t lineNumber_ = 0;
    ObjLineNumbers lines_;
    std::string error_;
    std::unique_ptr<Scanner> scanner_;
};

// The message for a coordinate the loader read as not finite, in the line that gave it.
std::string nonFiniteCoordinateMessage(const std::string& path, uint32_t line);

} // namespace VadiZov::host
