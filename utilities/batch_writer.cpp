/*
 * Writes batch files into the LR surface's directory. scan_working_directory collects the surface
 * and data files there and groups the surfaces by the suffix their data files add to their names.
 * write_batch_files then writes register files, from presets or from the control values, and one
 * map file per suffix. Both kinds share the layout of batch_file_text, and every name goes through
 * batch_name_field, so a name the reader could not take back is left out or refused. The writers
 * read what the scan stored in WorkingState, so the scan must run first.
 */
#include "utilities/batch_writer.h"

#include "analysis/bone_side.h"
#include "base/c_locale.h"
#include "base/status_log.h"
#include "base/whole_file.h"
#include "state/working_state.h"
#include "surface/output_surface_names.h"
#include "utilities/batch_name_field.h"
#include "utilities/natural_order.h"
#include "utilities/pad_to_width.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <vector>

// reflect, smth LR, smth HR, range, fussy, n iter, reg type, save reg, save LR data, save map,
// review, rims, save HR.
const BatchPreset aspect_preset = {0, 0, 0, 999, 0, 200, 7, 1, -1, 0, 0, 1, 0};
// Against aspect_preset, lad_preset changes only the iteration count and registration type.
// review_preset runs no iterations, saves no registration and sets review. map_preset also runs
// none, but sets HR smoothing and save LR data. Each job line's reflect column comes from the job,
// never from the preset.
const BatchPreset lad_preset = {0, 0, 0, 999, 0, 20, -3, 1, -1, 0, 0, 1, 0};
const BatchPreset review_preset = {0, 0, 0, 999, 0, 0, 3, 0, -1, 0, 1, 1, 0};
const BatchPreset map_preset = {0, 0, 2, 999, 0, 0, 3, 0, 3, 0, 0, 1, 0};

namespace {

// The reader takes the comma as the separator; the blanks around it only keep the padded columns
// apart.
constexpr const char* field_separator = " , ";

std::string utf8(const wxString& text) { return std::string(text.ToUTF8().data()); }

bool writable(const std::string& name) { return batch_name_field(name).reason.empty(); }

// The field of a name that can be written (the callers left out the others).
std::string field(const std::string& name) { return batch_name_field(name).text; }

// True only for one left and one right name; any other side on either name gives false, so the job
// is not reflected.
bool reflect_between(const std::string& lr_name, const std::string& hr_name)
{
    const BoneSide lr = side_from_name(wxString::FromUTF8(lr_name));
    const BoneSide hr = side_from_name(wxString::FromUTF8(hr_name));
    return (lr == bone_left && hr == bone_right) || (lr == bone_right && hr == bone_left);
}

// The LR surface's directory, absolute, without a trailing separator.
std::string lr_directory(const Surface& lr)
{
    // A relative stem is made absolute against the current working directory, so the directory
    // line names a full path.
    wxFileName stem(wxString::FromUTF8(lr.path_stem));
    stem.MakeAbsolute();
    return utf8(stem.GetPath(wxPATH_GET_VOLUME));
}

// One job line's own fields; every other column comes from the LR field and the preset.
struct JobLine {
    std::string hr_field;
    std::string hr_data_field; // "n/a" in register files
    bool reflect = false;
};

// The layout shared by register and map files: directory line, four header lines, job lines.
std::string batch_file_text(const std::string& directory, const std::string& lr_field,
                            const std::vector<JobLine>& jobs, const BatchPreset& preset)
{
    // Widths start from batch_columns. The LR column is then at least 12, HR at least 10 and HR
    // data at least 7 characters, each widened to its longest field, so that job lines align under
    // the header.
    std::array<std::size_t, batch_column_count> widths{};
    for (int c = 0; c < batch_column_count; ++c)
        widths[static_cast<std::size_t>(c)] = batch_columns[static_cast<std::size_t>(c)].width;
    widths[0] = std::max<std::size_t>(12, character_count(lr_field));
    widths[1] = 10;
    std::size_t data_width = 7;
    for (const JobLine& job : jobs) {
        widths[1] = std::max(widths[1], character_count(job.hr_field));
        data_width = std::max(data_width, character_count(job.hr_data_field));
    }
    widths[batch_hr_data] = data_width;

    // The directory is written with a trailing slash and quoted if needed, followed by an empty
    // line and then four header lines, each starting with "# ".
    std::string text = field(directory + "/") + "\n\n";
    for (std::size_t line = 0; line < 4; ++line) {
        text += "# ";
        for (std::size_t c = 0; c < batch_column_count; ++c) {
            if (c > 0)
                text += field_separator;
            // The first header cell is padded two characters less because "# " stands before it.
            // With a 12-wide LR column the cell gets 10, and the line still reaches 12.
            text += pad_to_width(batch_columns[c].header[line], c == 0 ? widths[0] - 2 : widths[c]);
        }
        text += "\n";
    }
    text += "\n";
    for (const JobLine& job : jobs) {
        std::array<std::string, batch_column_count> fields;
        fields[batch_lr_surface] = lr_field;
        fields[batch_hr_surface] = job.hr_field;
        // No job names an LR data file, and the reflect flag is set per job. The loop fills every
        // column from batch_smooth_lr on from the preset.
        fields[batch_lr_data] = batch_no_file;
        fields[batch_hr_data] = job.hr_data_field;
        fields[batch_name_count + batch_reflect] = job.reflect ? "1" : "0";
        for (int v = batch_smooth_lr; v < batch_value_count; ++v)
            fields[static_cast<std::size_t>(batch_name_count + v)] =
                c_format("%i", preset[static_cast<std::size_t>(v)]);
        for (std::size_t c = 0; c < batch_column_count; ++c) {
            if (c > 0)
                text += field_separator;
            text += pad_to_width(fields[c], widths[c]);
        }
        text += "\n";
    }
    return text;
}

std::string lr_file_name(const Surface& lr) { return lr.name + lr.file_type; }

std::string lr_field(const Surface& lr) { return field(lr_file_name(lr)); }

// Why no batch file can be written for this LR surface; empty when they can.
std::string unwritable_lr(const Surface& lr)
{
    // The slash is appended because the directory line is written with it, and the check must see
    // the same text.
    const std::string directory = lr_directory(lr) + "/";
    const std::string directory_reason = batch_name_field(directory).reason;
    if (!directory_reason.empty())
        return "the directory " + shown_file_name(directory) +
               " cannot be named in a batch file: " + directory_reason;
    const std::string lr_reason = batch_name_field(lr_file_name(lr)).reason;
    if (!lr_reason.empty())
        return "the LR surface " + shown_file_name(lr_file_name(lr)) +
               " cannot be named in a batch file: " + lr_reason;
    return "";
}

// One job per surface path that a batch file can name, reflected when its side differs from
// the LR surface's (lr_name).
std::vector<JobLine> register_jobs(const std::vector<std::string>& surfaces,
                                   const std::string& lr_name)
{
    // A name that cannot be written is dropped here as well. The scan already keeps such surfaces
    // out of batch_writer_surfaces. Reflection compares the name without its extension against
    // lr.name.
    std::vector<JobLine> jobs;
    for (const std::string& path : surfaces) {
        const wxFileName file(wxString::FromUTF8(path));
        const std::string name = utf8(file.GetFullName());
        if (writable(name))
            jobs.push_back({field(name), batch_no_file,
                            reflect_between(lr_name, utf8(file.GetName()))});
    }
    return jobs;
}

} // namespace

bool scan_working_directory(const std::string& directory, WorkingState& state,
                            std::vector<std::string>* passed_over,
                            std::vector<std::string>* unwritable)
{
    wxDir dir;
    {
        // Nothing is cleared when the open fails, so an earlier scan stays in the state.
        wxLogNull quiet; // the caller reports the failure, without a dialog
        if (!dir.Open(wxString::FromUTF8(directory)))
            return false;
    }
    state.batch_writer_surfaces.clear();
    state.batch_writer_data_files.clear();
    state.batch_writer_keys.clear();

    std::vector<wxFileName> surfaces;
    std::vector<wxFileName> data_files;
    wxString entry;
    // Only files are listed, hidden ones included; directories are not.
    for (bool more = dir.GetFirst(&entry, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&entry)) {
        const wxFileName file(dir.GetNameWithSep() + entry);
        const wxString extension = file.GetExt();
        const wxString name = file.GetName();
        // The extension tests are case-sensitive, so "PLY" is not taken. A .bin file whose name
        // holds _mapped_with_ or _painted_with_, or ends in _err, is not a data file.
        const bool surface_file = extension == "wrl" || extension == "ply";
        const bool data_file = extension == "bin" && !name.Contains("_mapped_with_") &&
                               !name.Contains("_painted_with_") && !name.EndsWith("_err");
        const BatchNameField written = batch_name_field(utf8(file.GetFullName()));
        // The name check comes before the output-name check, so an unwritable output surface is
        // reported as unwritable rather than passed over.
        if ((surface_file || data_file) && !written.reason.empty()) {
            // A job naming it would make the whole batch file unreadable.
            if (unwritable != nullptr)
                unwritable->push_back(shown_file_name(utf8(file.GetFullName())) + " (" +
                                      written.reason + ")");
        } else if (surface_file && is_output_surface_name(utf8(file.GetFullName()))) {
            // A job on a moved copy or on annotation lines could only fail or mislead.
            if (passed_over != nullptr)
                passed_over->push_back(utf8(file.GetFullName()));
        } else if (surface_file) {
            surfaces.push_back(file);
        } else if (data_file) {
            data_files.push_back(file);
        }
    }
    // Surfaces are sorted in natural order; data files keep the order in which the directory lists
    // them.
    std::sort(surfaces.begin(), surfaces.end(), natural_less_file_name);
    if (passed_over != nullptr)
        std::sort(passed_over->begin(), passed_over->end());
    if (unwritable != nullptr)
        std::sort(unwritable->begin(), unwritable->end());

    // Example: surface bone7.ply and data file bone7_thick.bin give start "bone7_", rest "thick"
    // and key "_thick", under which the surface's path is stored. A surface goes under one key for
    // each data file its name prefixes.
    for (const wxFileName& surface : surfaces) {
        state.batch_writer_surfaces.push_back(utf8(surface.GetFullPath()));
        const wxString start = surface.GetName() + "_";
        for (const wxFileName& data : data_files) {
            wxString rest;
            if (data.GetName().StartsWith(start, &rest))
                state.batch_writer_keys["_" + utf8(rest)].push_back(utf8(surface.GetFullPath()));
        }
    }
    // Every data file is recorded, including one that matches no surface.
    for (const wxFileName& data : data_files)
        state.batch_writer_data_files.push_back(utf8(data.GetFullPath()));
    return true;
}

bool write_register_batch_file(const WorkingState& state, const std::string& file_name,
                               const BatchPreset& preset)
{
    // Needs a non-null lr_surface, which write_batch_files checks first. An unwritable directory
    // or LR name returns false before any file is written.
    const Surface& lr = *state.lr_surface;
    const std::string directory = lr_directory(lr);
    return unwritable_lr(lr).empty() &&
           write_whole_file(directory + "/" + file_name,
                            batch_file_text(directory, lr_field(lr),
                                            register_jobs(state.batch_writer_surfaces, lr.name),
                                            preset));
}

bool write_map_batch_files(const WorkingState& state, const BatchPreset& preset,
                           std::vector<std::string>* failed)
{
    const Surface& lr = *state.lr_surface;
    const std::string directory = lr_directory(lr);
    bool all_written = true;
    // Each key gives one file: key "_thick" writes auto_map_thick.run, whose jobs pair each
    // surface with name + key + ".bin". A key whose jobs were all left out counts as a failed
    // file.
    for (const auto& [key, surfaces] : state.batch_writer_keys) {
        std::vector<JobLine> jobs;
        for (const std::string& path : surfaces) {
            const wxFileName file(wxString::FromUTF8(path));
            const std::string name = utf8(file.GetName());
            const std::string data_name = name + key + ".bin";
            if (writable(utf8(file.GetFullName())) && writable(data_name))
                jobs.push_back({field(utf8(file.GetFullName())), field(data_name),
                                reflect_between(lr.name, name)});
        }
        const std::string file_name = "auto_map" + key + ".run";
        if (jobs.empty() || !unwritable_lr(lr).empty() ||
            !write_whole_file(directory + "/" + file_name,
                              batch_file_text(directory, lr_field(lr), jobs, preset))) {
            all_written = false;
            if (failed != nullptr)
                failed->push_back(file_name);
        }
    }
    return all_written;
}

bool write_batch_files(WorkingState& state, bool use_defaults, const BatchWriterControls& controls)
{
    // An LR surface without vertices is treated as no LR surface at all.
    if (state.lr_surface == nullptr || state.lr_surface->vertex_count == 0) {
        log_status("Need LR surface");
        return false;
    }
    log_status("Scanning working directory for surface and data files");
    std::vector<std::string> outputs;
    std::vector<std::string> unwritable;
    // The directory scanned is the LR surface's own, the one the batch files are written to.
    if (!scan_working_directory(lr_directory(*state.lr_surface), state, &outputs, &unwritable)) {
        log_status("Could not open working directory");
        return false;
    }
    const std::string lr_refusal = unwritable_lr(*state.lr_surface);
    if (!lr_refusal.empty()) {
        log_status("Could not write batch files: " + lr_refusal);
        return false;
    }
    // When only output surfaces were found, the message names them, so the empty result can be
    // explained.
    if (state.batch_writer_surfaces.empty()) {
        const char* message = "No surfaces found in working directory";
        log_status(outputs.empty() ? std::string(message)
                                   : std::string(message) + ": " + only_outputs_note(outputs));
        return false;
    }

    std::vector<std::string> failed;
    const auto write_register = [&](const char* name, const BatchPreset& preset) {
        if (!write_register_batch_file(state, name, preset))
            failed.emplace_back(name);
    };
    // Without the defaults, the map files take range, fussy, registration type and rims from the
    // controls but keep map_preset's zero iterations.
    BatchPreset map = map_preset;
    if (use_defaults) {
        write_register("auto_register_aspect.run", aspect_preset);
        write_register("auto_register_LAD.run", lad_preset);
        write_register("auto_register_review.run", review_preset);
    } else {
        // The custom file starts from aspect_preset. Its review copy runs no iterations, saves no
        // registration and sets review, and it is written as auto_register_review.run in both
        // branches.
        BatchPreset custom = aspect_preset;
        custom[batch_range] = controls.range;
        custom[batch_fussy] = controls.fussy;
        custom[batch_iterations] = controls.iterations;
        custom[batch_registration_type] = controls.registration_type;
        custom[batch_rims] = controls.rims;
        write_register("auto_register_custom.run", custom);
        BatchPreset review = custom;
        review[batch_iterations] = 0;
        review[batch_save_registration] = 0;
        review[batch_review] = 1;
        write_register("auto_register_review.run", review);
        map[batch_range] = controls.range;
        map[batch_fussy] = controls.fussy;
        map[batch_registration_type] = controls.registration_type;
        map[batch_rims] = controls.rims;
    }
    // Map failures join the same list, which is why the return value goes unused.
    write_map_batch_files(state, map, &failed);

    // Any failed file makes the whole call false, even when other files were written.
    if (!failed.empty()) {
        std::string names;
        for (const std::string& name : failed)
            names += (names.empty() ? "" : ", ") + name;
        log_status("Could not write batch files: " + names);
        return false;
    }
    // Files left out for their names still count as success; they are only named in the message.
    if (!unwritable.empty()) {
        std::string names;
        for (const std::string& name : unwritable)
            names += (names.empty() ? "" : "; ") + name;
        log_status("Wrote batch files, leaving out what a batch file cannot name: " + names);
        return true;
    }
    log_status("Wrote batch files");
    return true;
}
