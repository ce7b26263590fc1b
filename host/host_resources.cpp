/*
 * Loads OBJ meshes from the data folder's meshes folder for the library and owns the flexible
 * buffers and rigid meshes it hands out. readObjMesh opens the file below the mesh folder and runs
 * tinyobjloader over an ObjLineStream, so each line is checked before the loader reads it. It then
 * turns the loader's separate position, normal and texcoord indices into one vertex per distinct
 * corner with 16-bit triangle indices, and fills in unit normals and tangents. createFlexBuffer
 * and getRigidMesh both go through readObjMesh and keep what they return in vectors of unique_ptr,
 * which releaseFlexBuffer and deleteRigidMesh erase by address. The material calls only trace and
 * return fixed answers.
 */
#include "host/host_resources.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include <cerrno>
#include <istream>

#include <tiny_obj_loader.h>

#include "host/host_obj_text.h"
#include "host/host_printable.h"
#include "host/host_trace.h"
#include "platform/last_error.h"
#include "platform/output_file.h"
#include "platform/path_below.h"

namespace VadiZov::host {

namespace {

constexpr size_t kMaxVertices = 65535;  // triangles index vertices with 16 bits
constexpr const char* kMeshFolder = "meshes";
// A zero vector stays zero instead of dividing by zero; callers test for that zero length.
float3 unit(const float3& v)
{
    const float length = std::sqrt(v.squaredLength());
    return length > 0.0f ? v * (1.0f / length) : float3();
}

// Any direction perpendicular to n, the same one every time for the same n.
float3 stablePerpendicular(const float3& n)
{
    // An axis far from n: the x axis unless n lies within about 26 degrees of it, then the y axis,
    // so the cross products do not vanish for a unit n.
    const float3 axis = std::fabs(n.x) < 0.9f ? float3(1.0f, 0.0f, 0.0f) : float3(0.0f, 1.0f, 0.0f);
    return unit(axis.cross(n).cross(n));
}

// One mesh vertex per distinct combination of position, normal and texcoord index, with -1 for an
// absent index compared like any other value; the ordering lets it key a std::map.
struct Corner {
    int position, normal, texcoord;
    bool operator<(const Corner& o) const
    {
        return std::tie(position, normal, texcoord) < std::tie(o.position, o.normal, o.texcoord);
    }
};

// Area-weighted face normals where the file gives none; tangents from the UVs, else a stable
// perpendicular; both made unit and perpendicular.
void completeDirections(MeshData* mesh, const std::vector<bool>& hasNormal, const std::vector<float3>& uvTangents)
{
    // Every triangle's unnormalised cross product is summed into its corners for every vertex;
    // only vertices without a file normal use the sum.
    std::vector<float3> faceNormals(mesh->positions.size(), float3());
    for (const auto& t : mesh->triangles) {
        const float3 n = (mesh->positions[t[1]] - mesh->positions[t[0]])
                             .cross((mesh->positions[t[2]] - mesh->positions[t[0]]));
        for (uint16_t v : t)
            faceNormals[v] += n;
    }
    for (size_t v = 0; v < mesh->positions.size(); ++v) {
        float3 n = unit(hasNormal[v] ? mesh->normals[v] : faceNormals[v]);
        // A vertex whose file normal is zero, or whose triangles all have no area, gets +z.
        if (n.squaredLength() == 0.0f)
            n = float3(0.0f, 0.0f, 1.0f);
        mesh->normals[v] = n;
        const float3 t = uvTangents[v];
        // Removes the part of the UV tangent along n; when nothing is left (no UV triangles, or a
        // tangent along n) the stable perpendicular stands in.
        float3 perpendicular = unit(t - n * n.dot(t));
        if (perpendicular.squaredLength() == 0.0f)
            perpendicular = stablePerpendicular(n);
        mesh->tangents[v] = perpendicular;
    }
}

// Opens meshes/<name>.obj: the name is a path below the mesh folder, which itself lies below
// the data folder; links are followed only while they stay inside the mesh folder, and only a
// regular file is opened.
std::FILE* openMeshFile(const std::string& dataDir, const std::string& name, std::string* path, std::string* error)
{
    // path is set before the name is checked, so every message below can name it.
    const std::string meshDir = (std::filesystem::path(dataDir) / kMeshFolder).string();
    *path = meshDir + "/" + name + ".obj";
    if (name.empty() || !platform::isPathBelow(name)) {
        *error = "mesh name " + name + " refused: a mesh is a file below " + meshDir;
        return nullptr;
    }
    std::FILE* file = nullptr;
    // Starts as ENOENT so a mesh folder that is missing or is no directory reports "no mesh file".
    int code = ENOENT;
    if (platform::kindBelow(dataDir, kMeshFolder) == platform::BelowKind::Directory) {
        file = platform::openFileBelow(meshDir, name + ".obj", "rb");
        code = file ? 0 : platform::getLastError();
    }
    // On success code is 0, error stays untouched and the open file goes to the caller, who closes
    // it.
    if (code == ENOENT)
        *error = "no mesh file " + *path;
    else if (code != 0)
        *error = "cannot read mesh file " + *path + ": it " + platform::refusalText(code);
    return file;
}

// The loader's own number reading can still overflow ("0e999"): no coordinate the mesh uses may
// be NaN or infinite.
bool finiteAttributes(const tinyobj::attrib_t& attrib, const ObjLineNumbers& lines, const std::string& path,
                      std::string* error)
{
    // Each attribute array with its values per line and the recorded line numbers: value i belongs
    // to entry i / perLine, so texcoord value 5 lies on the third vt line.
    const struct {
        const std::vector<tinyobj::real_t>& values;
        size_t perLine;
        const std::vector<uint32_t>& lines;
    } kinds[] = {{attrib.vertices, 3, lines.positions}, {attrib.normals, 3, lines.normals},
                 {attrib.texcoords, 2, lines.texcoords}};
    for (const auto& kind : kinds) {
        for (size_t i = 0; i < kind.values.size(); ++i) {
            if (std::isfinite(kind.values[i]))
                continue;
            const size_t entry = i / kind.perLine;
            *error = nonFiniteCoordinateMessage(path, entry < kind.lines.size() ? kind.lines[entry] : 0);
            return false;
        }
    }
    return true;
}

} // namespace

bool readObjMesh(const std::string& dataDir, const std::string& name, MeshData* mesh, std::string* error)
{
    std::string path;
    std::FILE* file = openMeshFile(dataDir, name, &path, error);
    if (!file)
        return false;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    ObjLineStream lines(file, path);
    // The loader reads through this istream, each underflow handing it one checked line.
    std::istream in(&lines);
    // No material reader: the host uses no materials, so "mtllib" names no file it opens.
    const bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, nullptr, true);
    // Closed whether or not the load succeeded; the line stream only borrowed it and is not read
    // again.
    std::fclose(file);
    // A refused line ends the stream early: what the loader made of the lines before it is dropped.
    if (!lines.error().empty()) {
        *error = lines.error();
        return false;
    }
    if (!loaded) {
        *error = "cannot read mesh file " + path + ": " + err;
        return false;
    }
    // Runs over every coordinate the loader kept, whether a face uses it or not.
    if (!finiteAttributes(attrib, lines.lineNumbers(), path, error))
        return false;
    // As ints, to compare with the loader's index fields, where -1 marks an absent normal or
    // texcoord.
    const int positions = int(attrib.vertices.size() / 3);
    const int normals = int(attrib.normals.size() / 3);
    const int texcoords = int(attrib.texcoords.size() / 2);
    std::map<Corner, uint16_t> vertexOf;
    // hasNormal, uvs and hasUv run in step with mesh->positions, one entry per vertex, which holds
    // only when mesh starts empty, as both callers pass it.
    std::vector<bool> hasNormal;
    std::vector<std::array<float, 2>> uvs;
    std::vector<bool> hasUv;
    for (const tinyobj::shape_t& shape : shapes) {
        const auto& indices = shape.mesh.indices;
        // The last LoadObj argument asks the loader to triangulate, so each face should give three
        // indices.
        if (indices.size() % 3 != 0) {
            *error = "malformed mesh file " + path + ": a face is not a triangle";
            return false;
        }
        for (size_t i = 0; i < indices.size(); i += 3) {
            std::array<uint16_t, 3> triangle{};
            for (int k = 0; k < 3; ++k) {
                const tinyobj::index_t& index = indices[i + size_t(k)];
                // The position index must be present and in range; normal and texcoord indices are
                // only checked from above, since -1 means absent.
                if (index.vertex_index < 0 || index.vertex_index >= positions || index.normal_index >= normals ||
                    index.texcoord_index >= texcoords) {
                    *error = "malformed mesh file " + path + ": a face names a vertex that is not there";
                    return false;
                }
                const Corner corner{index.vertex_index, index.normal_index, index.texcoord_index};
                // A corner seen before reuses its vertex, so two triangles of a quad share the two
                // corners they have in common.
                auto found = vertexOf.find(corner);
                if (found == vertexOf.end()) {
                    // Checked only when a new vertex is made, so the indices 0 to 65534 all fit
                    // uint16_t.
                    if (mesh->positions.size() >= kMaxVertices) {
                        *error = "mesh file " + path + " has more than 65535 vertices";
                        return false;
                    }
                    const float* p = &attrib.vertices[size_t(index.vertex_index) * 3];
                    mesh->positions.push_back(float3(p[0], p[1], p[2]));
                    if (index.normal_index >= 0) {
                        const float* n = &attrib.normals[size_t(index.normal_index) * 3];
                        mesh->normals.push_back(float3(n[0], n[1], n[2]));
                    } else {
                        // A zero placeholder; hasNormal false makes completeDirections replace it.
                        mesh->normals.push_back(float3());
                    }
                    hasNormal.push_back(index.normal_index >= 0);
                    if (index.texcoord_index >= 0) {
                        const float* t = &attrib.texcoords[size_t(index.texcoord_index) * 2];
                        uvs.push_back({t[0], t[1]});
                    } else {
                        uvs.push_back({0.0f, 0.0f});
                    }
                    hasUv.push_back(index.texcoord_index >= 0);
                    found = vertexOf.emplace(corner, uint16_t(mesh->positions.size() - 1)).first;
                }
                triangle[size_t(k)] = found->second;
            }
            mesh->triangles.push_back(triangle);
        }
    }
    // Per-vertex tangent: the direction of growing u over the vertex's triangles.
    std::vector<float3> uvTangents(mesh->positions.size(), float3());
    for (const auto& t : mesh->triangles) {
        // A triangle with any corner lacking UVs adds no tangent.
        if (!hasUv[t[0]] || !hasUv[t[1]] || !hasUv[t[2]])
            continue;
        const float3 e1 = (mesh->positions[t[1]] - mesh->positions[t[0]]);
        const float3 e2 = (mesh->positions[t[2]] - mesh->positions[t[0]]);
        const float du1 = uvs[t[1]][0] - uvs[t[0]][0], dv1 = uvs[t[1]][1] - uvs[t[0]][1];
        const float du2 = uvs[t[2]][0] - uvs[t[0]][0], dv2 = uvs[t[2]][1] - uvs[t[0]][1];
        // Zero when the triangle's UVs lie on one line; such a triangle is skipped instead of
        // dividing by zero.
        const float det = du1 * dv2 - du2 * dv1;
        if (det == 0.0f)
            continue;
        // Solves e1 = du1·T + dv1·B and e2 = du2·T + dv2·B for T, the direction of growing u; the
        // sums are made unit later.
        const float3 tangent = (e1 * dv2 - e2 * dv1) * (1.0f / det);
        for (uint16_t v : t)
            uvTangents[v] += tangent;
    }
    // Sized before completeDirections writes each vertex's tangent by index.
    mesh->tangents.assign(mesh->positions.size(), float3());
    completeDirections(mesh, hasNormal, uvTangents);
    return true;
}

bool HostResources::writeFlexMeshes(const std::string& dir, const std::string& object, const float3& offset) const
{
    // Without the folder no mesh is tried; the reason goes to stderr.
    if (!platform::makeOutputFolder(dir)) {
        std::fprintf(stderr, "velkor-host: cannot write into %s: it %s\n", dir.c_str(),
                     platform::refusalText(platform::getLastError()).c_str());
        return false;
    }
    bool written = true;
    // Named by position in flexBuffers_: object "car" gives DIR/car-0.obj, DIR/car-1.obj; one
    // failure does not stop the rest but makes the result false.
    for (size_t n = 0; n < flexBuffers_.size(); ++n) {
        const std::string path = (std::filesystem::path(dir) / (object + "-" + std::to_string(n) + ".obj")).string();
        std::string error;
        if (flexBuffers_[n]->writeObj(path, offset, &error)) {
            // The mesh name comes from the script, hence printable.
            std::printf("velkor-host: wrote %s (mesh %s)\n", path.c_str(), printable(flexBuffers_[n]->name()).c_str());
        } else {
            std::fprintf(stderr, "velkor-host: %s\n", error.c_str());
            written = false;
        }
    }
    return written;
}

// Only the first three placement vectors are kept; placed marks that the library has placed the
// mesh at least once.
void HostRigidMesh::setPlacement(const float3* p, const float3* u, const float3* f, const float3*, const float3*)
{
    trace("RigidMesh::setPlacement(%s, %g, %g, %g)", name_.c_str(), double(p->x), double(p->y), double(p->z));
    placed = true;
    position = *p;
    up = *u;
    forward = *f;
}

// initial_ is the vertex centre that getRigidMesh computed.
bool HostRigidMesh::getInitialPosition(float3* p, void*)
{
    trace("RigidMesh::getInitialPosition(%s)", name_.c_str());
    *p = initial_;
    return true;
}

void HostRigidMesh::detach() { trace("RigidMesh::detach(%s)", name_.c_str()); }

FlexBuffer* HostResources::createFlexBuffer(const char* meshName)
{
    char q[600];
    trace("ResourceContainer::createFlexBuffer(%s)", quoted(meshName, q, sizeof q));
    MeshData mesh;
    std::string error;
    // A null name reads as empty, which openMeshFile refuses, so meshName is not null past this
    // check.
    if (!readObjMesh(dataDir_, meshName ? meshName : "", &mesh, &error)) {
        std::printf("velkor-host: %s\n", printable(error).c_str());  // it names the script's mesh
        return nullptr;
    }
    // The buffer is owned here; the library gets a plain pointer, valid until releaseFlexBuffer.
    flexBuffers_.push_back(std::make_unique<HostFlexBuffer>(meshName, mesh));
    return flexBuffers_.back().get();
}

void HostResources::releaseFlexBuffer(FlexBuffer* buffer)
{
    trace("ResourceContainer::releaseFlexBuffer()");
    // Destroys the buffer with that address; an unknown pointer removes nothing.
    std::erase_if(flexBuffers_, [buffer](const auto& held) { return held.get() == buffer; });
}

// A prop's mesh sits where the centre of its OBJ file's vertices is.
RigidMesh* HostResources::getRigidMesh(const char* meshName)
{
    char q[600];
    trace("ResourceContainer::getRigidMesh(%s)", quoted(meshName, q, sizeof q));
    MeshData mesh;
    std::string error;
    if (!readObjMesh(dataDir_, meshName ? meshName : "", &mesh, &error)) {
        std::printf("velkor-host: %s\n", printable(error).c_str());  // it names the script's mesh
        return nullptr;
    }
    float3 centre;
    // The mean runs over the mesh's vertices, not the file's v lines: unused positions do not
    // count, and a position split over several normals or UVs counts once for each.
    for (const float3& p : mesh.positions)
        centre += p;
    // A mesh with no faces has no vertices and keeps the default centre.
    if (!mesh.positions.empty())
        centre = centre * (1.0f / float(mesh.positions.size()));
    rigidMeshes_.push_back(std::make_unique<HostRigidMesh>(meshName, centre));
    return rigidMeshes_.back().get();
}

void HostResources::deleteRigidMesh(RigidMesh* mesh)
{
    trace("ResourceContainer::deleteRigidMesh()");
    // As with flex buffers, the mesh is destroyed and an unknown pointer removes nothing.
    std::erase_if(rigidMeshes_, [mesh](const auto& held) { return held.get() == mesh; });
}

void HostResources::setAlpha(float alpha, const char* meshName, bool recursive)
{
    char q[600];
    trace("ResourceContainer::setAlpha(%g, %s, %d)", double(alpha), quoted(meshName, q, sizeof q), recursive ? 1 : 0);
    // One alpha for all meshes: the name and recursive are only traced.
    alpha_ = alpha;
}

float HostResources::getAlpha(const char*)
{
    trace("ResourceContainer::getAlpha()");
    return alpha_;
}

void HostResources::notifyLoaded()
{
    trace("ResourceContainer::notifyLoaded()");
    loaded_ = true;
}

int HostResources::getSwitchableMaterial(int index, void*)
{
    trace("ResourceContainer::getSwitchableMaterial(%d)", index);
    // No materials are kept, so the material calls answer with nothing found or done.
    return 0;
}

const char* HostResources::getMeshesContainingMaterial(const char*)
{
    trace("ResourceContainer::getMeshesContainingMaterial()");
    return nullptr;
}

const char* HostResources::getMeshsMaterials(const char*)
{
    trace("ResourceContainer::getMeshsMaterials()");
    return nullptr;
}

bool HostResources::switchMaterial(const char*, int index)
{
    trace("ResourceContainer::switchMaterial(%d)", index);
    return false;
}

void HostResources::resetMaterials(int index) { trace("ResourceContainer::resetMaterials(%d)", index); }

void HostResources::destroyMaterials() { trace("ResourceContainer::destroyMaterials()"); }

} // namespace VadiZov::host
