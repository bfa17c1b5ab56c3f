#include "registration/deformed_positions.h"

#include "registration/ffd_grid.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "base/thread_pool.h"
#include "surface/vertex_normals.h"

void update_deformed_positions(WorkingState& state, int registration_type)
{
    Surface& lr = *state.lr_surface;
    if (shows_positions_as_read(registration_type)) {
        // The current grid belongs to the last FFD type chosen, whatever its family; the LR
        // surface saved, mapped or shown on the Utilities page under a linear type must not
        // carry it.
        std::vector<Point3>().swap(lr.deformed_positions);
        std::vector<Point3>().swap(lr.deformed_normals);
        return;
    }
    if (const std::vector<Point3>* result = stored_result_view(lr, registration_type)) {
        lr.deformed_positions = *result;
    } else {
        const double* grid = state.current_ffd_grid->values.data();
        const FfdLattice lattice = state.ffd_lattice();
        lr.deformed_positions.resize(lr.positions.size());
        // Each position depends on its own vertex alone; a few thousand grid evaluations
        // outweigh handing them to a thread.
        constexpr std::size_t vertices_per_chunk = 4096;
        parallel_for_each(lr.positions.size(), vertices_per_chunk, [&](std::size_t i) {
            lr.deformed_positions[i] = evaluate_ffd(lattice, grid, lr.positions[i]);
        });
    }
    lr.deformed_normals.resize(static_cast<std::size_t>(lr.vertex_count));
    compute_vertex_normals(lr);
}
