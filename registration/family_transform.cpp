/*
 * Keeps one pose per transform family in the working state and moves poses between those slots and
 * the current transform. Storing or restoring invalidates the LR matches and marks the error lists
 * out of date, so the next error display rematches. The aspect-to-similarity conversion and the
 * wheel scaling act on the linear part only, with column c held in elements 4c to 4c+2.
 * family_ffd_grid picks the grid of each FFD type.
 */
#include "registration/family_transform.h"

#include "base/status_log.h"
#include "registration/registration_type.h"
#include "state/working_state.h"

#include <cmath>

const char* const singular_pose_message = "Singular registration transform: pose kept";

// Column 1, for example, is elements 4, 5 and 6; a column (3, 4, 0) has length 5.
double linear_column_length(const Matrix4& t, int column)
{
    const int c = 4 * column;
    return std::sqrt(t[c] * t[c] + t[c + 1] * t[c + 1] + t[c + 2] * t[c + 2]);
}

Matrix4* family_slot(WorkingState& state, int type)
{
    // Invalid types are turned away here, so transform_family only ever sees valid ones.
    if (!is_valid_registration_type(type))
        return nullptr;
    switch (transform_family(type)) {
    case TransformFamily::rigid:
        return &state.rigid_transform;
    case TransformFamily::affine:
        return &state.affine_transform;
    case TransformFamily::aspect:
        return &state.aspect_transform;
    case TransformFamily::similarity:
        // Similarity falls through to the final return, which also serves any family value outside
        // the four cases.
        break;
    }
    return &state.similarity_transform;
}

Matrix4 lr_to_hr_file_transform(const Surface& lr, const Surface& hr, const Matrix4& pose)
{
    return product(product(hr.from_centred, pose), lr.to_centred);
}

bool is_finite_transform(const Matrix4& transform)
{
    for (const double element : transform.m)
        if (!std::isfinite(element))
            return false;
    return true;
}

void store_family_transform(WorkingState& state, int type)
{
    if (Matrix4* slot = family_slot(state, type))
        *slot = state.current_transform;
    state.registration_unsaved = true;
    state.lr_surface->matches.invalidate();
    mark_error_lists_out_of_date(state.list_dirty);
    // Only storing clears rims_paired; restoring leaves it as it is.
    state.rims_paired = false;
}

void restore_family_transform(WorkingState& state, int type)
{
    if (const Matrix4* slot = family_slot(state, type))
        state.current_transform = *slot;
    state.lr_surface->matches.invalidate();
    mark_error_lists_out_of_date(state.list_dirty);
}

bool convert_aspect_to_similarity(WorkingState& state, int type)
{
    Matrix4 a = state.aspect_transform;
    const double l0 = linear_column_length(a, 0);
    const double l1 = linear_column_length(a, 1);
    const double l2 = linear_column_length(a, 2);
    // A zero column would divide by zero (first two) or flatten the similarity to a point
    // (third).
    if (!(l0 > 0.0 && l1 > 0.0 && l2 > 0.0) || !std::isfinite(l0) || !std::isfinite(l1) ||
        !std::isfinite(l2) || !is_finite_transform(a)) {
        log_status(singular_pose_message);
        return false;
    }
    // With column lengths 2, 4 and 1, column 0 is scaled by 1/2 and column 1 by 1/4, so all three
    // columns end with length 1. The translation stays unchanged.
    for (int e = 0; e < 3; ++e) {
        a[e] *= l2 / l0;
        a[4 + e] *= l2 / l1;
    }
    // a is a copy, so the aspect slot itself is left as it was.
    state.similarity_transform = a;
    // The current transform takes up the new similarity only when type belongs to the similarity
    // family; for any other type it is reset from that type's own slot.
    restore_family_transform(state, type);
    state.registration_unsaved = true;
    return true;
}

bool scale_linear_part(Matrix4& transform, double factor)
{
    if (factor == 0.0 || !std::isfinite(factor))
        return false;
    // Elements 3, 7, 11 and 12 to 15 are skipped. A negative factor is accepted and reflects the
    // pose.
    for (const int e : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        transform[e] *= factor;
    return true;
}

FfdGrid* family_ffd_grid(WorkingState& state, int type)
{
    // Only these three types have a grid; every other value gives nullptr.
    switch (type) {
    case similarity_ffd:
        return &state.similarity_ffd_grid;
    case affine_ffd:
        return &state.affine_ffd_grid;
    case aspect_ffd:
        return &state.aspect_ffd_grid;
    default:
        return nullptr;
    }
}
