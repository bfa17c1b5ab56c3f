// How the sum of squares of a long vector is taken over the threads with the bits of the loop
// s += x[i] * x[i] (see lmdif_parallel_norms.h for why whole numbers of steps may stand in for
// the rounded additions):
//
//  1. Over the threads, chunk by chunk of rows: the rows are prepared (the caller's update), each
//     vector's squares in the chunk are summed in any order, which tells roughly where the
//     running sum will stand at every chunk's start, and each value is tested as enorm tests
//     it (whether any is not an intermediate component, which sends the whole vector to enorm
//     as written).
//  2. For every chunk whose running sum is expected to start and end in one binade [2^e,
//     2^(e+1)), over the threads: its squares t as whole numbers of that binade's step u =
//     2^(e-52), each round(t / u) to nearest with ties to even, and whether any t / u lay
//     exactly halfway between two whole numbers (a tie, whose rounding would depend on the
//     running sum) or was too large to be worth trying.
//  3. On the calling thread, chunk by chunk in index order: where the running sum s is in the
//     expected binade and the chunk holds no tie, s / u plus the chunk's whole number, if it
//     stays below 2^53, is the running sum after the chunk, times u. Otherwise the chunk's
//     squares are added to s one by one, as the loop adds them.
//
// Why step 3 is exact: with s = M u in the binade (2^52 <= M < 2^53) and a square t >= 0 that is
// no tie, s + t lies in [2^e, 2^(e+1)] as long as round(M + t / u) < 2^53, and there the
// doubles are the multiples of u, so fl(s + t) is the multiple of u nearest s + t:
// (M + round(t / u)) u. The running whole number grows with each square, so if the chunk's
// total stays below 2^53 every partial one does. Anything else (the sum's first chunk, a chunk
// in which it enters a new binade, an estimate that put it in the wrong one, a tie, a step too
// fine to be a normal double) is added one by one; for the usual vector that is a handful of
// chunks out of hundreds.
#include "base/lmdif_parallel_norms.h"

#include "base/lmdif_arithmetic.h"
#include "base/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace transcribed_minpack {

using std::size_t;

namespace {

constexpr size_t rows_per_chunk = 4096;
constexpr size_t parallel_norm_from = size_t{1} << 18;
// For 0 <= q < 2^51, q + 1.5 * 2^52 lies in [2^52, 2^53), where the doubles are the whole
// numbers: the addition rounds q to a whole number, ties to even, and the sum's bits less the
// constant's are that whole number.
constexpr double rounding_constant = 6755399441055744.0;
constexpr double largest_units = 2251799813685248.0; // 2^51
constexpr std::uint64_t binade_end = std::uint64_t{1} << 53;
// The lowest binade whose step 2^(e-52) is a normal double (and its inverse one too).
constexpr int lowest_exponent = -970;

std::uint64_t bits_of(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double from_bits(std::uint64_t bits)
{
    double d = 0.;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// e with 2^e <= s < 2^(e+1), for a positive normal s (below lowest_exponent otherwise).
int exponent_of(double s) { return static_cast<int>((bits_of(s) >> 52) & 0x7ff) - 1023; }

// 2^e, for -1022 <= e <= 1023.
double power_of_two(int e) { return from_bits(static_cast<std::uint64_t>(e + 1023) << 52); }

// What a chunk of rows holds.
struct ChunkSum {
    double estimate = 0.; // its squares summed in any order
    std::uint64_t units = 0;
    int exponent = 0;      // the binade its running sum is expected to stay in
    bool plain = true;     // every value an intermediate component of enorm
    bool by_units = false; // units were worked out for exponent
    bool usable = false;   // and hold no tie and no square too large
};

double square_estimate(const double* x, size_t begin, size_t end)
{
    double s[4] = {0., 0., 0., 0.};
    size_t i = begin;
    for (; i + 3 < end; i += 4)
        for (size_t k = 0; k < 4; ++k)
            s[k] += x[i + k] * x[i + k];
    for (; i < end; ++i)
        s[0] += x[i] * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

bool all_plain(const double* x, size_t begin, size_t end, size_t length)
{
    PlainComponents plain(static_cast<int>(length));
    size_t i = begin;
    for (; i + 1 < end; i += 2)
        plain.add_pair(x + i);
    for (; i < end; ++i)
        plain.add(x[i]);
    return plain.all_plain();
}

// The squares of x[begin..end - 1] in whole numbers of the step 1 / scale, summed into
// chunk.units; chunk.usable is false when one of them is a tie or not below 2^51 steps.
void count_units(const double* x, size_t begin, size_t end, double scale, ChunkSum& chunk)
{
    std::uint64_t units = 0;
    bool bad = false;
    size_t i = begin;
#if defined(__SSE2__)
    const __m128d step_scale = _mm_set1_pd(scale);
    const __m128d constant = _mm_set1_pd(rounding_constant);
    const __m128d limit = _mm_set1_pd(largest_units);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128i constant_bits =
        _mm_set1_epi64x(static_cast<long long>(bits_of(rounding_constant)));
    __m128i sums = _mm_setzero_si128();
    __m128d flags = _mm_setzero_pd();
    for (; i + 1 < end; i += 2) {
        const __m128d e = _mm_loadu_pd(x + i);
        const __m128d q = _mm_mul_pd(_mm_mul_pd(e, e), step_scale);
        const __m128d y = _mm_add_pd(q, constant);
        const __m128d r = _mm_sub_pd(y, constant);
        flags = _mm_or_pd(flags, _mm_cmpnlt_pd(q, limit));
        flags = _mm_or_pd(flags, _mm_cmpeq_pd(_mm_and_pd(_mm_sub_pd(q, r), magnitude), half));
        sums = _mm_add_epi64(sums, _mm_sub_epi64(_mm_castpd_si128(y), constant_bits));
    }
    std::uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    units = lanes[0] + lanes[1];
    bad = _mm_movemask_pd(flags) != 0;
#endif
    for (; i < end; ++i) {
        const double q = (x[i] * x[i]) * scale;
        const double y = q + rounding_constant;
        const double r = y - rounding_constant;
        bad = bad || !(q < largest_units) || std::fabs(q - r) == 0.5;
        units += bits_of(y) - bits_of(rounding_constant);
    }
    // Each square below 2^51 steps and at most rows_per_chunk of them: no wrap-around.
    chunk.units = units;
    chunk.usable = !bad;
}

// The running sum s after the chunk's squares, by its whole number where that is exact.
bool advance_by_units(double& s, const ChunkSum& chunk)
{
    if (!chunk.by_units || !chunk.usable || !(s > 0.) || exponent_of(s) != chunk.exponent)
        return false;
    const auto start = static_cast<std::uint64_t>(s * power_of_two(52 - chunk.exponent));
    const std::uint64_t after = start + chunk.units;
    if (after >= binade_end)
        return false;
    s = static_cast<double>(after) * power_of_two(chunk.exponent - 52);
    return true;
}

double add_squares(double s, const double* x, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        s += x[i] * x[i];
    return s;
}

} // namespace

double parallel_norm(size_t length, const double* x, RowsFirst first)
{
    if (length == 0)
        return 0.;
    const size_t chunks = (length + rows_per_chunk - 1) / rows_per_chunk;
    const auto rows_of = [&](size_t c) {
        return std::pair{c * rows_per_chunk, std::min(length, (c + 1) * rows_per_chunk)};
    };
    std::vector<ChunkSum> sums(chunks);

    parallel_for(chunks, 1, [&](size_t cbegin, size_t cend) {
        for (size_t c = cbegin; c < cend; ++c) {
            const auto [begin, end] = rows_of(c);
            if (first.call != nullptr)
                first.call(first.context, begin, end);
            sums[c].estimate = square_estimate(x, begin, end);
            sums[c].plain = all_plain(x, begin, end, length);
        }
    });
    if (!std::all_of(sums.begin(), sums.end(), [](const ChunkSum& c) { return c.plain; }))
        return literal_enorm(static_cast<int>(length), x);

    // Where each chunk's running sum is expected to stand, and which chunks can go by units.
    double running = 0.;
    bool any_by_units = false;
    for (ChunkSum& chunk : sums) {
        const double start = running;
        running += chunk.estimate;
        if (start > 0. && exponent_of(start) >= lowest_exponent &&
            exponent_of(start) == exponent_of(running)) {
            chunk.by_units = true;
            chunk.exponent = exponent_of(start);
            any_by_units = true;
        }
    }

    if (any_by_units)
        parallel_for(chunks, 1, [&](size_t cbegin, size_t cend) {
            for (size_t c = cbegin; c < cend; ++c)
                if (sums[c].by_units) {
                    const auto [begin, end] = rows_of(c);
                    count_units(x, begin, end, power_of_two(52 - sums[c].exponent), sums[c]);
                }
        });

    double s = 0.;
    for (size_t c = 0; c < chunks; ++c)
        if (!advance_by_units(s, sums[c])) {
            const auto [begin, end] = rows_of(c);
            s = add_squares(s, x, begin, end);
        }
    return norm_from_sums(0., s, 0., 0., 0.);
}

bool norm_worth_threads(size_t length)
{
    return length >= parallel_norm_from && worker_thread_count() > 1;
}

double long_vector_norm(size_t length, const double* x)
{
    if (norm_worth_threads(length))
        return parallel_norm(length, x);
    return vector_norm(static_cast<int>(length), x);
}

} // namespace transcribed_minpack
