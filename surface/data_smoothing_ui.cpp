// The "Smooth" button and the smoothing width in the status line.
#include "app/app.h"
#include "app/frame.h"
#include "base/status_log.h"
#include "surface/data_smoothing.h"
#include "surface/mean_edge_lengths.h"
#include "view/display_list_kind.h"
#include "view/gl_canvas.h"
#include "view/shading_mode.h"

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>

const char smooth_needs_data_shading_message[] =
    "Smooth works on the \"Surface data\" shading: select it first";
const char nothing_to_smooth_message[] = "No surface data shown to smooth";

void MyFrame::OnSmooth(wxCommandEvent&)
{
    // Smoothing acts only while the first notebook page shows.
    if (control_notebook->GetSelection() != 0)
        return;
    if (shading_radiobox->GetSelection() != shading_surface_data) {
        log_status(smooth_needs_data_shading_message);
        return;
    }
    bool smoothed = false;
    if (hr_checkbox->IsChecked()) {
        // The canvas's GL context must be current before the HR data display list is rebuilt. A
        // surface without a data list has no shown data and is left alone.
        main_canvas->make_current();
        if (hr_surface->data_list != 0) {
            smooth_data(1, *hr_surface);
            build_display_list(list_hr_data);
            list_dirty[dirty_absolute_data_error] = true;
            list_dirty[dirty_signed_data_error] = true;
            smoothed = true;
        }
        Refresh();
    }
    if (lr_checkbox->IsChecked()) {
        // smooth_lr_data does nothing without LR data, so lr_data_loaded tells whether this branch
        // smoothed anything.
        smoothed = smoothed || lr_data_loaded;
        smooth_lr_data(*this, 1);
        Refresh();
    }
    // The smoothing width of earlier passes would read as the outcome of this press.
    if (!smoothed) {
        log_status(nothing_to_smooth_message);
        return;
    }
    display_FWHM_estimates();
}

void MyFrame::display_FWHM_estimates()
{
    double e_hr = 0.0;
    double e_lr = 0.0;
    // Without mean edge lengths no width is shown.
    if (!compute_mean_edge_lengths(*hr_surface, *lr_surface, current_transform, e_hr, e_lr))
        return;
    const std::string text = fwhm_estimate_text(*hr_surface, *lr_surface, e_hr, e_lr);
    // An empty text means neither surface has been smoothed.
    if (!text.empty())
        log_status(text);
}
