#include "surface/pair_load.h"

#include "analysis/surface_geometry.h"
#include "base/file_refusal.h"
#include "base/status_log.h"
#include "registration/deformed_positions.h"
#include "registration/family_transform.h"
#include "registration/ffd_grid.h"
#include "registration/pair_vertex_grid.h"
#include "registration/pairing.h"
#include "registration/registration_file.h"
#include "registration/registration_type_selection.h"
#include "registration/reprojection.h"
#include "state/working_state.h"
#include "surface/load_surfaces.h"
#include "surface/pair_read_ahead.h"
#include "utilities/shape_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

void tell(PairLoadWatcher* watcher, PairLoadStage stage, const PairLoadRecord& record)
{
    if (watcher != nullptr)
        watcher->reached(stage, record);
}

// Both files read, or the pair a batch read ahead taken; then both surfaces analysed (the
// pair read ahead was analysed with its reading). False when a file could not be read.
bool read_and_analyse(WorkingState& state, const PairFiles& files, bool fixed_order,
                      PairLoadRecord& record, PairLoadWatcher* watcher)
{
    // A load of the user's own choice gives up what a batch that ended early had read ahead.
    if (!fixed_order)
        finish_reading_ahead();
    const bool read_ahead = fixed_order && take_pair_read_ahead(state, files.path1, files.path2,
                                                                files.name1, files.name2);
    if (!read_ahead && !parse_surface_pair(state, files.path1, files.path2, files.name1,
                                           files.name2, fixed_order)) {
        record.unread_surface = state.unread_surface_name;
        return false;
    }
    record.surfaces_read = true;
    tell(watcher, PairLoadStage::surfaces_read, record);
    log_status("Analyzing first surface's geometry");
    if (!read_ahead)
        analyse_surface_geometry(*state.lr_surface);
    state.list_dirty[dirty_lr_plain] = true;
    log_status("Analyzing second surface's geometry");
    if (!read_ahead)
        analyse_surface_geometry(*state.hr_surface);
    tell(watcher, PairLoadStage::surfaces_analysed, record);
    return true;
}

// The pair's registration file, the type whose saved result a load by hand shows at once (a
// batch job's column chooses), that type's pose and the LR shape it shows.
void read_registration(WorkingState& state, const PairLoadSettings& settings,
                       SavedRegistration& saved, PairLoadRecord& record)
{
    record.registration = load_registration_file(state, &record.registration_refusal, &saved);
    const bool show_saved = record.registration == 1 && !settings.fixed_order;
    record.shown_type = show_saved ? saved_registration_type(saved, false) : -1;
    record.registration_type = settings.registration_type;
    if (record.shown_type >= 0) {
        record.registration_type = record.shown_type;
        if (FfdGrid* grid = family_ffd_grid(state, record.shown_type))
            state.current_ffd_grid = grid;
    }
    restore_family_transform(state, record.registration_type);
    update_deformed_positions(state, record.registration_type);
    if (shows_deformed_shape(record.registration_type))
        state.lr_surface->shown = ShownShape::deformed;
}

// The matching controls as the window's sliders stand after the vertex grid rescaled the range.
MatchControls fitted_controls(const PairLoadSettings& settings, const PairLoadRecord& record)
{
    MatchControls controls = settings.matching;
    controls.search_range = record.search_range_value;
    return controls;
}

void place_annotations(WorkingState& state, int rim_mode)
{
    reset_lr_vertex_state(state);
    reproject_landmarks(state, *state.lr_surface);
    reproject_landmarks(state, *state.hr_surface);
    pair_landmarks(*state.lr_surface, *state.hr_surface);
    pair_landcurves(state, rim_mode);
}

// The shape model; its result is shown when the registration file was read by hand and the
// model's result is the one to show, which can be chosen only now that its type is offered.
void read_shape_model(WorkingState& state, const PairLoadSettings& settings,
                      const SavedRegistration& saved, PairLoadRecord& record)
{
    record.shape_model = load_ssm_file(state, record.shape_model_refusal);
    if (record.shape_model && record.registration == 1 && !settings.fixed_order &&
        saved_registration_type(saved, true) == similarity_ssm) {
        record.shown_type = similarity_ssm;
        record.registration_type = similarity_ssm;
        select_registration_type(state, similarity_ssm);
    }
}

std::string closing_message(const WorkingState& state, const PairLoadRecord& record)
{
    const std::string path = registration_file_path(*state.lr_surface, *state.hr_surface);
    if (record.registration == -1)
        return refusal_message(surfaces_loaded_message(record.registration), path,
                               record.registration_refusal);
    std::error_code error;
    return registration_load_message(record.registration, file_name_part(path),
                                     std::filesystem::exists(path, error), record.shown_type);
}

// The closing status, unless the error line of "Registration error" shading stands (a refused
// registration file is said even then); then what the femurs and the shape model raise, last,
// so that the status line keeps them after a load by hand.
void tell_outcome(WorkingState& state, const PairLoadSettings& settings, PairLoadRecord& record)
{
    record.closing = closing_message(state, record);
    if (settings.error_shading) {
        establish_matches_and_display_alignment_error(state, fitted_controls(settings, record),
                                                      settings.iterations);
        if (record.registration == -1)
            log_status(record.closing);
    } else {
        log_status(record.closing);
    }
    record.femur_warning = femur_messages(*state.lr_surface, *state.hr_surface);
    if (!record.femur_warning.empty())
        log_status(record.femur_warning);
    if (!record.shape_model_refusal.empty())
        log_status(record.shape_model_refusal);
}

} // namespace

bool PairLoadRecord::operator==(const PairLoadRecord& other) const
{
    return surfaces_read == other.surfaces_read && unread_surface == other.unread_surface &&
           view_rotation.m == other.view_rotation.m &&
           search_range.units == other.search_range.units &&
           search_range.exponent == other.search_range.exponent &&
           search_range.maximum == other.search_range.maximum &&
           search_range_value == other.search_range_value && registration == other.registration &&
           registration_refusal == other.registration_refusal && shown_type == other.shown_type &&
           registration_type == other.registration_type && shape_model == other.shape_model &&
           shape_model_refusal == other.shape_model_refusal && closing == other.closing &&
           femur_warning == other.femur_warning;
}

SearchRangeScale fit_pair(WorkingState& state)
{
    fit_lattice_and_lad_radius(state);
    return build_vertex_grid(state);
}

PairLoadRecord load_surface_pair(WorkingState& state, const PairFiles& files,
                                 const PairLoadSettings& settings, PairLoadWatcher* watcher)
{
    PairLoadRecord record;
    if (!read_and_analyse(state, files, settings.fixed_order, record, watcher))
        return record;
    record.search_range = fit_pair(state);
    record.search_range_value =
        std::min(settings.matching.search_range, record.search_range.maximum);
    record.view_rotation = loading_view(state);
    tell(watcher, PairLoadStage::pair_fitted, record);

    SavedRegistration saved;
    read_registration(state, settings, saved, record);
    tell(watcher, PairLoadStage::registration_read, record);
    place_annotations(state, settings.matching.rim_mode);
    tell(watcher, PairLoadStage::annotations_paired, record);
    if (settings.error_shading) {
        establish_matches_and_display_alignment_error(state, fitted_controls(settings, record),
                                                      settings.iterations);
    }
    read_shape_model(state, settings, saved, record);
    tell(watcher, PairLoadStage::shape_model_read, record);
    tell_outcome(state, settings, record);
    return record;
}
