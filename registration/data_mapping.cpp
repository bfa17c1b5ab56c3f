/*
 * Copies the HR surface's per-vertex data and sigma onto the LR vertices through each LR vertex's
 * matched partner, and supplies the texts shown around that step. map_hr_data needs the LR matches
 * to be current, as it reads the partner within the squared range r2 that the caller passes in.
 */
#include "registration/data_mapping.h"

#include "base/c_locale.h"
#include "state/working_state.h"
#include "surface/data_smoothing.h"

std::string undersampling_question(std::int64_t hr_smoothing_steps, double e_hr, double e_lr)
{
    // The !(e_lr > width) test also returns no question when either value is NaN. For example,
    // with a width of 1.20 mm and an LR edge length of 1.50 mm the question is asked; with 1.20
    // and 1.20 it is not.
    const double width = fwhm_factor(hr_smoothing_steps) * e_hr;
    if (!(e_lr > width))
        return {};
    // Above 200 smoothing steps the text puts ">" before the width.
    return std::string(hr_smoothing_steps > 200 ? "Possible undersampling\nHR FWHM >"
                                                : "Possible undersampling\nHR FWHM ") +
           c_format("%.2f mm, LR edge length %.2f mm\nReally map?", width, e_lr);
}

void map_hr_data(WorkingState& state, double r2)
{
    Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    state.lr_data_name = lr.path_stem + "_mapped_with_" + state.hr_data_name;
    const auto count = static_cast<std::size_t>(lr.vertex_count);
    lr.data.resize(count);
    lr.sigma.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A partner counts only when its index is below both the HR data count and the HR sigma
        // count; any other vertex gets data 0 and sigma missing_value.
        const std::int64_t j = lr.matches.partner_within_range(i, r2);
        if (j >= 0 && static_cast<std::size_t>(j) < hr.data_count() &&
            static_cast<std::size_t>(j) < hr.sigma_count()) {
            lr.data[i] = hr.data_at(static_cast<std::size_t>(j));
            lr.sigma[i] = hr.sigma_at(static_cast<std::size_t>(j));
        } else {
            lr.data[i] = 0.0;
            lr.sigma[i] = missing_value;
        }
    }
    // The mapped values are unsmoothed on the LR, and the HR's smoothing steps are kept beside
    // them.
    lr.smoothing_steps = 0;
    lr.hr_smoothing_steps = hr.smoothing_steps;
    state.list_dirty[dirty_absolute_data_error] = true;
    state.list_dirty[dirty_signed_data_error] = true;
    state.lr_data_loaded = true;
    state.mapped_lr_data_unsaved = true;
    state.list_dirty[dirty_lr_data] = true;
}

std::string nothing_to_map_message(const Surface& lr, const Surface& hr)
{
    const auto annotated = [](const Surface& surface) {
        return !surface.landmarks.empty() || !surface.landcurves.empty();
    };
    // The message depends on whether either surface has landmarks or landcurves.
    if (!annotated(lr) && !annotated(hr))
        return "Need HR data or landmarks to map";
    return "Map needs HR data, semilandmarks or paired landcurves; landmarks are carried to the "
           "LR surface by Save LR-HR map";
}
