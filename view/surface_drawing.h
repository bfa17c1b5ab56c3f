// The surfaces' drawings in the view's GL context. A drawing is named by a display list id: the
// list sets the drawing's materials, and buffer objects kept beside it hold the vertices, their
// colours and the triangles' corners, which one indexed draw sends to GL. The buffers take a
// fraction of the memory of the same triangles compiled corner by corner into the list, are
// filled by a copy instead of a compile, and let GL light each vertex once per batch of
// triangles instead of once per corner, for the same pixels. Drawings of the same vertices and
// corners (the plain and the coloured drawings of one surface) share the buffers that hold
// them; each keeps its colours in a buffer of its own.
#pragma once

#include "view/surface_arrays.h"

#include <cstdint>

// Makes the buffers of the drawing named `id` hold `arrays`, replacing what they held. A
// context without buffer objects draws from the arrays kept in memory instead. The view's
// context must be current.
void store_surface_drawing(std::uint32_t id, SurfaceArrays arrays);

// Calls the list `id` and draws its buffers, when it has some. The view's context must be
// current.
void draw_surface_drawing(std::uint32_t id);

// Deletes the list `id` and its buffers. The view's context must be current.
void delete_surface_drawing(std::uint32_t id);

// Drawings stored from now on keep their arrays in memory, as in a context without buffer
// objects (for the tests of that path).
void force_client_arrays(bool forced);
