// The last poses fitted, with everything each fit read, so that a fit whose inputs are the same
// again to the bit takes the pose it gave then instead of solving again.
//
// A run of a linear type that has converged keeps matching and fitting the same things: on one
// pose it stays on to the bit, or between two that it alternates with (the pose's round trip
// through its parameters rounds differently each way). Such an iteration's fit would give the
// very same pose as before, since a fit is a function of its inputs alone (on any thread
// count), and the solver's time is most of the iteration's: the record of the last two fits
// gives it at once. What a fit of a linear type reads is the pose it starts from, the type, the
// rim mode, the search range and, per LR vertex, the HR vertex it is matched to within that
// range; everything else it reads (the positions as read, the centring, the bounding box, the
// rims, the femur flag) stays as it is from one load of the surfaces to the next, which the
// generation of the surfaces tells.
#pragma once

#include "surface/matrix4.h"

#include <array>
#include <cstdint>
#include <vector>

struct Surface;

struct LinearFitInputs {
    std::uint64_t surfaces_generation = 0;
    const Surface* lr = nullptr;
    const Surface* hr = nullptr;
    int type = -1;
    int rim_mode = 0;
    double range2 = 0.0;    // squared search range, mm^2
    bool reflected = false; // the start pose was a reflection
    Matrix4 start;
    // Per LR vertex the HR vertex it counts as matched to, -1 for none.
    std::vector<std::int32_t> partners;
};

class RepeatedFits {
public:
    // The inputs of the next fit, to be filled in by the caller: the record of a fit forgotten
    // earlier, whose arrays are reused.
    LinearFitInputs& next_inputs() { return fits_[2].inputs; }

    // The pose fitted before from inputs equal to next_inputs(), or nullptr when neither of
    // the last two fits had them.
    const Matrix4* find_next() const;

    // Keeps next_inputs() and the pose fitted from them as the most recent fit; the older of
    // the two kept is forgotten.
    void remember_next(const Matrix4& fitted);

    void clear();

    // How many fits find_next() has answered since the record was made or cleared.
    std::int64_t reused() const { return reused_; }

private:
    struct Fit {
        LinearFitInputs inputs;
        Matrix4 fitted;
        bool held = false;
    };
    // The most recent fit, the one before, and the inputs being filled in.
    std::array<Fit, 3> fits_;
    mutable std::int64_t reused_ = 0;
};
