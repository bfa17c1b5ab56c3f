/*
 * Keeps three fit records: the most recent, the one before, and the inputs being filled in.
 * find_next compares each field, doubles and the start matrix by their bits. remember_next rotates
 * the filled record into first place.
 */
#include "registration/repeated_fits.h"

#include <algorithm>
#include <cstring>

namespace {

// Equal to the bit: a pose or range that differs only in its last bit, or a NaN, is another.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_inputs(const LinearFitInputs& a, const LinearFitInputs& b)
{
    return a.surfaces_generation == b.surfaces_generation && a.lr == b.lr && a.hr == b.hr &&
           a.type == b.type && a.rim_mode == b.rim_mode && same_bits(a.range2, b.range2) &&
           a.reflected == b.reflected &&
           std::memcmp(a.start.m.data(), b.start.m.data(), sizeof a.start.m) == 0 &&
           a.partners == b.partners;
}

} // namespace

const Matrix4* RepeatedFits::find_next() const
{
    // Only held records count, so a cleared or forgotten record never answers.
    for (std::size_t k = 0; k < 2; ++k)
        if (fits_[k].held && same_inputs(fits_[k].inputs, fits_[2].inputs)) {
            ++reused_;
            return &fits_[k].fitted;
        }
    return nullptr;
}

void RepeatedFits::remember_next(const Matrix4& fitted)
{
    fits_[2].fitted = fitted;
    fits_[2].held = true;
    // The order becomes [new, previous most recent, previous older]; the last record is forgotten,
    // and its vectors are reused for the next inputs.
    std::rotate(fits_.begin(), fits_.begin() + 2, fits_.end());
    fits_[2].held = false;
}

void RepeatedFits::clear()
{
    for (Fit& fit : fits_)
        fit = Fit{};
    reused_ = 0;
}
