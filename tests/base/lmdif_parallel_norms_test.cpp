// The norms over the threads against the library's enorm, bit for bit, on vectors that take
// every way through them: chunks summed by whole steps, chunks in which the running sum enters
// a new binade, ties between two steps, sums in binades too low for whole steps, components
// that send the vector to enorm as written, and rows prepared by the caller.
#include "base/lmdif_parallel_norms.h"

#include "tests/fixtures/thread_count.h"

#include <gtest/gtest.h>

#include <cminpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using transcribed_minpack::parallel_norm;
using transcribed_minpack::RowsFirst;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double library_enorm(const std::vector<double>& x)
{
    return enorm(static_cast<int>(x.size()), x.data());
}

std::vector<double> normal_values(std::size_t n, double scale, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, scale);
    std::vector<double> x(n);
    for (double& v : x)
        v = normal(random);
    return x;
}

std::vector<double> uniform_values(std::size_t n, double low, double high, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(random);
    return x;
}

struct NormCase {
    std::string name;
    std::function<std::vector<double>()> make;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<NormCase> norm_cases()
{
    return {
        // Residuals of a fit: hundreds of chunks by whole steps, a few by the loop.
        {"normal, 300k", [] { return normal_values(300'000, 0.05, 1); }},
        // Lengths about the chunk's size, and a single value.
        {"one value", [] { return std::vector<double>{3.0}; }},
        {"one chunk", [] { return normal_values(4096, 1.0, 2); }},
        {"one chunk and one", [] { return normal_values(4097, 1.0, 3); }},
        // Growing values: the running sum enters a new binade in chunk after chunk.
        {"growing",
         [] {
             std::vector<double> x(200'000);
             for (std::size_t i = 0; i < x.size(); ++i)
                 x[i] = std::exp(static_cast<double>(i) * 1e-4);
             return x;
         }},
        // Zeros first: the running sum stays 0 for chunks, then starts.
        {"leading zeros",
         [] {
             std::vector<double> x = normal_values(100'000, 2.0, 4);
             std::fill(x.begin(), x.begin() + 30'000, 0.0);
             return x;
         }},
        // Every square after the first exactly half a step of the running sum's binade
        // (2^61 <= s < 2^62, step 2^9, square 2^8): each addition is a tie, rounded to even.
        {"ties",
         [] {
             std::vector<double> x(50'000, 16.0);
             x[0] = 1.5 * std::ldexp(1.0, 30);
             return x;
         }},
        // Ties now and then amid other squares.
        {"some ties",
         [] {
             std::vector<double> x = normal_values(60'000, 1e-3, 5);
             x[0] = 1.5 * std::ldexp(1.0, 30);
             for (std::size_t i = 1; i < x.size(); i += 97)
                 x[i] = 16.0;
             return x;
         }},
        // The first chunk's running sum stops just below 2^20 (the first square rounds to 2^20
        // - 2^-32, the second takes it to 2^20 - 2^-33, the squares 2^-36 after them are too
        // small to move it), while the same squares summed in another order pass 2^20: the
        // next chunk is expected in a binade the sum has not reached. Its squares, 25 * 2^-38,
        // take the sum to 2^20 by the step of its own binade and then leave it there.
        {"expected a binade too high",
         [] {
             std::vector<double> x(3 * 4096, 1.25 * std::ldexp(1.0, -17));
             x[0] = 1024.0 - std::ldexp(1.0, -43);
             x[1] = 1.5 * std::ldexp(1.0, -17);
             std::fill(x.begin() + 2, x.begin() + 4096, std::ldexp(1.0, -18));
             return x;
         }},
        // Squares large against the running sum's step, near the end of a binade.
        {"large squares",
         [] {
             std::vector<double> x = normal_values(40'000, 1.0, 6);
             for (std::size_t i = 0; i < x.size(); i += 5000)
                 x[i] = 3e3;
             return x;
         }},
        // Squares near 1e-300: binades whose step is not a normal double.
        {"tiny sums", [] { return uniform_values(20'000, 1e-150, 2e-150, 7); }},
        // Near the large end of the intermediate components.
        {"large sums", [] { return uniform_values(20'000, 1e147, 5e147, 8); }},
        // Components outside the intermediate range: enorm as written.
        {"a small component",
         [] {
             std::vector<double> x = normal_values(20'000, 1.0, 9);
             x[12'345] = 1e-160;
             return x;
         }},
        {"a large component",
         [] {
             std::vector<double> x = normal_values(20'000, 1.0, 10);
             x[7] = 1e160;
             return x;
         }},
        {"a NaN",
         [] {
             std::vector<double> x = normal_values(20'000, 1.0, 11);
             x[19'999] = nan;
             return x;
         }},
        {"an infinity",
         [] {
             std::vector<double> x = normal_values(20'000, 1.0, 12);
             x[5000] = -std::numeric_limits<double>::infinity();
             return x;
         }},
        {"all zero", [] { return std::vector<double>(10'000, 0.0); }},
    };
}

TEST(ParallelNorms, HaveTheLibrarysBits)
{
    for (const NormCase& c : norm_cases()) {
        const std::vector<double> x = c.make();
        const double expected = library_enorm(x);
        for (const int threads : {1, 3, 8}) {
            const ThreadCount count(threads);
            const double norm = parallel_norm(x.size(), x.data());
            EXPECT_TRUE(same_bits(norm, expected))
                << c.name << " on " << threads << " threads: " << norm << " against " << expected;
        }
    }
}

// The caller's preparation of the rows (here: each row doubled, which would show a row
// prepared twice or read before it was prepared) runs once per row before the norm reads it.
TEST(ParallelNorms, RowsArePreparedOnceBeforeTheyAreRead)
{
    const std::vector<double> original = normal_values(123'457, 1.0, 13);
    std::vector<double> doubled = original;
    for (double& v : doubled)
        v *= 2.0;
    const double expected = library_enorm(doubled);
    for (const int threads : {1, 8}) {
        const ThreadCount count(threads);
        std::vector<double> x = original;
        RowsFirst first{[](void* context, std::size_t begin, std::size_t end) {
                            double* rows = static_cast<double*>(context);
                            for (std::size_t i = begin; i < end; ++i)
                                rows[i] *= 2.0;
                        },
                        x.data()};
        const double norm = parallel_norm(x.size(), x.data(), first);
        EXPECT_TRUE(same_bits(norm, expected)) << threads << " threads";
        EXPECT_EQ(std::memcmp(x.data(), doubled.data(), x.size() * sizeof(double)), 0);
    }
}

} // namespace
