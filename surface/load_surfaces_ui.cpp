// "Load surfaces": the file dialog, and the window's display work around the load of a pair.
#include "app/app.h"
#include "app/control_ids.h"
#include "app/frame.h"
#include "surface/load_surfaces.h"
#include "surface/output_surface_names.h"
#include "surface/pair_load.h"
#include "base/status_log.h"
#include "view/gl_canvas.h"
#include "view/shading_mode.h"
#include "view/view_maths.h"

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/slider.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Paths as the file system spells them; names as UTF-8 text.
std::string file_system_path(const wxString& path) { return std::string(path.fn_str()); }

} // namespace

void MyFrame::show_registration_page()
{
    const int page = control_notebook->GetSelection();
    if (page == 0)
        return;
    control_notebook->ChangeSelection(0);
    wxBookCtrlEvent event(wxEVT_NOTEBOOK_PAGE_CHANGED, id_notebook, 0, page);
    event.SetEventObject(control_notebook);
    OnPageChanged(event);
}

void MyFrame::OnSurfaceOpen(wxCommandEvent&)
{
    // A run goes on through the dialogs' event loops: a batch would register the new pair
    // unasked, and the next iteration's line would hide what the load says. It ends first.
    if (run_active() || batch_running)
        press_start(false);
    if (!may_discard_work(load_question))
        return;
    show_registration_page();
    wxFileDialog dialog(this, "Open surface files", wxGetCwd(), "", "PLY and WRL files|*.ply;*.wrl",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxArrayString paths, names;
    dialog.GetPaths(paths);
    dialog.GetFilenames(names);
    std::vector<std::string> outputs;
    if (paths.size() == 1) {
        const wxString directory = wxFileName(paths[0]).GetPath();
        const std::string partner =
            find_canonical_partner(directory.empty() ? "." : file_system_path(directory), &outputs);
        if (!partner.empty()) {
            const wxString found(partner.c_str(), *wxConvFileName);
            paths.Add(found);
            names.Add(wxFileName(found).GetFullName());
        }
    }
    if (paths.size() != 2 || names.size() != 2) {
        const char* message = "Must select two surface files to load";
        if (paths.size() == 1 && !outputs.empty()) {
            std::sort(outputs.begin(), outputs.end());
            log_status(std::string(message) + ": the canonical files there are " +
                       only_outputs_note(outputs));
        } else {
            log_status(message);
        }
        return;
    }
    clear_surfaces();
    batch_running = false;
    delete wxLog::SetActiveTarget(new wxLogGui);
    if (batch_log.IsOpened())
        batch_log.Close();
    if (load_surface_files(paths[0], paths[1], names[0], names[1], false)) {
        SetStatusText(
            wxString::FromUTF8(lr_surface->name + " (LR) and " + hr_surface->name + " (HR)"), 1);
        main_canvas->Refresh();
    } else {
        clear_surfaces();
    }
}

namespace {

// The window's part of a load: the HR display lists, the zoom and view, the search-range slider,
// the registration choice and the shape model's controls, each once the pair holds what it shows.
class LoadDisplay : public PairLoadWatcher {
public:
    explicit LoadDisplay(MyFrame& window) : frame(window) {}

    void reached(PairLoadStage stage, const PairLoadRecord& record) override
    {
        switch (stage) {
        case PairLoadStage::surfaces_analysed:
            frame.build_display_list(list_hr_plain);
            frame.build_display_list(list_hr_curvature);
            break;
        case PairLoadStage::pair_fitted:
            main_canvas->zoom = fit_zoom(frame.lr_surface->max_radius, frame.hr_surface->max_radius,
                                         main_canvas->client_width, main_canvas->client_height);
            main_canvas->view_rotation = record.view_rotation;
            frame.show_search_range_scale(record.search_range);
            break;
        case PairLoadStage::registration_read:
            if (record.shown_type >= 0)
                frame.registration_choice->SetSelection(record.shown_type);
            break;
        case PairLoadStage::shape_model_read:
            if (record.shape_model)
                frame.show_shape_model_controls();
            if (record.registration_type != frame.current_registration_type())
                frame.registration_choice->SetSelection(record.registration_type);
            break;
        default:
            break;
        }
    }

private:
    MyFrame& frame;
};

} // namespace

bool MyFrame::load_surface_files(const wxString& path1, const wxString& path2,
                                 const wxString& name1, const wxString& name2, bool fixed_order)
{
    PairLoadSettings settings;
    settings.fixed_order = fixed_order;
    settings.registration_type = current_registration_type();
    settings.error_shading = shading_radiobox->GetSelection() == shading_registration_error;
    settings.matching = match_controls();
    settings.iterations = iterations_slider->GetValue();
    LoadDisplay display(*this);
    last_pair_load = load_surface_pair(*this,
                                       {file_system_path(path1), file_system_path(path2),
                                        name1.utf8_string(), name2.utf8_string()},
                                       settings, &display);
    return last_pair_load.surfaces_read;
}
