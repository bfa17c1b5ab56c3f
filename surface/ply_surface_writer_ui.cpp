/*
 * Menu handlers that gather the save inputs from the controls and call the savers. Each clears its
 * unsaved-annotations flag only after a successful save, so a failed save still counts as unsaved.
 */
#include "app/frame.h"
#include "surface/ply_surface_writer.h"

#include <wx/notebook.h>
#include <wx/slider.h>

// A saved surface holds the landmarks and landcurves defined on it by hand.
void MyFrame::OnHRSave(wxCommandEvent&)
{
    if (save_hr_surface(*hr_surface))
        hr_hand_annotations_unsaved = false;
}

void MyFrame::OnLRSave(wxCommandEvent&)
{
    LrSaveChoice choice;
    choice.registration_type = current_registration_type();
    // Notebook page 0 is taken as the Registration page.
    choice.registration_page = control_notebook->GetSelection() == 0;
    // An enabled component slider is taken to mean a shape model is loaded.
    choice.shape_model_loaded = ssm_component_slider->IsEnabled();
    choice.ssm_mode = ssm_mode_slider->GetValue();
    choice.ssm_component = ssm_component_slider->GetValue();
    if (save_lr_surface(*this, choice))
        lr_hand_annotations_unsaved = false;
}
