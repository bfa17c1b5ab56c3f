/*
 * Writes and reads LR positions as a headerless binary file of 12-byte records, three floats x, y,
 * z per vertex. The file length must be exactly count records. Writing refuses values outside the
 * float range. Reading decodes into a temporary and refuses non-finite values, so a failed read
 * leaves positions unchanged.
 */
#include "registration/result_file.h"

#include "base/float_bytes.h"
#include "base/whole_file.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t record_bytes = 12;

} // namespace

bool write_breg_file(const std::string& path, std::int64_t count,
                     const std::vector<Point3>& positions)
{
    // An empty target is a stored shape not made yet: it receives the points read.
    if (count < 0 || (!positions.empty() && positions.size() < static_cast<std::size_t>(count)))
        return false;
    const auto n = static_cast<std::size_t>(count);
    // For example, 1000 vertices give a buffer of 12000 bytes.
    std::string bytes(n * record_bytes, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, 3> xyz{positions[i].x, positions[i].y, positions[i].z};
        // The negated test also refuses NaN, since every comparison with NaN is false.
        for (std::size_t c = 0; c < 3; ++c) {
            // A value outside the float range has no single-precision form.
            if (!(std::fabs(xyz[c]) <= FLT_MAX))
                return false;
            // Coordinate c of vertex i sits at byte i*12 + 4c; vertex 2's z is at 32.
            put_float(&bytes[i * record_bytes + 4 * c], static_cast<float>(xyz[c]));
        }
    }
    // Nothing is written unless every value converted.
    return write_whole_file(path, bytes);
}

bool read_breg_file(const std::string& path, std::int64_t count, std::vector<Point3>& positions)
{
    // An empty target is a stored shape not made yet: it receives the points read.
    if (count < 0 || (!positions.empty() && positions.size() < static_cast<std::size_t>(count)))
        return false;
    const FilePointer file = open_regular_file(path);
    // Seeking to the end gives the length, which is checked before anything is read.
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long length = std::ftell(file.get());
    // For count 1000 only 12000 bytes pass; 12004 is not whole records, and 11988 is the wrong
    // count.
    if (length < 0 || static_cast<unsigned long>(length) % record_bytes != 0 ||
        static_cast<unsigned long>(length) / record_bytes != static_cast<std::uint64_t>(count))
        return false;
    std::rewind(file.get());
    const auto n = static_cast<std::size_t>(count);
    std::vector<unsigned char> bytes(n * record_bytes);
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    std::vector<Point3> read(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* record = &bytes[i * record_bytes];
        read[i] = {get_float(record), get_float(record + 4), get_float(record + 8)};
        if (!std::isfinite(read[i].x) || !std::isfinite(read[i].y) || !std::isfinite(read[i].z))
            return false;
    }
    // An empty target takes the points read; otherwise the first count entries are overwritten and
    // any entries after them stay.
    if (positions.empty())
        positions = std::move(read);
    else
        std::copy(read.begin(), read.end(), positions.begin());
    return true;
}
