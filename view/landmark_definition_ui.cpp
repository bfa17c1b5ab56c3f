/*
 * Asks for an annotation name in a modal text dialog, repeating until the name is allowed or the
 * dialog is cancelled.
 */
#include "view/landmark_definition_ui.h"

#include "base/status_log.h"
#include "surface/annotation.h"

#include <wx/textdlg.h>

bool ask_annotation_name(wxWindow* parent, const wxString& prompt, const wxString& caption,
                         const wxString& proposal, bool curve, std::string& name)
{
    wxString message = prompt;
    wxString value = proposal;
    // Each refusal is logged and shown above the prompt, and the refused text stays as the
    // proposal. `name` already holds the refused entry when the loop repeats.
    for (;;) {
        wxTextEntryDialog dialog(parent, message, caption, value, wxOK | wxCANCEL | wxCENTRE);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        value = dialog.GetValue();
        name = value.utf8_string();
        if (annotation_name_allowed(name, curve))
            return true;
        const std::string refusal = refused_name_message(curve);
        log_status(refusal);
        message = wxString::FromUTF8(refusal) + "\n" + prompt;
    }
}
