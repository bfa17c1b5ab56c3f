// Buffer objects came with OpenGL 1.5; the system's GL library has their entry points.
#define GL_GLEXT_PROTOTYPES 1
#include "view/surface_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <unordered_map>

namespace {

struct Buffers {
    GLuint vertices = 0; // positions, then normals, then colours
    GLuint corners = 0;
    GLsizei corner_count = 0;
    GLintptr normals_at = 0;
    GLintptr colours_at = 0;
    bool coloured = false;
};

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

void store_surface_drawing(std::uint32_t id, const SurfaceArrays& arrays)
{
    Buffers& b = drawings()[id];
    if (b.vertices == 0)
        glGenBuffers(1, &b.vertices);
    if (b.corners == 0)
        glGenBuffers(1, &b.corners);
    b.normals_at = bytes(arrays.positions);
    b.colours_at = b.normals_at + bytes(arrays.normals);
    b.coloured = !arrays.colours.empty();
    b.corner_count = static_cast<GLsizei>(arrays.corners.size());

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
    const auto at = [](GLintptr offset) { return reinterpret_cast<const void*>(offset); };
    glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.corners);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, at(0));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, at(b.normals_at));
    if (b.coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, at(b.colours_at));
    }
    glDrawElements(GL_TRIANGLES, b.corner_count, GL_UNSIGNED_INT, at(0));
    if (b.coloured) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The list enabled it so that the diffuse material follows the colours.
        glDisable(GL_COLOR_MATERIAL);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void delete_surface_drawing(std::uint32_t id)
{
    glDeleteLists(id, 1);
    const auto found = drawings().find(id);
    if (found == drawings().end())
        return;
    const GLuint buffers[] = {found->second.vertices, found->second.corners};
    glDeleteBuffers(2, buffers);
    drawings().erase(found);
}
