/*
 * Runs one registration iteration and looks up the auto-sequence schedule for an iteration number.
 * An iteration always matches first, then runs exactly one model step chosen by type; only when
 * that step goes on does it mark the result unsaved, store the family transform and advance the
 * counter.
 */
#include "registration/registration_iteration.h"

#include "registration/family_transform.h"
#include "registration/global_fit.h"
#include "registration/local_affine.h"
#include "registration/registration_type.h"
#include "registration/semilandmark_sliding.h"
#include "state/working_state.h"

const char no_surfaces_to_register_message[] = "No surfaces to register";

namespace {

template <typename Table>
int schedule_entry(const Table& table, std::int64_t iteration)
{
    // Clamps the index: with 10 entries, iteration 12 uses entry 9 (search range 30), and a
    // negative iteration uses entry 0.
    if (iteration < 0)
        iteration = 0;
    const auto last = static_cast<std::int64_t>(table.size()) - 1;
    return table[static_cast<std::size_t>(iteration < last ? iteration : last)];
}

} // namespace

int auto_sequence_search_range(std::int64_t iteration)
{
    return schedule_entry(auto_sequence_search_ranges, iteration);
}

int auto_sequence_fussy_percent(std::int64_t iteration)
{
    return schedule_entry(auto_sequence_fussy_percents, iteration);
}

IterationOutcome run_registration_iteration(WorkingState& state, int registration_type,
                                            const MatchControls& controls, std::int64_t iterations,
                                            int lad_search_range, double lad_range_units)
{
    IterationOutcome outcome;
    outcome.error = establish_matches_and_display_alignment_error(state, controls, iterations);
    if (registration_type == similarity_tps) {
        // A refused TPS step returns with counted still false, so nothing is stored and the
        // counter stays put.
        if (!run_tps_step(state))
            return outcome;
    } else if (is_lad_type(registration_type)) {
        run_lad_step(state, registration_type, controls, lad_search_range, lad_range_units);
    } else {
        run_global_fit(state, registration_type, controls.rim_mode, controls.search_range);
    }
    // Only types that have a result slot set an unsaved-result flag.
    if (const int slot = result_slot(registration_type); slot >= 0)
        state.result_unsaved[static_cast<std::size_t>(slot)] = true;
    store_family_transform(state, registration_type);
    ++state.iteration_counter;
    if (registration_type == similarity_tps && controls.rim_mode == rims_to_rims)
        state.rims_paired = true;
    outcome.counted = true;
    return outcome;
}
