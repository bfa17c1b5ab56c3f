// What a surface drawing hands to GL: the vertices in single precision (as GL takes them from
// double-precision calls), a colour per vertex for the coloured drawings, and the corners of the
// triangles that can be drawn, in the surface's order. Each vertex is sent once and named by
// its index, where a corner-by-corner drawing would send it once for every triangle it joins.
#pragma once

#include "surface/surface.h"
#include "view/colour_map.h"

#include <cstdint>
#include <vector>

struct SurfaceArrays {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> normals;   // x, y, z per vertex
    std::vector<float> colours;   // r, g, b, a per vertex; empty for a drawing in its material
    std::vector<std::uint32_t> corners; // three vertex indices per drawn triangle

    std::size_t vertex_count() const { return positions.size() / 3; }
};

// The arrays of a surface shown with these positions and normals. Only triangles whose three
// corners have both are drawn. A vertex beyond `colours` takes `fill`; `colours` empty gives a
// drawing without colours.
SurfaceArrays surface_arrays(const std::vector<Point3>& positions,
                             const std::vector<Point3>& normals,
                             const std::vector<Triangle>& triangles,
                             const std::vector<Rgba>& colours, const Rgba& fill);
