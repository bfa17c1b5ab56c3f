#include "registration/matching.h"

#include "base/c_locale.h"
#include "base/status_log.h"
#include "base/thread_pool.h"
#include "registration/family_transform.h"
#include "registration/registration_type.h"
#include "registration/vertex_grid_walk.h"
#include "state/working_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Every cosine test compares against this; about 45 degrees.
constexpr double cosine_limit = 0.707;
// Squared distances (mm^2) below which the direction test and the curvature test are skipped.
constexpr double direction_test_from = 1.0;
constexpr double curvature_test_from = 9.0;
constexpr double curvature_tolerance = 0.025;
// A few hundred grid walks: long enough to outweigh handing the chunk to a thread.
constexpr std::size_t vertices_per_chunk = 256;
// The walks of some parts of a surface (where its vertices crowd) cost several times those of
// others, so matching is cut into more chunks than most loops, that the last chunks handed out
// be short.
constexpr std::size_t matching_chunks_per_thread = 32;

template <typename T> bool has_size(const std::vector<T>& values, std::size_t n)
{
    return values.size() == n;
}

// The per-vertex arrays that matching reads on both surfaces are all present, and on LR also
// the ones it writes.
bool has_matching_arrays(const Surface& surface, bool matched)
{
    const auto n = static_cast<std::size_t>(surface.vertex_count);
    return has_size(surface.shown_positions(), n) && has_size(surface.shown_normals(), n) &&
           has_size(surface.on_rim, n) &&
           (surface.rim_direction.empty() || has_size(surface.rim_direction, n)) &&
           has_size(surface.curvature, n) && (!matched || surface.matches.holds(n));
}

// A surface without rims holds no rim directions: its vertices' directions are zero.
Point3 rim_direction_of(const Surface& surface, std::size_t i)
{
    return surface.rim_direction.empty() ? Point3{} : surface.rim_direction[i];
}

// The LR vertex being matched, placed by the current transform.
struct MatchedVertex {
    Point3 position;
    Point3 normal;        // unit, or zero
    Point3 rim_direction; // unit, or zero; only for LR rim vertices
    double abs_curvature = 0.0;
    bool on_rim = false;
    bool tested = false;
};

class CandidateTest {
public:
    CandidateTest(const Surface& hr, int rim_mode) : hr_(hr), rim_mode_(rim_mode) {}

    // The value with which HR vertex k, at position, would be accepted for vertex, given the
    // best so far; false when k is rejected. A value equal to best wins only when tie_wins (k
    // comes earlier in the table's walk order than the best so far).
    bool accepts(const MatchedVertex& vertex, std::int64_t k, const Point3& position, double best,
                 bool tie_wins, double& value) const
    {
        const auto h = static_cast<std::size_t>(k);
        const Point3 g = vertex.position - position;
        const double s = dot(g, g);
        if (rim_mode_ == rims_to_rims && vertex.on_rim) {
            const double e = hr_.on_rim[h] ? s : missing_value;
            if (!(e < best || (tie_wins && e == best)))
                return false;
            if (vertex.tested) {
                const Point3 u = normalized(g);
                const Point3 hr_direction = rim_direction_of(hr_, h);
                if (e > direction_test_from &&
                    std::fabs(dot(u, vertex.rim_direction)) > cosine_limit &&
                    std::fabs(dot(u, hr_direction)) > cosine_limit)
                    return false; // the offset runs along both rims
                if (std::fabs(dot(hr_direction, vertex.rim_direction)) < cosine_limit)
                    return false;
                if (!normals_agree(vertex, h, e))
                    return false;
            }
            value = e;
            return true;
        }
        if (!(s < best || (tie_wins && s == best)))
            return false;
        if (vertex.tested) {
            if (s >= direction_test_from) {
                const Point3 u = normalized(g);
                if (!(std::fabs(dot(u, vertex.normal)) > cosine_limit ||
                      std::fabs(dot(u, hr_.shown_normals()[h])) > cosine_limit))
                    return false;
            }
            if (!normals_agree(vertex, h, s))
                return false;
        }
        value = s;
        return true;
    }

private:
    bool normals_agree(const MatchedVertex& vertex, std::size_t h, double v) const
    {
        if (!(dot(hr_.shown_normals()[h], vertex.normal) > cosine_limit))
            return false;
        if (v < curvature_test_from)
            return true;
        return std::fabs(std::fabs(hr_.curvature[h]) - vertex.abs_curvature) < curvature_tolerance;
    }

    const Surface& hr_;
    int rim_mode_;
};

// The search of one LR vertex: the vertex as placed, the best candidate so far and where the
// walk met it, and the vertex's entries of the matches, written as the search goes.
class VertexSearch {
public:
    VertexSearch(const MatchedVertex& vertex, bool plain, const CandidateTest& test, double r2,
                 double& distance2, std::int64_t& partner)
        : vertex_(vertex), plain_(plain), test_(test), r2_(r2), distance2_(distance2),
          partner_(partner)
    {
        distance2_ = missing_value;
    }

    // The best squared distance so far, which the walk reads to know where to stop.
    const double& best() const { return best_; }

    // Any HR vertex that would be accepted bounds the answer from above, and the previous
    // match, moved little since, usually bounds it closely. It may stand as the best from the
    // start when its row's bound lies within both its value and the range: the walk then
    // reaches that row and ends where it would have ended without it, with the same answer,
    // having left out only candidates that could not have won. (A row's bound, rounded to 6
    // places, can exceed the distances of its own vertices.)
    void start_from_previous(const WalkStart& walk)
    {
        WalkPlace previous;
        if (!walk.find(partner_, previous))
            return;
        double value = missing_value;
        if (plain_)
            value = squared_distance(vertex_.position, *previous.position);
        else if (!test_.accepts(vertex_, partner_, *previous.position, missing_value, false, value))
            value = missing_value;
        if (value < missing_value && previous.bound2 <= value && previous.bound2 <= r2_) {
            best_ = distance2_ = value;
            best_place_ = {previous.rank, partner_};
        }
    }

    // One row of the walk; false ends the walk. The first row beyond the range ends it, and
    // drops a best that lies beyond that row's bound.
    bool visit(const GridWalkRow& row)
    {
        if (row.bound2 > r2_) {
            if (best_ > row.bound2)
                best_ = distance2_ = missing_value;
            return false;
        }
        if (row.cell_distance2 > best_)
            return true; // nothing nearer in this cell
        row.for_each_run(
            best_, [&](const std::int64_t* indices, const Point3* positions, std::size_t count) {
                if (plain_)
                    take_nearest(row, indices, positions, count);
                else
                    take_accepted(row, indices, positions, count);
            });
        return true;
    }

    // Under "No" a vertex whose accepted match within the range lies on the HR rim stays
    // unmatched (it does not fall back to the next candidate).
    void apply_no_rims_rule(const Surface& hr)
    {
        if (r2_ > best_ && partner_ >= 0 && partner_ < hr.vertex_count &&
            hr.on_rim[static_cast<std::size_t>(partner_)])
            best_ = distance2_ = missing_value;
    }

private:
    // A vertex under no test takes the nearest HR vertex, as a plain search finds it.
    void take_nearest(const GridWalkRow& row, const std::int64_t* indices, const Point3* positions,
                      std::size_t count)
    {
        if (take_nearest_of_run(vertex_.position, row.rank, indices, positions, count, best_,
                                best_place_)) {
            distance2_ = best_;
            partner_ = best_place_.index;
        }
    }

    // A tested vertex takes the nearest HR vertex that passes the acceptance tests. No value is
    // below the squared distance, so only the vertices no farther than the best can win.
    void take_accepted(const GridWalkRow& row, const std::int64_t* indices, const Point3* positions,
                       std::size_t count)
    {
        for_each_no_farther(vertex_.position, positions, count, best_, [&](std::size_t j) {
            const std::int64_t k = indices[j];
            double value = 0.0;
            if (test_.accepts(vertex_, k, positions[j], best_, best_place_.is_after(row.rank, k),
                              value)) {
                best_ = distance2_ = value;
                best_place_ = {row.rank, k};
                partner_ = k;
            }
        });
    }

    const MatchedVertex& vertex_;
    const bool plain_;
    const CandidateTest& test_;
    const double r2_;
    double best_ = missing_value;
    WalkOrderTie best_place_;
    double& distance2_;
    std::int64_t& partner_;
};

// What every vertex of one matching reads, and the matches it writes. Each vertex reads only
// the grid, the HR surface and its own LR entries, and writes only its own match: the vertices
// can be matched in any order, on any thread.
class VertexMatcher {
public:
    VertexMatcher(const WorkingState& state, int pass, const MatchControls& controls, double r2,
                  Matches& matches)
        : state_(state), lr_(*state.lr_surface), hr_(*state.hr_surface), pass_(pass),
          rim_mode_(controls.rim_mode), r2_(r2), matches_(matches),
          hr_usable_(hr_.vertex_count > 0 && has_matching_arrays(hr_, false) &&
                     state.vertex_grid.vertex_indices.size() ==
                         static_cast<std::size_t>(hr_.vertex_count)),
          t_(lr_to_hr_file_transform(lr_, hr_, state.current_transform)), test_(hr_, rim_mode_),
          positions_(lr_.shown_positions()), normals_(lr_.shown_normals())
    {
    }

    void match(std::size_t i) const
    {
        const MatchedVertex vertex = placed(i);
        const bool plain = !vertex.tested && !(rim_mode_ == rims_to_rims && vertex.on_rim);
        VertexSearch search(vertex, plain, test_, r2_, matches_.distance2[i], matches_.partner[i]);
        if (!hr_usable_)
            return;
        state_.vertex_grid.walk(
            hr_.bbox_min, state_.grid_cell_size, vertex.position, search.best(),
            [&](const WalkStart& walk) { search.start_from_previous(walk); },
            [&](const GridWalkRow& row) { return search.visit(row); });
        if (rim_mode_ == rims_no)
            search.apply_no_rims_rule(hr_);
    }

private:
    // LR vertex i placed by the current transform; only the tests read its directions and
    // curvature.
    MatchedVertex placed(std::size_t i) const
    {
        MatchedVertex vertex;
        vertex.position = transformed(t_, positions_[i]);
        vertex.on_rim = lr_.on_rim[i] != 0;
        vertex.tested = pass_ == 1 || lr_.matches.fussy[i] != 0;
        if (vertex.tested) {
            const Matrix4& pose = state_.current_transform;
            vertex.normal = normalized(linear_part_applied(pose, normals_[i]));
            if (vertex.on_rim)
                vertex.rim_direction =
                    normalized(linear_part_applied(pose, rim_direction_of(lr_, i)));
            vertex.abs_curvature = std::fabs(lr_.curvature[i]);
        }
        return vertex;
    }

    const WorkingState& state_;
    const Surface& lr_;
    const Surface& hr_;
    const int pass_;
    const int rim_mode_;
    const double r2_;
    Matches& matches_;
    const bool hr_usable_;
    const Matrix4 t_;
    const CandidateTest test_;
    const std::vector<Point3>& positions_;
    const std::vector<Point3>& normals_;
};

// The fussy flags from the distances of the matching just done: every vertex beyond the
// "Fussy %" percentile of the matched distances (and every unmatched one) is flagged.
void set_fussy_flags(Matches& matches, int fussy_percent)
{
    if (fussy_percent <= 0) {
        std::fill(matches.fussy.begin(), matches.fussy.end(), 0);
        return;
    }
    if (fussy_percent >= 100) {
        std::fill(matches.fussy.begin(), matches.fussy.end(), 1);
        return;
    }
    std::vector<double> matched;
    matched.reserve(matches.distance2.size());
    for (const double d2 : matches.distance2)
        if (d2 < missing_value)
            matched.push_back(d2);
    double percentile = 0.0;
    if (!matched.empty()) {
        // The position is computed in integers, exactly as (100 - f) |L| / 100 rounded down.
        const auto count = static_cast<std::int64_t>(matched.size());
        const auto position = static_cast<std::size_t>(((100 - fussy_percent) * count) / 100);
        std::nth_element(matched.begin(), matched.begin() + static_cast<std::ptrdiff_t>(position),
                         matched.end());
        percentile = matched[position];
    }
    for (std::size_t i = 0; i < matches.fussy.size(); ++i)
        matches.fussy[i] = matches.distance2[i] > percentile ? 1 : 0;
}

} // namespace

double search_range_squared(double range_units, int search_range)
{
    const double range = search_range / range_units;
    return range * range;
}

const Matches& match_vertices(WorkingState& state, int pass, const MatchControls& controls)
{
    Surface& lr = *state.lr_surface;
    Matches& matches = lr.matches;
    const double r2 = search_range_squared(state.range_units, controls.search_range);
    if (lr.vertex_count > 0 && has_matching_arrays(lr, true)) {
        const VertexMatcher matcher(state, pass, controls, r2, matches);
        parallel_for_each(
            static_cast<std::size_t>(lr.vertex_count), vertices_per_chunk,
            [&](std::size_t i) { matcher.match(i); }, matching_chunks_per_thread);
        set_fussy_flags(matches, std::clamp(controls.fussy_percent, 0, 100));
    }
    matches.range2 = r2 + 1e-8;
    return matches;
}

const Matches& establish_matches(WorkingState& state, const MatchControls& controls)
{
    if (controls.fussy_percent != 0)
        match_vertices(state, 1, controls);
    return match_vertices(state, 0, controls);
}

namespace {

// The LR vertices whose last match lies within the squared range r2, and the sum of their
// match distances.
struct MatchedDistances {
    std::int64_t count = 0;
    double sum = 0.0;
};

MatchedDistances matched_distances(const Matches& matches, std::int64_t vertex_count, double r2)
{
    MatchedDistances distances;
    if (vertex_count > 0 && matches.distance2.size() == static_cast<std::size_t>(vertex_count))
        for (std::size_t i = 0; i < matches.distance2.size(); ++i)
            if (matches.within_range(i, r2)) {
                ++distances.count;
                distances.sum += std::sqrt(matches.distance2[i]);
            }
    return distances;
}

void display_alignment_error(WorkingState& state, const AlignmentError& error,
                             std::int64_t iterations)
{
    if (error.matched > 0) {
        if (!state.run_active())
            log_status(c_format("Registration error is %f mm per point, %ld points", error.mean,
                                static_cast<long>(error.matched)));
        else
            log_status(c_format("Iteration %ld, error is %f mm per point, %ld points",
                                static_cast<long>(state.iteration_counter), error.mean,
                                static_cast<long>(error.matched)));
    } else {
        log_status("No points within ICP distance threshold");
        if (state.run_active())
            state.iteration_counter = iterations;
    }
}

} // namespace

AlignmentError establish_matches_and_display_alignment_error(WorkingState& state,
                                                             const MatchControls& controls,
                                                             std::int64_t iterations)
{
    const double r2 = search_range_squared(state.range_units, controls.search_range);
    const Surface& lr = *state.lr_surface;
    AlignmentError error;
    if (r2 > lr.matches.range2) {
        establish_matches(state, controls);
        error.rematched = true;
    }
    const MatchedDistances distances = matched_distances(lr.matches, lr.vertex_count, r2);
    error.matched = distances.count;
    if (error.matched > 0)
        error.mean = distances.sum / static_cast<double>(error.matched);
    display_alignment_error(state, error, iterations);
    return error;
}

std::string matched_share_message(std::int64_t matched, std::int64_t vertex_count)
{
    long percent = 0;
    if (vertex_count > 0) {
        percent = std::lround(100.0 * static_cast<double>(matched) /
                              static_cast<double>(vertex_count));
        // A share that rounds to a whole or to nothing is said as the nearest one that is not.
        if (matched > 0 && percent < 1)
            percent = 1;
        if (matched < vertex_count && percent > 99)
            percent = 99;
    }
    std::string text = c_format("%ld of %ld LR vertices matched (%ld %%)",
                                static_cast<long>(matched), static_cast<long>(vertex_count),
                                percent);
    // With nothing matched there is no error to speak of ("No points within ICP distance
    // threshold" said so).
    if (matched > 0 && 2 * matched < vertex_count)
        text += "; the error covers only the matched part";
    return text;
}

void display_matched_share(const WorkingState& state, const MatchControls& controls)
{
    const Surface& lr = *state.lr_surface;
    if (lr.vertex_count <= 0)
        return;
    const double r2 = search_range_squared(state.range_units, controls.search_range);
    log_status(matched_share_message(matched_distances(lr.matches, lr.vertex_count, r2).count,
                                     lr.vertex_count));
}
