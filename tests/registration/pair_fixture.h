// A loaded pair for registration tests: both surfaces filled from meshes and given what loading
// gives them, through the loader's own steps.
#pragma once

#include "surface/surface.h"
#include "tests/fixtures/generated_surfaces.h"

struct WorkingState;

// Fills state's LR and HR surfaces with their bounds and radii (the meshes stand in for the read
// and analysed files), fits the pair as the load does (lattice spacing, LAD radius, vertex
// grid), then resets the three FFD grids to the undeformed lattice, as a load without a
// registration file leaves them.
void load_pair(WorkingState& state, const Mesh& lr, const Mesh& hr);

// Points with only their positions set, one per position.
std::vector<Landmark> points_at(const std::vector<Point3>& positions);
