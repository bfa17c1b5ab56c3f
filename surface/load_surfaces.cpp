/*
 * Loads a pair of surface files and prepares the working state around them. parse_surface_pair
 * reads both files, the second on its own thread when one can be started, then decides which
 * becomes the LR surface and names both. fit_lattice_and_lad_radius and reset_lr_vertex_state then
 * set sizes and per-vertex state from the chosen LR surface, so they need the pair assigned first.
 * The remaining functions build the loading view and status messages and search a directory for a
 * canonical partner file.
 */
#include "surface/load_surfaces.h"

#include "analysis/bone_side.h"
#include "analysis/surface_geometry.h"
#include "base/ends_with.h"
#include "base/status_log.h"
#include "base/thread_pool.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "surface/output_surface_names.h"
#include "surface/ply_surface_reader.h"
#include "surface/surface_reading.h"
#include "surface/wrl_surface_reader.h"
#include "utilities/batch_file.h"
#include "view/view_maths.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool contains_canonical(const std::string& name)
{
    return name.find("canonical") != std::string::npos;
}

void set_names(Surface& surface, const std::string& path, const std::string& name)
{
    // Four characters, such as .ply, are dropped: bone.ply at /d/bone.ply gives name bone and path
    // stem /d/bone.
    const std::string stem_name = drop_last_characters(name, 4);
    // The path loses exactly what the name loses, so a short name never cuts into the
    // directory part of the stem.
    const std::size_t dropped = name.size() - stem_name.size();
    surface.name = stem_name;
    surface.path_stem = path.substr(0, path.size() >= dropped ? path.size() - dropped : 0);
}

} // namespace

std::string drop_last_characters(const std::string& text, std::size_t count)
{
    std::size_t end = text.size();
    // Example: dropping one character from aé, bytes 61 C3 A9, steps back over A9 to C3 and leaves
    // a.
    for (std::size_t dropped = 0; dropped < count && end > 0; ++dropped) {
        --end;
        // Continuation bytes of a UTF-8 sequence belong to the character before them.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    return text.substr(0, end);
}

bool parse_surface_file(const std::string& path, const std::string& name, Surface& surface)
{
    // Any name not ending in wrl is read as PLY.
    return ends_with(name, "wrl") ? parse_wrl_file(path, surface) : parse_ply_file(path, surface);
}

bool parse_surface_pair(WorkingState& state, const std::string& path1, const std::string& path2,
                        const std::string& name1, const std::string& name2, bool fixed_order)
{
    Surface& first = state.surfaces[0];
    Surface& second = state.surfaces[1];
    state.unread_surface_name.clear();
    log_status("Parsing first surface");
    // The second file is read at the same time, on a thread of its own and into a record of
    // its own: reading is mostly first touches of fresh memory, which go at the pace of one
    // core. Its messages are held back and told after the first file's, and it becomes the
    // second surface only once the first was read: everything looks as if the files had been
    // read one after the other.
    Surface second_read;
    std::vector<std::string> second_messages;
    bool second_read_whole = false;
    std::exception_ptr second_failure;
    std::thread second_reader;
    const std::atomic<bool>* const loops_alone = loops_alone_rule();
    try {
        second_reader = std::thread([&] {
            const HeldStatus held(second_messages);
            const LoopsOnThisThread same_loops(loops_alone);
            try {
                second_read_whole = parse_surface_file(path2, name2, second_read);
            } catch (...) {
                // An exception cannot cross the thread boundary, so it is kept and rethrown on
                // this thread once the first file has been read whole.
                second_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the second file is read after the first, here.
    }
    const bool read_alongside = second_reader.joinable();
    bool first_read_whole = false;
    try {
        first_read_whole = parse_surface_file(path1, name1, first);
    } catch (...) {
        // The thread must be joined before leaving, because destroying a joinable std::thread
        // calls std::terminate and the thread writes into locals of this frame.
        if (read_alongside)
            second_reader.join();
        throw;
    }
    if (read_alongside)
        second_reader.join();
    // When the first file fails, the second's result and any exception it threw are dropped.
    if (!first_read_whole) {
        state.unread_surface_name = name1;
        return false;
    }
    log_status("Parsing second surface");
    if (!read_alongside) {
        second_read_whole = parse_surface_file(path2, name2, second);
    } else {
        if (second_failure)
            std::rethrow_exception(second_failure);
        tell_status(second_messages);
        if (second_read_whole)
            install_read_surface(second, std::move(second_read));
    }
    if (!second_read_whole) {
        state.unread_surface_name = name2;
        return false;
    }
    bool first_is_lr = true;
    if (!fixed_order) {
        const bool first_canonical = contains_canonical(name1);
        const bool second_canonical = contains_canonical(name2);
        // Unless the order is fixed, the name holding canonical becomes LR. When both names hold
        // it or neither does, the surface with fewer vertices becomes LR, the first on a tie.
        if (first_canonical != second_canonical)
            first_is_lr = first_canonical;
        else
            first_is_lr = first.vertex_count <= second.vertex_count;
    }
    state.lr_surface = first_is_lr ? &first : &second;
    state.hr_surface = first_is_lr ? &second : &first;
    // Names are set after the roles are chosen but by file, so each surface keeps its own file's
    // name.
    set_names(first, path1, name1);
    set_names(second, path2, name2);
    return true;
}

void fit_lattice_and_lad_radius(WorkingState& state)
{
    const Surface& lr = *state.lr_surface;
    const std::array<double, 3> extent = {lr.bbox_max.x - lr.bbox_min.x,
                                          lr.bbox_max.y - lr.bbox_min.y,
                                          lr.bbox_max.z - lr.bbox_min.z};
    const double largest = std::max({0.0, extent[0], extent[1], extent[2]});
    // Without a positive hint the radius is a tenth of the largest extent: 50 gives 5.
    state.lad_radius = lr.lad_radius_hint > 0.0 ? lr.lad_radius_hint : 0.1 * largest;
    state.lad_refresh_counter = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Each spacing is the extent enlarged by one part in ten thousand, so 20 gives 20.002; a
        // flat axis gets 0.0001, so the spacing is never zero.
        const double spacing = extent[axis] * 0.0001 + extent[axis];
        state.ffd_spacing[axis] = spacing == 0.0 ? 0.0001 : spacing;
    }
}

void reset_lr_vertex_state(WorkingState& state)
{
    Surface& lr = *state.lr_surface;
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(lr.vertex_count, 0));
    // Every LR vertex starts selected; a negative vertex count is treated as 0.
    lr.selected.assign(count, 1);
    // The first LAD step builds the lists: until then a pair holds none.
    state.lad_neighbours.clear();
    state.lad_parameters.resize(count);
    // The HR surface is matched against, never matched itself.
    Surface& hr = *state.hr_surface;
    // Swapping with empty vectors frees the memory, which clear would keep.
    std::vector<std::int64_t>().swap(hr.matches.partner);
    std::vector<double>().swap(hr.matches.distance2);
}

Matrix4 loading_view(const WorkingState& state)
{
    const Surface& lr = *state.lr_surface;
    const bool axis_up = lr.is_femur || lr.rim_vertex_count != 0;
    const Matrix4 rotation = loading_view_rotation(state.hr_surface->natural_axes, axis_up);
    // Only a batch run with zero iterations applies a review preset, and review 0 keeps the plain
    // rotation.
    if (!state.batch_running || current_batch_value(state, batch_iterations) != 0)
        return rotation;
    const std::int32_t review = current_batch_value(state, batch_review);
    return review == 0 ? rotation : product(review_view_preset(review, axis_up), rotation);
}

bool shows_deformed_shape(int registration_type)
{
    return !shows_positions_as_read(registration_type);
}

const char* surfaces_loaded_message(int registration_result)
{
    // 1 means the registration was read and -1 that it could not be parsed; any other value means
    // only the surfaces.
    switch (registration_result) {
    case 1:
        return "Surfaces and registration loaded successfully";
    case -1:
        return "Could not parse registration file, setting defaults";
    default:
        return "Surfaces loaded successfully";
    }
}

std::string registration_load_message(int registration_result, const std::string& file,
                                      bool file_exists, int shown_type)
{
    std::string message = surfaces_loaded_message(registration_result);
    if (registration_result == 1) {
        message += ": " + file;
        // The type label is added only for a valid type, since the type indexes
        // registration_type_labels.
        if (is_valid_registration_type(shown_type))
            message += std::string(" (") +
                       registration_type_labels[static_cast<std::size_t>(shown_type)] + ")";
    } else if (file_exists) {
        message += ": registration file " + file + " not read whole";
    } else {
        message += ": no registration file " + file;
    }
    return message;
}

std::string femur_messages(const Surface& lr, const Surface& hr)
{
    std::string text;
    for (const Surface* surface : {&lr, &hr}) {
        const std::string message = femur_message(*surface);
        if (!message.empty())
            text += (text.empty() ? "" : "; ") + message;
    }
    return text;
}

std::string find_canonical_partner(const std::string& directory,
                                   std::vector<std::string>* passed_over)
{
    // PLY files are preferred: WRL files are looked at only when no PLY partner is found.
    for (const char* extension : {".ply", ".wrl"}) {
        std::vector<std::string> matches;
        std::error_code error;
        // A directory error ends the scan without throwing, leaving the partner not found.
        for (std::filesystem::directory_iterator entry(directory, error), end;
             !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            std::error_code type_error;
            if (name.empty() || name[0] == '.' || !ends_with(name, extension) ||
                !entry->is_regular_file(type_error))
                continue;
            // canonical is looked for in the name before its four-character extension.
            if (!contains_canonical(name.substr(0, name.size() - 4)))
                continue;
            if (!is_output_surface_name(name))
                matches.push_back(entry->path().string());
            else if (passed_over != nullptr)
                passed_over->push_back(name);
        }
        if (!matches.empty())
            return *std::min_element(matches.begin(), matches.end());
    }
    return {};
}
