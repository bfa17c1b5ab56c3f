// Closest-point matching of the LR vertices, as placed by the current transform, to HR
// vertices through the vertex grid, with the acceptance tests for "fussy" vertices and rims,
// and the report of the alignment error.
#pragma once

#include <cstdint>
#include <string>

struct Matches;
struct WorkingState;

// The control values that steer matching, read by the caller at the moment of the call.
struct MatchControls {
    int fussy_percent = 0;    // "Fussy %", 0..100
    int rim_mode = 0;         // RimMode: 0 "Yes", 1 "No", 2 "To rims"
    int search_range = 100;   // search-range slider value
};

// Squared search range in square millimetres: (slider value / range_units)^2.
double search_range_squared(double range_units, int search_range);

// One matching of every LR vertex, in stages: each vertex is placed by the current transform,
// walks the grid for its candidates (the nearest HR vertex, or for a tested vertex the nearest
// that passes the acceptance tests, rims to rims under "To rims"), then the rule of "No" rims
// applies; last the fussy flags are set by the "Fussy %" percentile. pass 1 tests every vertex,
// pass 0 only the vertices flagged fussy by the previous matching. Returns the LR surface's
// matches, which it rewrites whole (a partner stays as it was where nothing was accepted) with
// the range it used. The caller that shows the error lists marks them out of date.
const Matches& match_vertices(WorkingState& state, int pass, const MatchControls& controls);

// With a non-zero "Fussy %" pass 1 then pass 0, else pass 0 alone.
const Matches& establish_matches(WorkingState& state, const MatchControls& controls);

// What a report of the alignment error found: the LR vertices matched within the search range,
// their mean match distance (mm; 0 when none), and whether the report matched anew (then the
// error lists shown are out of date).
struct AlignmentError {
    std::int64_t matched = 0;
    double mean = 0.0;
    bool rematched = false;
};

// Re-matches when the search range grew beyond the last matching (or a change forced it),
// then reports the mean match distance in the status line: "Registration error is %f mm per
// point, %ld points" outside a run, "Iteration %ld, error is %f mm per point, %ld points"
// during one. With no match within the range it says "No points within ICP distance
// threshold" and, during a run, sets the iteration counter to iterations (the "Iterations"
// value) so that the run ends at its next stop test.
AlignmentError establish_matches_and_display_alignment_error(WorkingState& state,
                                                             const MatchControls& controls,
                                                             std::int64_t iterations);

// "M of N LR vertices matched (P %)" for M matched of N LR vertices, P rounded but never 0 or
// 100 unless M is; below half the surface (but above none) it adds "; the error covers only the
// matched part", since the alignment error is then the mean over a part that says little about
// the rest.
std::string matched_share_message(std::int64_t matched, std::int64_t vertex_count);

// Logs matched_share_message for the LR vertices whose last match lies within the search range
// of controls: the same vertices the last alignment error was taken over. Says nothing without
// an LR surface. Said at the end of a run, beside that error.
void display_matched_share(const WorkingState& state, const MatchControls& controls);
