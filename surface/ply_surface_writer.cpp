/*
 * Saves surfaces as binary little-endian PLY files, with their annotations written as header
 * comments. save_hr_surface and save_lr_surface each fill a PlySurface with positions and
 * triangles. Each passes an AnnotationPlacer to annotation_comments, which uses it to decide where
 * every annotation point and its normal go. They then hand the result to write_ply_surface, which
 * builds the whole file in a memory stream through the PLY layer and writes it to disk only after
 * every step has succeeded. The LR save also drops unselected vertices, renumbers the triangles
 * and carries everything into HR file coordinates.
 */
#include "surface/ply_surface_writer.h"

#include "base/c_locale.h"
#include "base/status_log.h"
#include "base/whole_file.h"
#include "registration/family_transform.h"
#include "registration/registration_type.h"
#include "registration/tps_warp.h"
#include "state/working_state.h"
#include "surface/annotation.h"
#include "surface/barycentric.h"
#include "surface/output_surface_names.h"
#include "surface/ply_file.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

bool is_utf8(const std::string& text)
{
    // The conversion is only measured, with no output buffer, and the empty test short-circuits
    // it; wxCONV_FAILED marks bytes that are not UTF-8.
    return text.empty() ||
           wxConvUTF8.ToWChar(nullptr, 0, text.data(), text.size()) != wxCONV_FAILED;
}

// The PLY bytes of a surface, built in memory through the PLY layer. False after logging the
// message of the step that failed.
bool build_ply_bytes(const PlySurface& surface, const std::string& write_failure,
                     std::string& bytes)
{
    // Every comment is checked before the memory stream is opened, so a refused comment leaves
    // nothing to release.
    for (const std::string& comment : surface.comments) {
        if (!is_utf8(comment)) {
            log_status("Could not add comment to ply file");
            return false;
        }
    }
    char* data = nullptr;
    std::size_t size = 0;
    // With open_memstream, data and size describe the written bytes only after a flush or fclose,
    // and the caller must free data afterwards.
    std::FILE* memory = open_memstream(&data, &size);
    if (memory == nullptr) {
        log_status(write_failure);
        return false;
    }
    // The stream is closed (and its buffer released) on every path.
    const auto release = [&] {
        std::fclose(memory);
        std::free(data);
    };
    p_ply ply = ply_create_to_file(memory, PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    if (!ply) {
        release();
        log_status(write_failure);
        return false;
    }
    // Each refusal after the PLY handle exists goes through here, and the handle is dropped before
    // the stream it writes to is closed.
    const auto fail = [&](const char* message) {
        ply.reset();
        release();
        log_status(message);
        return false;
    };
    for (const std::string& comment : surface.comments)
        if (!ply_add_comment(ply.get(), comment.c_str()))
            return fail("Could not add comment to ply file");
    const auto vertex_count = static_cast<std::int64_t>(surface.positions.size());
    const auto triangle_count = static_cast<std::int64_t>(surface.triangles.size());
    if (!ply_add_element(ply.get(), "vertex", vertex_count))
        return fail("Could not add element to ply file");
    // The header declares three float properties, so positions are stored as 32-bit floats
    // whatever precision Point3 holds.
    for (const char* name : {"x", "y", "z"})
        if (!ply_add_scalar_property(ply.get(), name, PLY_FLOAT))
            return fail("Could not add property to ply file");
    if (!ply_add_element(ply.get(), "face", triangle_count))
        return fail("Could not add element to ply file");
    // Each face is a list with a one-byte length and unsigned 32-bit indices, and every list
    // written below has length 3.
    if (!ply_add_list_property(ply.get(), "vertex_indices", PLY_UCHAR, PLY_UINT))
        return fail("Could not add property to ply file");
    if (!ply_write_header(ply.get()))
        return fail("Could not write header to ply file");
    for (const Point3& p : surface.positions)
        if (!ply_write(ply.get(), p.x) || !ply_write(ply.get(), p.y) || !ply_write(ply.get(), p.z))
            return fail("Could not write vertex to ply file");
    for (const Triangle& t : surface.triangles) {
        if (!ply_write(ply.get(), 3))
            return fail("Could not write vertex index list length to ply file");
        // Indices pass to the layer as doubles, and it writes them as the declared unsigned type.
        for (std::int64_t corner : t.vertex)
            if (!ply_write(ply.get(), static_cast<double>(corner)))
                return fail("Could not write vertex index to ply file");
    }
    // ply_close takes the handle and writes what is left. data and size hold the finished buffer
    // only after fclose, so the copy waits for both to succeed, and the buffer is freed either
    // way.
    const bool flushed = ply_close(std::move(ply)) != 0;
    const bool closed = std::fclose(memory) == 0;
    if (flushed && closed)
        bytes.assign(data, size);
    std::free(data);
    if (!flushed || !closed) {
        log_status(write_failure);
        return false;
    }
    return true;
}

// n / |n|, or n itself when it has no length.
Point3 unit(const Point3& n)
{
    Point3 result;
    return normalized(result, n);
}

// The normal interpolated from normals at the point's triangle; zero when the triangle is not
// one of the surface's.
Point3 interpolated_normal(const std::vector<Point3>& normals, const Landmark& point)
{
    Point3 n;
    interpolate_at_triangle(normals, point, n);
    return n;
}

// The annotation comments of surface, refused (after the message of a refused comment) when one
// would not read back as the item it was built from: a name holding a keyword of another kind
// of line, a line break, or a point that is no finite number.
bool build_annotation_comments(const Surface& surface, const AnnotationPlacer& place,
                               std::vector<std::string>& comments)
{
    comments = annotation_comments(surface, place);
    // The whole set is checked at once, so one bad line refuses every annotation and nothing is
    // written.
    if (annotation_lines_read_back(comments, surface))
        return true;
    log_status("Could not add comment to ply file");
    return false;
}

Matrix4 without_translation(Matrix4 m)
{
    // Zeroes entries 12, 13 and 14 and keeps the other thirteen; save_lr_surface applies the
    // result to normals, which must not be translated.
    m[12] = m[13] = m[14] = 0.0;
    return m;
}

} // namespace

std::vector<std::string> annotation_comments(const Surface& surface, const AnnotationPlacer& place)
{
    std::vector<std::string> comments;
    // -1 marks a surface without a LAD hint, which is the value clear() restores.
    if (surface.lad_radius_hint != -1.0)
        comments.push_back(lad_hint_annotation(surface.lad_radius_hint));
    // position and normal are reused for every point, and both placers in this file overwrite them
    // on each call.
    Point3 position, normal;
    for (const Landmark& landmark : surface.landmarks) {
        place(landmark, position, normal);
        comments.push_back(landmark_annotation(landmark.name, position, normal));
    }
    for (const Landcurve& curve : surface.landcurves) {
        comments.push_back(landcurve_header_annotation(
            curve.name, curve.closed, static_cast<std::int64_t>(curve.control_points.size())));
        for (const Landmark& point : curve.control_points) {
            place(point, position, normal);
            comments.push_back(curve_point_annotation(position, normal));
        }
    }
    for (const Landmark& semilandmark : surface.semilandmarks) {
        place(semilandmark, position, normal);
        comments.push_back(semilandmark_annotation(position, normal));
    }
    return comments;
}

bool write_ply_surface(const std::string& path, const PlySurface& surface,
                       const std::string& write_failure)
{
    std::string bytes;
    if (!build_ply_bytes(surface, write_failure, bytes))
        return false;
    // The same write_failure text covers a stream that cannot be opened, a failed flush or close,
    // and a failed file write.
    if (!write_whole_file(path, bytes)) {
        log_status(write_failure);
        return false;
    }
    return true;
}

std::string hr_surface_save_path(const Surface& hr)
{
    return without_resaved_ending(hr.path_stem) + resaved_surface_ending;
}

bool save_hr_surface(const Surface& hr)
{
    // A vertex count of 0 means no HR surface is loaded; the message is shared with the LR save.
    if (hr.vertex_count == 0) {
        log_status("Need LR and HR surfaces");
        return false;
    }
    log_status("Writing HR surface file");
    PlySurface file;
    const auto place = [&](const Landmark& point, Point3& position, Point3& normal) {
        // HR annotations keep their stored coordinates. Only the normal follows shown_normals, so
        // it comes from the deformed normals when the surface shows its deformed shape.
        position = point.position;
        normal = unit(interpolated_normal(hr.shown_normals(), point));
    };
    if (!build_annotation_comments(hr, place, file.comments))
        return false;
    // The geometry is copied unchanged, so the triangle indices need no renumbering, unlike in the
    // LR save.
    file.positions = hr.positions;
    file.triangles = hr.triangles;
    if (!write_ply_surface(hr_surface_save_path(hr), file, "Could not write HR surface file"))
        return false;
    log_status("HR surface file saved");
    return true;
}

std::string lr_surface_save_path(const Surface& lr, const Surface& hr, const LrSaveChoice& choice)
{
    if (!choice.registration_page) {
        if (!choice.shape_model_loaded)
            return std::string();
        // Example: stem "/d/lr", mode 1 and component 0 give "/d/lr-ssm_1_0.ply".
        return lr.path_stem + c_format("-ssm_%d_%d.ply", choice.ssm_mode, choice.ssm_component);
    }
    // The code is range-checked before it indexes registration_type_suffixes. With stem "/d/lr"
    // and HR name "hr", the result is "/d/lr-hr" plus the suffix plus ".ply".
    if (choice.registration_type < 0 || choice.registration_type >= registration_type_count)
        return std::string();
    return lr.path_stem + "-" + hr.name +
           registration_type_suffixes[static_cast<std::size_t>(choice.registration_type)] + ".ply";
}

bool save_lr_surface(const WorkingState& state, const LrSaveChoice& choice)
{
    const Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    // The warp moves the annotation points only where the drawing shows them warped.
    const bool tps_mode = choice.registration_page && choice.registration_type == similarity_tps &&
                          !state.tps_warp.control_points.empty();
    if (lr.vertex_count == 0) {
        log_status("Need LR and HR surfaces");
        return false;
    }
    const std::string path = lr_surface_save_path(lr, hr, choice);
    if (path.empty()) {
        log_status("No current LR surface");
        return false;
    }
    const Matrix4 pose = lr_to_hr_file_transform(lr, hr, state.current_transform);
    const Matrix4 linear = without_translation(pose);
    // A negative determinant of the current transform's linear part means it reflects, which would
    // flip the triangle winding.
    const bool mirrored = linear_determinant(state.current_transform) < 0.0;

    PlySurface file;
    const std::vector<Point3>& deformed = lr.deformed_shape_positions();
    // Vertices past the end of either the deformed positions or the selection are never written.
    const std::size_t n = std::min(deformed.size(), lr.selected.size());
    // new_index maps an LR vertex to its place in the file, or -1 when it is left out. Example:
    // selected 1, 0, 1 gives new_index 0, -1, 1, so triangle (2, 0, 1) is dropped, while a
    // triangle whose corners are all 0 or 2 is renumbered with 0 and 1.
    std::vector<std::int64_t> new_index(deformed.size(), -1);
    for (std::size_t i = 0; i < n; ++i) {
        if (lr.selected[i] == 0)
            continue;
        new_index[i] = static_cast<std::int64_t>(file.positions.size());
        file.positions.push_back(transformed(pose, deformed[i]));
    }
    for (const Triangle& t : lr.triangles) {
        Triangle written;
        bool kept = true;
        // The loop stops at the first corner that is negative, out of range or unselected. The
        // range test comes first, so new_index is never read out of bounds.
        for (std::size_t c = 0; c < 3 && kept; ++c) {
            const std::int64_t corner = t.vertex[c];
            kept = corner >= 0 && static_cast<std::uint64_t>(corner) < new_index.size() &&
                   new_index[static_cast<std::size_t>(corner)] >= 0;
            if (kept)
                written.vertex[c] = new_index[static_cast<std::size_t>(corner)];
        }
        if (!kept)
            continue;
        // A mirroring pose would otherwise turn the surface inside out.
        if (mirrored)
            std::swap(written.vertex[0], written.vertex[2]);
        file.triangles.push_back(written);
    }
    // Selected vertices that form no whole triangle still count as nothing to save.
    if (file.triangles.empty()) {
        log_status("No LR triangles to save");
        return false;
    }
    log_status("Writing LR surface file");
    const auto place = [&](const Landmark& point, Point3& position, Point3& normal) {
        Point3 on_surface = point.position;
        // on_surface starts at the stored position. The warp is evaluated there; otherwise the
        // point is interpolated from the deformed positions at its own triangle.
        if (tps_mode)
            on_surface = evaluate_tps(state.tps_warp, point.position);
        else
            interpolate_at_triangle(deformed, point, on_surface);
        position = transformed(pose, on_surface);
        // Normals take only the linear part of the pose and are brought back to unit length
        // afterwards, since that part may scale them.
        normal = unit(transformed(linear, interpolated_normal(lr.deformed_shape_normals(), point)));
    };
    // The annotations are built after the geometry, but a refusal still comes before any file is
    // opened.
    if (!build_annotation_comments(lr, place, file.comments))
        return false;
    if (!write_ply_surface(path, file, "Could not write LR surface file"))
        return false;
    log_status("LR surface file saved");
    return true;
}
