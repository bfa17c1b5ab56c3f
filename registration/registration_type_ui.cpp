// The "Registration" choice and "Reset".
#include "app/frame.h"
#include "base/status_log.h"
#include "registration/registration_iteration.h"
#include "registration/registration_type.h"
#include "registration/registration_type_selection.h"
#include "view/shading_mode.h"

#include <wx/choice.h>
#include <wx/radiobox.h>

// The choice index is the RegistrationType value, since its labels are in code order.
int MyFrame::current_registration_type() const { return registration_choice->GetSelection(); }

bool MyFrame::shows_registration_error() const
{
    return shading_radiobox->GetSelection() == shading_registration_error;
}

void MyFrame::OnRegistrationType(wxCommandEvent& event)
{
    // The new selection is refused when nothing is loaded or the index is out of range; nothing is
    // then redrawn.
    if (!select_registration_type(*this, event.GetInt()))
        return;
    // With error shading, the matches and error are worked out again for the new shape; otherwise
    // the old status text is cleared.
    if (shows_registration_error())
        establish_matches_and_display_alignment_error();
    else
        SetStatusText("", 0);
    Refresh();
}

void MyFrame::OnReset(wxCommandEvent&)
{
    // Nothing loaded: there is no pose to reset, and no registration that could go unsaved.
    if (lr_surface->vertex_count == 0) {
        log_status(no_surfaces_to_register_message);
        return;
    }
    reset_registration(*this, current_registration_type());
    establish_matches_and_display_alignment_error();
    Refresh();
}
