/*
 * Sets up and resets the main window's working state: the constructor and clear_working_data both
 * make the second surface HR and the first LR and mark every display list dirty.
 * clear_working_data also puts the other fields back to their defaults and raises
 * surfaces_generation.
 */
#include "state/working_state.h"

WorkingState::WorkingState()
{
    hr_surface = &surfaces[1];
    lr_surface = &surfaces[0];
    screen_matrix = identity_matrix().m;
    list_dirty.fill(true);
}

void WorkingState::clear_working_data()
{
    tps_warp.clear();
    slide_step = 0.25;
    ssm_mean.clear();
    ssm_variances.clear();
    ssm_modes.clear();
    ssm_mode_count = 0;
    // Set again after the surfaces are cleared, so a clear always leaves the second surface as HR.
    hr_surface = &surfaces[1];
    lr_surface = &surfaces[0];
    for (Surface& surface : surfaces)
        surface.clear();
    lad_neighbours.clear();
    lad_parameters.clear();
    lad_refresh_counter = 0;
    vertex_grid.clear();
    repeated_fits.clear();
    projection_indexes.clear();
    colour_gain = 1.0;
    colour_offset = 0.0;
    data_units = "mm";
    landcurve_state = 0;
    lr_hand_annotations_unsaved = false;
    hr_hand_annotations_unsaved = false;
    ++surfaces_generation;
    registration_unsaved = false;
    result_unsaved.fill(false);
    list_dirty.fill(true);
    lr_data_loaded = false;
    mapped_lr_data_unsaved = false;
    data_min = 0.0;
    data_max = 6.0;
    screen_matrix = identity_matrix().m;
}

void WorkingState::note_hand_defined(const Surface& surface)
{
    // Any surface other than lr_surface counts as HR, even one that is neither of the two.
    if (&surface == lr_surface)
        lr_hand_annotations_unsaved = true;
    else
        hr_hand_annotations_unsaved = true;
}
