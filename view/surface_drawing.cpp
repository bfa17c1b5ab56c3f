// Buffer objects came with OpenGL 1.5; the system's GL library has their entry points.
#define GL_GLEXT_PROTOTYPES 1
#include "view/surface_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A shape's vertices (positions, then normals) and its triangles' corners, in buffer objects
// that every drawing of that very shape shares: the plain and the coloured drawings of one
// surface differ only in their colours, and their vertices and corners, most of their memory,
// are then held once.
struct Geometry {
    GLuint vertices = 0;
    GLuint corners = 0;
    GLsizeiptr vertex_bytes = 0; // positions and normals
    GLintptr normals_at = 0;
    GLsizei corner_count = 0;
    int drawings = 0; // how many drawings use it
};

// Where a drawing's arrays are: a shared geometry and a buffer of its own colours, or in the
// program's memory when the context has no buffer objects (an indirect context of GL 1.4, for
// one).
struct Buffers {
    Geometry* geometry = nullptr;
    GLuint colours = 0;
    bool coloured = false;
    SurfaceArrays in_memory;
};

bool client_arrays_forced = false;

// GL 1.5 or the extension it came from.
bool context_has_buffer_objects()
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 1 || (major == 1 && minor >= 5)))
        return true;
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::strstr(extensions, "GL_ARB_vertex_buffer_object");
}

bool use_buffer_objects()
{
    static const bool supported = context_has_buffer_objects();
    return supported && !client_arrays_forced;
}

// The buffers of every drawing of the one view context, by list id, and the geometries they
// use.
std::unordered_map<std::uint32_t, Buffers>& drawings()
{
    static std::unordered_map<std::uint32_t, Buffers> by_id;
    return by_id;
}

std::list<Geometry>& geometries()
{
    static std::list<Geometry> all;
    return all;
}

template <typename T> GLsizeiptr bytes(const std::vector<T>& v)
{
    return static_cast<GLsizeiptr>(v.size() * sizeof(T));
}

// Whether `buffer`, bound to `target`, holds the bytes of `parts` one after the other: read
// back a piece at a time, so that another shape is told apart at its first piece.
bool holds(GLenum target, GLuint buffer,
           const std::vector<std::pair<const void*, GLsizeiptr>>& parts)
{
    constexpr GLsizeiptr piece = 1 << 16;
    std::vector<unsigned char> read(piece);
    glBindBuffer(target, buffer);
    GLintptr at = 0;
    bool same = true;
    for (const auto& [data, size] : parts) {
        const auto* expected = static_cast<const unsigned char*>(data);
        for (GLsizeiptr done = 0; same && done < size; done += piece) {
            const GLsizeiptr count = std::min(piece, size - done);
            glGetBufferSubData(target, at + done, count, read.data());
            same = std::memcmp(read.data(), expected + done, static_cast<std::size_t>(count)) == 0;
        }
        at += size;
    }
    glBindBuffer(target, 0);
    return same;
}

// The geometry that holds these vertices and corners: one already kept, or a new one.
Geometry* geometry_of(const SurfaceArrays& arrays)
{
    const GLsizeiptr vertex_bytes = bytes(arrays.positions) + bytes(arrays.normals);
    const auto corner_count = static_cast<GLsizei>(arrays.corners.size());
    for (Geometry& g : geometries())
        if (g.vertex_bytes == vertex_bytes && g.normals_at == bytes(arrays.positions) &&
            g.corner_count == corner_count &&
            holds(GL_ARRAY_BUFFER, g.vertices,
                  {{arrays.positions.data(), bytes(arrays.positions)},
                   {arrays.normals.data(), bytes(arrays.normals)}}) &&
            holds(GL_ELEMENT_ARRAY_BUFFER, g.corners,
                  {{arrays.corners.data(), bytes(arrays.corners)}}))
            return &g;
    Geometry& g = geometries().emplace_back();
    g.vertex_bytes = vertex_bytes;
    g.normals_at = bytes(arrays.positions);
    g.corner_count = corner_count;
    glGenBuffers(1, &g.vertices);
    glGenBuffers(1, &g.corners);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, g.normals_at, arrays.positions.data());
    glBufferSubData(GL_ARRAY_BUFFER, g.normals_at, bytes(arrays.normals), arrays.normals.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.corners);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(arrays.corners), arrays.corners.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return &g;
}

// Gives up the drawing's buffers: its colours, and its geometry when no other drawing uses it.
void release_buffers(Buffers& b)
{
    if (b.colours != 0)
        glDeleteBuffers(1, &b.colours);
    b.colours = 0;
    Geometry* g = b.geometry;
    b.geometry = nullptr;
    if (g == nullptr || --g->drawings > 0)
        return;
    const GLuint buffers[] = {g->vertices, g->corners};
    glDeleteBuffers(2, buffers);
    geometries().remove_if([g](const Geometry& kept) { return &kept == g; });
}

} // namespace

void store_surface_drawing(std::uint32_t id, SurfaceArrays arrays)
{
    Buffers& b = drawings()[id];
    b.coloured = !arrays.colours.empty();
    if (!use_buffer_objects()) {
        release_buffers(b);
        b.in_memory = std::move(arrays);
        return;
    }
    b.in_memory = SurfaceArrays();
    // The new geometry is found before the old one is given up, so that a drawing stored
    // again with the same vertices keeps them.
    Geometry* geometry = geometry_of(arrays);
    ++geometry->drawings;
    release_buffers(b);
    b.geometry = geometry;
    if (b.coloured) {
        glGenBuffers(1, &b.colours);
        glBindBuffer(GL_ARRAY_BUFFER, b.colours);
        glBufferData(GL_ARRAY_BUFFER, bytes(arrays.colours), arrays.colours.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void draw_surface_drawing(std::uint32_t id)
{
    glCallList(id);
    const auto found = drawings().find(id);
    if (found == drawings().end())
        return;
    const Buffers& b = found->second;
    const Geometry* g = b.geometry;
    // Array addresses are offsets into the bound buffers, or addresses in memory.
    const auto at = [g](GLintptr offset, const auto& in_memory) {
        return g != nullptr ? reinterpret_cast<const void*>(offset)
                            : static_cast<const void*>(in_memory.data());
    };
    if (g != nullptr)
        glBindBuffer(GL_ARRAY_BUFFER, g->vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, at(0, b.in_memory.positions));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, at(g != nullptr ? g->normals_at : 0, b.in_memory.normals));
    if (b.coloured) {
        if (g != nullptr)
            glBindBuffer(GL_ARRAY_BUFFER, b.colours);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, at(0, b.in_memory.colours));
    }
    if (g != nullptr)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->corners);
    const auto corner_count =
        g != nullptr ? g->corner_count : static_cast<GLsizei>(b.in_memory.corners.size());
    glDrawElements(GL_TRIANGLES, corner_count, GL_UNSIGNED_INT, at(0, b.in_memory.corners));
    if (b.coloured) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The list enabled it so that the diffuse material follows the colours.
        glDisable(GL_COLOR_MATERIAL);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (g != nullptr) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void delete_surface_drawing(std::uint32_t id)
{
    glDeleteLists(id, 1);
    const auto found = drawings().find(id);
    if (found == drawings().end())
        return;
    release_buffers(found->second);
    drawings().erase(found);
}

void force_client_arrays(bool forced) { client_arrays_forced = forced; }
