/*
 * Switches the LR surface between registration types and resets the chosen type.
 * select_registration_type points the state at the type's FFD grid, picks the shown LR shape,
 * recomputes the deformed positions and restores the family transform. reset_registration first
 * returns the type's own pose, grid or stored shape to its start, then does the same follow-up
 * work.
 */
#include "registration/registration_type_selection.h"

#include "registration/default_pose.h"
#include "registration/deformed_positions.h"
#include "registration/family_transform.h"
#include "registration/ffd_grid.h"
#include "registration/registration_type.h"
#include "state/working_state.h"

bool select_registration_type(WorkingState& state, int type)
{
    Surface& lr = *state.lr_surface;
    // The grid is taken even when the call goes on to return false.
    if (FfdGrid* grid = family_ffd_grid(state, type))
        state.current_ffd_grid = grid;
    if (lr.vertex_count == 0 || !is_valid_registration_type(type))
        return false;
    if (shows_positions_as_read(type)) {
        // Linear types mark the lists only when the shown shape actually changes; the other types
        // always mark, since their deformed shape changes with the type.
        if (lr.shown != ShownShape::as_read) {
            lr.shown = ShownShape::as_read;
            mark_lr_shape_lists_out_of_date(state.list_dirty);
        }
    } else {
        lr.shown = ShownShape::deformed;
        mark_lr_shape_lists_out_of_date(state.list_dirty);
    }
    // Also for the linear types: their deformed positions, which are saved and mapped, must
    // lose the shape of the type chosen before.
    update_deformed_positions(state, type);
    restore_family_transform(state, type);
    return true;
}

void reset_registration(WorkingState& state, int type)
{
    Surface& lr = *state.lr_surface;
    if (shows_positions_as_read(type)) {
        *family_slot(state, type) =
            compute_default_pose(*state.lr_surface, *state.hr_surface, state.batch_running);
    } else if (FfdGrid* grid = family_ffd_grid(state, type)) {
        reset_ffd_grid(state.ffd_lattice(), *grid);
    } else if (std::vector<Point3>* result = stored_result(lr, type)) {
        *result = lr.positions;
        // result_slot is non-negative here, because stored_result gives a shape only for the LAD,
        // TPS and SSM types, and each of them has a slot.
        state.result_unsaved[static_cast<std::size_t>(result_slot(type))] = true;
        if (type == similarity_tps) {
            state.tps_warp.clear();
            // The slide step starts again at 0.25, and sliding raises it by 0.25 per accepted step
            // up to 1.0.
            state.slide_step = 0.25;
        }
    }
    restore_family_transform(state, type);
    state.registration_unsaved = true;
    update_deformed_positions(state, type);
    state.lad_refresh_counter = 0;
    mark_lr_shape_lists_out_of_date(state.list_dirty);
}
