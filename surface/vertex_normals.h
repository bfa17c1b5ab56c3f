// Unit vertex normals from the triangles around each vertex.
#pragma once

#include "surface/surface.h"

// Recomputes surface.deformed_normals (resized to vertex_count) from deformed_positions: each
// vertex gets the normalised mean of the unit normals of its triangles, every triangle
// weighing the same whatever its area; the stored winding decides the side. A vertex in no
// triangle, or whose face normals cancel, gets (0, 0, 0); a degenerate triangle adds nothing
// but still counts. normals is never touched.
void compute_vertex_normals(Surface& surface);
// The same normals of the given positions (one per vertex of surface) over surface's
// triangles, into normals; surface itself is not changed.
void compute_vertex_normals(const std::vector<Point3>& positions, const Surface& surface,
                            std::vector<Point3>& normals);
