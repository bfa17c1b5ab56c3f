// Clearing all working state, and the page changes between "Registration" and "Utilities".
#include "app/app.h"
#include "app/frame.h"
#include "registration/deformed_positions.h"
#include "registration/matching.h"
#include "registration/registration_type.h"
#include "utilities/shape_model.h"
#include "view/gl_canvas.h"
#include "view/shading_mode.h"

#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>

namespace {

// The "Mouse" and "Surface shading" selections of the "Registration" page while "Utilities"
// shows.
int remembered_mouse_mode = 0;
int remembered_shading_mode = 0;

// "Similarity + SSM" is the twelfth item while a shape model is loaded.
constexpr unsigned int ssm_item = similarity_ssm;

} // namespace

void MyFrame::clear_surfaces()
{
    SetStatusText("No surfaces loaded", 1);
    // The shape-model controls work only while a model is loaded; the frame's constructor
    // relies on this to start with them disabled.
    ssm_component_slider->SetValue(0);
    ssm_mode_slider->SetValue(1);
    ssm_component_slider->Disable();
    ssm_mode_slider->Disable();
    animate_toggle->Disable();
    if (registration_choice->GetCount() > ssm_item) {
        const int selection = registration_choice->GetSelection();
        registration_choice->Delete(ssm_item);
        registration_choice->SetSelection(selection == static_cast<int>(ssm_item) ? 0 : selection);
    }
    for (Surface& surface : surfaces)
        main_canvas->delete_display_lists(surface);
    clear_working_data();
    if (run_active() && !batch_running)
        press_start(false);
    iteration_counter = -1;
    main_canvas->Refresh(true);
}

void MyFrame::OnPageChanged(wxBookCtrlEvent& event)
{
    if (registration_choice == nullptr)
        return; // the pages are being added while the frame is built
    if (event.GetSelection() != 0) {
        remembered_mouse_mode = mouse_radiobox->GetSelection();
        remembered_shading_mode = shading_radiobox->GetSelection();
        mouse_radiobox->SetSelection(mouse_viewpoint);
        shading_radiobox->SetSelection(shading_plain);
        current_transform = identity_matrix();
        if (ssm_component_slider->IsEnabled()) {
            ssm_component_slider->SetValue(0);
            show_shape_model_mean(*this);
        }
        if (lr_surface->vertex_count != 0)
            lr_surface->shown = ShownShape::deformed;
        if (run_active())
            press_start(false);
        SetStatusText("", 0);
    } else {
        const int type = registration_choice->GetSelection();
        if ((type == rigid || type == similarity || type == affine || type == aspect) &&
            lr_surface->vertex_count != 0)
            lr_surface->shown = ShownShape::as_read;
        shading_radiobox->SetSelection(remembered_shading_mode);
        mouse_radiobox->SetSelection(remembered_mouse_mode);
        restore_current_transform();
        update_deformed_positions();
        if (remembered_shading_mode == shading_registration_error)
            establish_matches_and_display_alignment_error();
        else
            SetStatusText("", 0);
    }
    list_dirty[dirty_lr_plain] = true;
    Refresh(true);
}
