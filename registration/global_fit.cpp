#include "registration/global_fit.h"

#include "base/least_squares.h"
#include "base/status_log.h"
#include "base/thread_pool.h"
#include "base/unfilled_vector.h"
#include "registration/deformed_positions.h"
#include "registration/family_transform.h"
#include "registration/fit_residual.h"
#include "registration/matching.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "utilities/shape_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double fit_tolerance = 0.1;
// Matched vertices from which a residual evaluation is spread over the threads.
constexpr std::size_t linear_residuals_in_parallel_from = 100'000;
constexpr std::size_t heavy_residuals_in_parallel_from = 10'000;
constexpr int linear_elements[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
constexpr int affine_elements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

bool has_weighted_heights(int type)
{
    return type == rigid || type == similarity || type == affine || type == aspect;
}

bool squares_fussy_residuals(int type) { return is_ffd_type(type) || type == similarity_ssm; }

// A pose with a negative determinant is fitted as diag(-1, 1, 1) times a proper one: the first
// row of the linear part is negated.
void negate_first_row(Matrix4& t)
{
    t[0] = -t[0];
    t[4] = -t[4];
    t[8] = -t[8];
}

// The pose that parameters x stand for under type (current, the current transform, for the FFD
// and SSM types, whose pose is not fitted).
Matrix4 parameter_transform(const Matrix4& current, int type, bool reflected, const double* x)
{
    Matrix4 p;
    switch (type) {
    case affine:
        set_zero(p);
        for (int e = 0; e < 12; ++e)
            p[affine_elements[e]] = x[e];
        p[15] = 1.0;
        return p;
    case rigid:
    case similarity:
    case aspect:
        make_transform(p, x[0], x[1], x[2], x[3], x[4], x[5]);
        if (reflected)
            negate_first_row(p);
        if (type == similarity)
            for (const int e : linear_elements)
                p[e] *= x[6];
        if (type == aspect)
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    p[4 * column + row] *= x[6 + column];
        return p;
    default:
        return current;
    }
}

// Start parameters of a linear type from pose k, or false when the pose is singular.
bool linear_start(int type, Matrix4 k, bool& reflected, std::vector<double>& x)
{
    if (type == affine) {
        x.resize(12);
        for (int e = 0; e < 12; ++e)
            x[static_cast<std::size_t>(e)] = k[affine_elements[e]];
        return true;
    }
    const double det = linear_determinant(k);
    if (!(det != 0.0) || !std::isfinite(det))
        return false;
    reflected = det < 0.0;
    if (reflected)
        negate_first_row(k);
    x.assign(type == aspect ? 9 : 7, 0.0);
    if (type == aspect) {
        for (int column = 0; column < 3; ++column) {
            const double length = linear_column_length(k, column);
            if (!(length > 0.0))
                return false;
            x[static_cast<std::size_t>(6 + column)] = length;
            for (int row = 0; row < 3; ++row)
                k[4 * column + row] /= length;
        }
    } else {
        const double s = std::cbrt(linear_determinant(k));
        for (const int e : linear_elements)
            k[e] /= s;
        x[6] = s;
    }
    decompose_transform(k, x[0], x[1], x[2], x[3], x[4], x[5]);
    return true;
}

bool has_shape_model_for(const WorkingState& state, const Surface& lr)
{
    return shape_model_fits(state) && stored_result_view(lr, similarity_ssm)->size() ==
                                          static_cast<std::size_t>(lr.vertex_count);
}

// Mean shape of vertex i plus the modes weighted by x, accumulated in double precision.
Point3 shape_model_point(const std::vector<float>& ssm_mean,
                         const std::vector<std::vector<float>>& ssm_modes, std::size_t i,
                         const double* x, std::size_t modes)
{
    double c[3];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::size_t row = 3 * i + axis;
        double value = ssm_mean[row];
        const std::vector<float>& mode_row = ssm_modes[row];
        for (std::size_t j = 0; j < modes; ++j)
            value += x[j] * mode_row[j];
        c[axis] = value;
    }
    return {c[0], c[1], c[2]};
}

// Vertices per chunk of a residual evaluation: the whole surface in one (on the caller) until
// the matched vertices are so many that an evaluation outlasts waking the pool many times
// over; an FFD or shape-model point costs several times a linear one.
std::size_t residual_vertices_per_chunk(const GlobalFitContext& context)
{
    const bool heavy = !context.ffd_weights.empty() || context.type == similarity_ssm;
    const std::size_t parallel_from =
        heavy ? heavy_residuals_in_parallel_from : linear_residuals_in_parallel_from;
    if (context.matched.size() < parallel_from)
        return std::numeric_limits<std::size_t>::max();
    return heavy ? 1024 : 8192;
}

// Vertices per block of the loops that pick out and weight the matched vertices.
constexpr std::size_t vertices_per_block = std::size_t{1} << 16;

// The LR vertices that count as matched, in index order: each block of vertices counted and
// then written to its place, over the threads.
std::vector<std::int64_t> matched_vertices(const Surface& lr, double range2, std::int64_t hr_count)
{
    const auto vertices = static_cast<std::size_t>(std::max<std::int64_t>(lr.vertex_count, 0));
    const std::size_t blocks = (vertices + vertices_per_block - 1) / vertices_per_block;
    const auto block_range = [&](std::size_t b) {
        return std::pair{b * vertices_per_block, std::min(vertices, (b + 1) * vertices_per_block)};
    };
    std::vector<std::size_t> starts(blocks + 1, 0);
    parallel_for_each(blocks, 1, [&](std::size_t b) {
        const auto [begin, end] = block_range(b);
        std::size_t count = 0;
        for (std::size_t i = begin; i < end; ++i)
            count += counts_as_matched(lr, i, range2, hr_count) ? 1 : 0;
        starts[b + 1] = count;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        starts[b + 1] += starts[b];
    std::vector<std::int64_t> matched(starts[blocks]);
    parallel_for_each(blocks, 1, [&](std::size_t b) {
        const auto [begin, end] = block_range(b);
        std::size_t q = starts[b];
        for (std::size_t i = begin; i < end; ++i)
            if (counts_as_matched(lr, i, range2, hr_count))
                matched[q++] = static_cast<std::int64_t>(i);
    });
    return matched;
}

// Fills in the inputs of a fit for the record of repeated fits; false when the fit is not of a
// linear type or reads more than the record holds (a deformed shape shown, more HR vertices
// than its indices hold).
bool note_linear_fit_inputs(WorkingState& state, int type, int rim_mode, int search_range)
{
    const Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    const auto lr_count = static_cast<std::size_t>(std::max<std::int64_t>(lr.vertex_count, 0));
    const auto hr_count = static_cast<std::int64_t>(hr.shown_positions().size());
    if (!shows_positions_as_read(type) || lr.shown != ShownShape::as_read ||
        hr.shown != ShownShape::as_read || hr_count > std::numeric_limits<std::int32_t>::max())
        return false;
    LinearFitInputs& inputs = state.repeated_fits.next_inputs();
    inputs.surfaces_generation = state.surfaces_generation;
    inputs.lr = &lr;
    inputs.hr = &hr;
    inputs.type = type;
    inputs.rim_mode = rim_mode;
    inputs.range2 = search_range_squared(state.range_units, search_range);
    inputs.reflected = state.fit_reflected;
    inputs.start = state.current_transform;
    std::vector<std::int32_t>& partners = inputs.partners;
    partners.resize(lr_count);
    const bool has_matches =
        lr.matches.distance2.size() == lr_count && lr.matches.partner.size() == lr_count;
    const double range2 = inputs.range2;
    parallel_for(lr_count, vertices_per_block, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            partners[i] = has_matches && counts_as_matched(lr, i, range2, hr_count)
                              ? static_cast<std::int32_t>(lr.matches.partner[i])
                              : -1;
    });
    return true;
}

bool all_finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

GlobalFitContext make_global_fit_context(const WorkingState& state, int type, int rim_mode,
                                         int search_range)
{
    GlobalFitContext context;
    context.lr = state.lr_surface;
    context.hr = state.hr_surface;
    context.pose = state.current_transform;
    context.ssm_mean = &state.ssm_mean;
    context.ssm_modes = &state.ssm_modes;
    context.type = type;
    context.rim_mode = rim_mode;
    context.range2 = search_range_squared(state.range_units, search_range);
    context.reflected = state.fit_reflected;
    const Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    context.rim_weight = rim_weight(lr);
    const auto hr_count = static_cast<std::int64_t>(hr.shown_positions().size());
    const auto lr_count = static_cast<std::size_t>(std::max<std::int64_t>(lr.vertex_count, 0));
    if (lr.matches.distance2.size() == lr_count && lr.matches.partner.size() == lr_count)
        context.matched = matched_vertices(lr, context.range2, hr_count);

    const double z_low = lr.bbox_min.z;
    const double z_extent = lr.bbox_max.z - lr.bbox_min.z;
    const std::vector<std::int64_t>& matched = context.matched;
    const auto position = [&](std::size_t q) {
        return lr.positions[static_cast<std::size_t>(matched[q])];
    };
    // A box flat in z has no bottom to weight; every vertex then counts once.
    if (lr.is_femur && has_weighted_heights(type) && z_extent > 0.0) {
        context.height_weights.resize(matched.size());
        parallel_for_each(matched.size(), vertices_per_block, [&](std::size_t q) {
            context.height_weights[q] = 5.0 - 4.0 * (position(q).z - z_low) / z_extent;
        });
    }
    if (is_ffd_type(type)) {
        const FfdLattice lattice = state.ffd_lattice();
        context.ffd_weights.resize(matched.size());
        parallel_for_each(matched.size(), 1024, [&](std::size_t q) {
            context.ffd_weights[q] = ffd_weights(lattice, position(q));
        });
    }
    return context;
}

namespace {

// The residuals of a fit at x, vertex by vertex: what one evaluation shares.
class GlobalResiduals {
public:
    GlobalResiduals(const GlobalFitContext& context, int n, const double* x)
        : context_(context), lr_(*context.lr), lr_shown_(lr_.shown_positions()),
          hr_shown_(context.hr->shown_positions()),
          t_(product(product(context.hr->from_centred,
                             parameter_transform(context.pose, context.type, context.reflected, x)),
                     lr_.to_centred)),
          x_(x), modes_(static_cast<std::size_t>(n)), to_rims_(context.rim_mode == rims_to_rims),
          square_fussy_(squares_fussy_residuals(context.type))
    {
    }

    // The three residuals of each of vertices begin..end - 1 into rows (from vertex begin's
    // first): a matched vertex's from its match, zeros for the others.
    void fill_vertices(std::size_t begin, std::size_t end, double* rows) const
    {
        const std::vector<std::int64_t>& matched = context_.matched;
        auto q = static_cast<std::size_t>(
            std::lower_bound(matched.begin(), matched.end(), static_cast<std::int64_t>(begin)) -
            matched.begin());
        double* const base = rows - 3 * begin;
        std::size_t zeros_from = begin;
        for (; q < matched.size() && static_cast<std::size_t>(matched[q]) < end; ++q) {
            const auto i = static_cast<std::size_t>(matched[q]);
            std::fill(base + 3 * zeros_from, base + 3 * i, 0.0);
            fill_matched(q, base + 3 * i);
            zeros_from = i + 1;
        }
        std::fill(base + 3 * zeros_from, base + 3 * end, 0.0);
    }

private:
    // The residuals of the matched vertex matched[q], which depend on nothing but q. Inlined
    // into the loop over the vertices, where a call per vertex cost as much as its arithmetic.
    [[gnu::always_inline]] void fill_matched(std::size_t q, double* r3) const
    {
        const auto i = static_cast<std::size_t>(context_.matched[q]);
        Point3 point;
        if (!context_.ffd_weights.empty())
            point = apply_ffd_weights(context_.ffd_weights[q], x_);
        else if (context_.type == similarity_ssm)
            point = shape_model_point(*context_.ssm_mean, *context_.ssm_modes, i, x_, modes_);
        else
            point = lr_shown_[i];
        const double w = context_.height_weights.empty() ? 1.0 : context_.height_weights[q];
        const Point3& target = hr_shown_[static_cast<std::size_t>(lr_.matches.partner[i])];
        const Point3 r = weighted_residual(lr_, i, w * (transformed(t_, point) - target),
                                           to_rims_, context_.rim_weight, square_fussy_);
        r3[0] = r.x;
        r3[1] = r.y;
        r3[2] = r.z;
    }

    const GlobalFitContext& context_;
    const Surface& lr_;
    const std::vector<Point3>& lr_shown_;
    const std::vector<Point3>& hr_shown_;
    const Matrix4 t_;
    const double* x_;
    std::size_t modes_;
    bool to_rims_;
    bool square_fussy_;
};

// Rows begin..end - 1 of the residuals, begin a multiple of 3: the vertices they belong to,
// with the zeros beyond the last vertex that a count of rows not a multiple of 3 leaves.
void fill_global_residual_rows(void* context_pointer, int n, const double* x, std::size_t begin,
                               std::size_t end, double* rows)
{
    const GlobalFitContext& context = *static_cast<const GlobalFitContext*>(context_pointer);
    const auto vertices =
        static_cast<std::size_t>(std::max<std::int64_t>(context.lr->vertex_count, 0));
    const std::size_t first = begin / 3;
    const std::size_t last = std::min(vertices, end / 3);
    if (first < last)
        GlobalResiduals(context, n, x).fill_vertices(first, last, rows);
    const std::size_t filled = first < last ? 3 * (last - first) : 0;
    std::fill(rows + filled, rows + (end - begin), 0.0);
}

} // namespace

int compute_global_residuals(void* context_pointer, int m, int n, const double* x, double* fvec,
                             int)
{
    const GlobalFitContext& context = *static_cast<const GlobalFitContext*>(context_pointer);
    const GlobalResiduals residuals(context, n, x);
    const auto vertices = static_cast<std::size_t>(std::max(m, 0)) / 3;
    parallel_for(vertices, residual_vertices_per_chunk(context),
                 [&](std::size_t begin, std::size_t end) {
                     residuals.fill_vertices(begin, end, fvec + 3 * begin);
                 });
    std::fill(fvec + 3 * vertices, fvec + std::max(m, 0), 0.0);
    return 0;
}

namespace {

// The parameters a fit of type starts from (into x): the FFD grid's values, the current
// similarity shape's projection onto the model's modes, or the parameters of the current pose.
// False when there is none: no shape model for the LR surface, or a pose without parameters
// (which the status line tells).
bool fit_start(WorkingState& state, int type, std::vector<double>& x)
{
    Surface& lr = *state.lr_surface;
    const Matrix4& pose = state.current_transform;
    if (is_ffd_type(type)) {
        x.assign(state.current_ffd_grid->values.begin(), state.current_ffd_grid->values.end());
    } else if (type == similarity_ssm) {
        if (!has_shape_model_for(state, lr))
            return false;
        stored_result(lr, similarity_ssm); // the fit starts from it and replaces it
        x.assign(static_cast<std::size_t>(state.ssm_mode_count), 0.0);
        for (std::size_t j = 0; j < x.size(); ++j) {
            double projection = 0.0;
            for (std::size_t i = 0; i < lr.sim_ssm_positions.size(); ++i) {
                const Point3& p = lr.sim_ssm_positions[i];
                const double offsets[3] = {p.x - state.ssm_mean[3 * i],
                                           p.y - state.ssm_mean[3 * i + 1],
                                           p.z - state.ssm_mean[3 * i + 2]};
                for (std::size_t c = 0; c < 3; ++c)
                    projection += offsets[c] * state.ssm_modes[3 * i + c][j];
            }
            x[j] = projection;
        }
    } else {
        bool reflected = false;
        if (!linear_start(type, pose, reflected, x)) {
            log_status(singular_pose_message);
            return false;
        }
        if (type != affine)
            state.fit_reflected = reflected;
    }
    return true;
}

// Takes the fitted parameters x of type into the working state: the FFD grid's values, the
// similarity shape, or the pose (remembered for a repeat when repeatable). False, saying so,
// when the fitted pose is singular.
bool take_fitted(WorkingState& state, int type, const std::vector<double>& x, bool repeatable)
{
    Surface& lr = *state.lr_surface;
    Matrix4& pose = state.current_transform;
    if (is_ffd_type(type)) {
        std::copy(x.begin(), x.end(), state.current_ffd_grid->values.begin());
        update_deformed_positions(state, type);
        mark_lr_shape_lists_out_of_date(state.list_dirty);
    } else if (type == similarity_ssm) {
        for (std::size_t i = 0; i < lr.sim_ssm_positions.size(); ++i)
            lr.sim_ssm_positions[i] =
                shape_model_point(state.ssm_mean, state.ssm_modes, i, x.data(), x.size());
        update_deformed_positions(state, type);
        mark_lr_shape_lists_out_of_date(state.list_dirty);
        state.result_unsaved[result_similarity_ssm] = true;
    } else {
        const Matrix4 fitted = parameter_transform(pose, type, state.fit_reflected, x.data());
        if (!is_finite_transform(fitted)) {
            log_status(singular_pose_message);
            return false;
        }
        pose = fitted;
        if (repeatable)
            state.repeated_fits.remember_next(fitted);
    }
    return true;
}

} // namespace

bool run_global_fit(WorkingState& state, int type, int rim_mode, int search_range)
{
    if (!is_global_type(type))
        return false;
    Surface& lr = *state.lr_surface;
    Matrix4& pose = state.current_transform;
    if (!is_finite_transform(pose)) {
        log_status(singular_pose_message);
        return false;
    }
    std::vector<double> x;
    if (!fit_start(state, type, x))
        return false;
    // The rigid start carries the scale in x[6], which the rigid fit does not use.
    const std::int64_t n = type == rigid ? 6 : static_cast<std::int64_t>(x.size());

    const bool repeatable = note_linear_fit_inputs(state, type, rim_mode, search_range);
    if (repeatable)
        if (const Matrix4* fitted = state.repeated_fits.find_next()) {
            pose = *fitted;
            store_family_transform(state, type);
            return true;
        }

    GlobalFitContext context = make_global_fit_context(state, type, rim_mode, search_range);
    const std::int64_t m = 3 * lr.vertex_count;
    // The residual space stays with the thread from fit to fit and is not cleared: the
    // residual function writes all m residuals before the solver reads any. A fresh vector per
    // fit was zeroed and faulted in anew at every iteration.
    thread_local UnfilledVector<double> fvec;
    if (fvec.size() < static_cast<std::size_t>(std::max<std::int64_t>(m, 0)))
        fvec.resize(static_cast<std::size_t>(m));
    std::int64_t info = 0;
    // The difference Jacobian takes its columns block by block from the same residuals.
    const ResidualRows rows{fill_global_residual_rows, 3};
    run_lmdif(compute_global_residuals, &context, m, n, x.data(), fvec.data(), fit_tolerance, info,
              &rows);
    if (!all_finite(x)) {
        log_status(singular_pose_message);
        return false;
    }

    if (!take_fitted(state, type, x, repeatable))
        return false;
    store_family_transform(state, type);
    return true;
}
