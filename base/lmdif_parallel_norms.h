// enorm over the threads, for the solver's long vectors (lmdif_transcription.cpp): the same bits
// as the one loop that sums the squares of a vector in index order, in a fraction of its time.
//
// enorm's sum of squares is one chain of dependent additions, two million long for the largest
// fits, and each addition waits for the rounding of the one before: a processor does about one
// in four cycles however many cores it has. Within one binade [2^e, 2^(e+1)) of the running
// sum, though, the doubles are exactly the multiples of one step u = 2^(e-52), so that there
// fl(s + t) = s + u * round(t / u) for any square t that leaves s in the binade and is not a
// tie between two steps. Rounded additions inside a binade are therefore additions of whole
// numbers of steps, which may be done in any order and on any thread. See
// lmdif_parallel_norms.cpp for how the vector is cut and how every case outside that one is
// handed back to the loop itself.
#pragma once

#include <cstddef>

namespace transcribed_minpack {

// Called for each range begin..end - 1 of rows before any of them is read, on any thread and in
// any order; it may write them. It lets a pass that updates the vector share its first reading
// with the norm.
struct RowsFirst {
    void (*call)(void* context, std::size_t begin, std::size_t end) = nullptr;
    void* context = nullptr;
};

// enorm(length, x) (length at most INT_MAX) over the threads, with the library's bits; first,
// when set, prepares the rows.
double parallel_norm(std::size_t length, const double* x, RowsFirst first = {});

// Whether a norm of length values is worth spreading over the threads: from 2^18 values on
// (the loop on one thread is faster below), and only when there are threads.
bool norm_worth_threads(std::size_t length);

// enorm(length, x): over the threads where that is worth it, else as written.
double long_vector_norm(std::size_t length, const double* x);

} // namespace transcribed_minpack
