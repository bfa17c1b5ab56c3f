// Buffer objects came with OpenGL 1.5; the system's GL library has their entry points.
#define GL_GLEXT_PROTOTYPES 1
#include "view/surface_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Where a drawing's arrays are: in buffer objects, or in the program's memory when the
// context has no buffer objects (an indirect context of GL 1.4, for one).
struct Buffers {
    GLuint vertices = 0; // positions, then normals, then colours
    GLuint corners = 0;
    GLsizei corner_count = 0;
    GLintptr normals_at = 0;
    GLintptr colours_at = 0;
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

// The buffers of every drawing of the one view context, by list id.
std::unordered_map<std::uint32_t, Buffers>& drawings()
{
    static std::unordered_map<std::uint32_t, Buffers> by_id;
    return by_id;
}

template <typename T>
GLsizeiptr bytes(const std::vector<T>& v)
{
    return static_cast<GLsizeiptr>(v.size() * sizeof(T));
}

} // namespace

void store_surface_drawing(std::uint32_t id, SurfaceArrays arrays)
{
    Buffers& b = drawings()[id];
    b.coloured = !arrays.colours.empty();
    b.corner_count = static_cast<GLsizei>(arrays.corners.size());
    if (!use_buffer_objects()) {
        if (b.vertices != 0) {
            const GLuint buffers[] = {b.vertices, b.corners};
            glDeleteBuffers(2, buffers);
            b.vertices = b.corners = 0;
        }
        b.in_memory = std::move(arrays);
        return;
    }
    b.in_memory = SurfaceArrays();
    if (b.vertices == 0)
        glGenBuffers(1, &b.vertices);
    if (b.corners == 0)
        glGenBuffers(1, &b.corners);
    b.normals_at = bytes(arrays.positions);
    b.colours_at = b.normals_at + bytes(arrays.normals);

    glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
    glBufferData(GL_ARRAY_BUFFER, b.colours_at + bytes(arrays.colours), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, b.normals_at, arrays.positions.data());
    glBufferSubData(GL_ARRAY_BUFFER, b.normals_at, bytes(arrays.normals), arrays.normals.data());
    if (b.coloured)
        glBufferSubData(GL_ARRAY_BUFFER, b.colours_at, bytes(arrays.colours),
                        arrays.colours.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.corners);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(arrays.corners), arrays.corners.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void draw_surface_drawing(std::uint32_t id)
{
    glCallList(id);
    const auto found = drawings().find(id);
    if (found == drawings().end())
        return;
    const Buffers& b = found->second;
    // Array addresses are offsets into the bound buffers, or addresses in memory.
    const bool buffered = b.vertices != 0;
    const auto at = [buffered](GLintptr offset, const auto& in_memory) {
        return buffered ? reinterpret_cast<const void*>(offset)
                        : static_cast<const void*>(in_memory.data());
    };
    if (buffered) {
        glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.corners);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, at(0, b.in_memory.positions));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, at(b.normals_at, b.in_memory.normals));
    if (b.coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, at(b.colours_at, b.in_memory.colours));
    }
    glDrawElements(GL_TRIANGLES, b.corner_count, GL_UNSIGNED_INT, at(0, b.in_memory.corners));
    if (b.coloured) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The list enabled it so that the diffuse material follows the colours.
        glDisable(GL_COLOR_MATERIAL);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (buffered) {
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
    if (found->second.vertices != 0) {
        const GLuint buffers[] = {found->second.vertices, found->second.corners};
        glDeleteBuffers(2, buffers);
    }
    drawings().erase(found);
}

void force_client_arrays(bool forced) { client_arrays_forced = forced; }
