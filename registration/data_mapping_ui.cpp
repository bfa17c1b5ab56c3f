// The "Map" button: HR data onto the registered LR surface, or, without HR data, the landmark
// transfer.
#include "app/app.h"
#include "app/frame.h"
#include "base/status_log.h"
#include "registration/data_mapping.h"
#include "surface/mean_edge_lengths.h"
#include "view/gl_canvas.h"

#include <wx/msgdlg.h>
#include <wx/slider.h>

// Slider value divided by range_units, then squared: a slider at 25 with range_units 10 gives a
// range of 2.5 and r2 6.25.
double MyFrame::search_range2() const
{
    const double range = static_cast<double>(search_range_slider->GetValue()) / range_units;
    return range * range;
}

void MyFrame::OnMap(wxCommandEvent&)
{
    const double r2 = search_range2();
    main_canvas->make_current();
    // Without HR data the button transfers landmarks instead; with neither semilandmarks nor
    // paired landcurve points there is nothing to do, and the status line says why.
    if (hr_surface->data_list == 0) {
        if (lr_surface->semilandmarks.empty() && lr_surface->curve_point_pair_count == 0) {
            log_status(nothing_to_map_message(*lr_surface, *hr_surface));
            return;
        }
        log_status("Mapping landmarks");
        // Both results are kept in separate flags so that both transfers always run; the landmarks
        // are reprojected only when either changed something.
        const bool curves = resample_paired_landcurves(false);
        const bool semilandmarks = transfer_semilandmarks(false);
        if (curves || semilandmarks)
            reproject_landmarks(*hr_surface);
        log_status("Landmarks mapped");
        Refresh();
        return;
    }
    double e_hr = 0.0;
    double e_lr = 0.0;
    // A batch run asks nothing, and the question is skipped when the mean edge lengths cannot be
    // computed.
    if (!batch_running &&
        compute_mean_edge_lengths(*hr_surface, *lr_surface, current_transform, e_hr, e_lr)) {
        const std::string question =
            undersampling_question(hr_surface->smoothing_steps, e_hr, e_lr);
        if (!question.empty()) {
            wxMessageDialog dialog(this, wxString::FromUTF8(question), "Undersampling",
                                   wxOK | wxCANCEL | wxICON_ERROR);
            if (dialog.ShowModal() == wxID_CANCEL)
                return;
        }
    }
    log_status("Data mapped");
    // map_hr_data needs matches made for at least r2, so a range larger than the last matching's
    // forces a new one, while a smaller range reuses the matches.
    if (r2 > lr_surface->matches.range2)
        establish_matches();
    map_hr_data(*this, r2);
    display_FWHM_estimates();
    Refresh();
}
