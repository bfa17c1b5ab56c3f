// The LR deformed shape that the current registration type shows.
#pragma once

struct WorkingState;

// Sets the LR deformed shape for registration_type: a copy of the type's stored result for the
// LAD, TPS and SSM types, the current FFD grid applied to the positions as read for every other
// deforming type, each with its normals recomputed; for the linear types the positions and
// normals as read, by emptying the deformed set, which such a type never needs.
void update_deformed_positions(WorkingState& state, int registration_type);
