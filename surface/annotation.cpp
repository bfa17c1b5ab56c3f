/*
 * Reads and writes the one-line annotations of a surface file: landmarks, landcurves,
 * semilandmarks and the LAD sphere radius hint. A reader passes each line through
 * read_annotation_line with one AnnotationReader, whose curve state lets a curve header gather the
 * point lines that follow it. Points given by a vertex index get positions only when
 * resolve_annotation_vertices runs after the vertices are read. annotation_lines_read_back feeds
 * written lines back through the PLY reading order to check them.
 */
#include "surface/annotation.h"

#include "base/c_locale.h"
#include "base/number_tokens.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view lad_hint_keyword = "LAD sphere radius hint";
// Keywords are matched as substrings anywhere in a line, and SEMILANDMARK contains LANDMARK, so
// every landmark test must also rule out the semilandmark keyword.
constexpr std::string_view landmark_keyword = "LANDMARK";
constexpr std::string_view semilandmark_keyword = "SEMILANDMARK";
constexpr std::string_view landcurve_keyword = "_LANDCURVE";
constexpr std::string_view closed_keyword = "CLOSED";

bool contains(std::string_view line, std::string_view word)
{
    return line.find(word) != std::string_view::npos;
}

// A vertex index from a number, truncated toward zero; values beyond 64 bits are clamped, which
// keeps them outside every surface.
std::int64_t vertex_index_from(double value)
{
    constexpr double limit = 9223372036854775807.0; // 2^63
    // Converting a double outside the int64 range is undefined behaviour in C++, so out-of-range
    // values are clamped before the cast; -3.7 becomes -3.
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The text between the first and the last double quote; empty with fewer than two.
std::string quoted_name(std::string_view line)
{
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    // For LANDMARK "tip" 12 this gives tip; a line with one quote or none gives an empty name.
    if (first == std::string_view::npos || first == last)
        return {};
    return std::string(line.substr(first + 1, last - first - 1));
}

// The text after the last occurrence of c, or the whole line without one.
std::string_view after_last(std::string_view line, char c)
{
    const std::size_t at = line.rfind(c);
    return at == std::string_view::npos ? line : line.substr(at + 1);
}

std::string replace_all(std::string line, std::string_view word, const char* by)
{
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1))
        line.replace(at, word.size(), by);
    return line;
}

// The LAD hint: the number after the phrase, whole (leading blanks allowed).
void read_lad_hint(Surface& surface, const std::string& line)
{
    // The phrase becomes # so the number is whatever follows the last #: comment LAD sphere radius
    // hint 2.5 leaves " 2.5". A hint that does not convert leaves the surface's hint unchanged.
    const std::string marked = replace_all(line, lad_hint_keyword, "#");
    const std::string text(after_last(marked, '#'));
    double hint = 0.0;
    if (convert_coordinate(text, hint))
        surface.lad_radius_hint = hint;
}

void read_landmark(Surface& surface, const std::string& line)
{
    Landmark landmark;
    landmark.name = quoted_name(line);
    // LANDMARK "tip" 12 reads the name tip and the text " 12", which gives vertex index 12; a
    // landmark whose first number does not convert is dropped.
    if (read_point_numbers(std::string(after_last(line, '"')), landmark))
        surface.landmarks.push_back(std::move(landmark));
}

// A curve header always starts a new working curve; only a count of two or more starts a
// collection, and a shorter one drops a collection still pending.
void read_curve_header(AnnotationReader& reader, const std::string& line)
{
    reader.curve.points.clear();
    reader.curve.control_points.clear();
    reader.curve.partner = -1;
    reader.curve.name = quoted_name(line);
    reader.curve.closed = contains(line, closed_keyword);
    reader.gathered = 0;
    std::string_view rest = after_last(line, '"');
    long long count = 0;
    // The count is the first token after the closing quote, so OPEN_LANDCURVE "rim" 3 announces 3;
    // a count that does not convert is taken as 0 and gathers nothing.
    reader.announced = convert_integer(next_token(rest), count) ? count : 0;
    reader.pending = reader.announced >= 2;
}

void read_curve_point(AnnotationReader& reader, Surface& surface, const std::string& line)
{
    Landmark point;
    // Taking the text after the last # drops a VRML comment prefix. A line that does not convert
    // is neither stored nor counted, and the curve stays pending.
    if (read_point_numbers(std::string(after_last(line, '#')), point)) {
        reader.curve.control_points.push_back(point);
        reader.curve.points.push_back(point);
        ++reader.gathered;
    }
    // The curve is stored by copy once the announced count is reached. While pending, announced is
    // at least 2 and gathered starts at 0, so this fires only after a counted point.
    if (reader.gathered == reader.announced) {
        surface.landcurves.push_back(reader.curve);
        reader.pending = false;
    }
}

void read_semilandmark(Surface& surface, const std::string& line)
{
    const std::string marked = replace_all(line, semilandmark_keyword, "#");
    Landmark semilandmark;
    if (read_point_numbers(std::string(after_last(marked, '#')), semilandmark))
        surface.semilandmarks.push_back(std::move(semilandmark));
}

void resolve(Landmark& point, const std::vector<Point3>& positions)
{
    if (point.vertex_index == -1)
        return;
    // The sign is tested before the unsigned comparison, so a negative index cannot wrap round to
    // a large value that passes.
    const bool inside = point.vertex_index >= 0 &&
                        static_cast<std::uint64_t>(point.vertex_index) < positions.size();
    point.position = inside ? positions[static_cast<std::size_t>(point.vertex_index)] : Point3{};
}

std::string six_numbers(const Point3& position, const Point3& normal)
{
    return c_format("%f %f %f %f %f %f", position.x, position.y, position.z, normal.x, normal.y,
                    normal.z);
}

} // namespace

bool read_point_numbers(const std::string& text, Landmark& point)
{
    std::string_view rest = text;
    double x = 0.0, y = 0.0, z = 0.0;
    if (!convert_coordinate(next_token(rest), x))
        return false;
    // Both y and z must convert for a coordinate point; with 1.0 2.0 the z token fails, so the
    // point is vertex index 1 at (0, 0, 0).
    const bool has_y = convert_coordinate(next_token(rest), y);
    const bool has_z = convert_coordinate(next_token(rest), z);
    if (has_y && has_z) {
        point.position = {x, y, z};
        point.vertex_index = -1;
    } else {
        point.position = {};
        point.vertex_index = vertex_index_from(x);
    }
    return true;
}

bool read_annotation_line(AnnotationReader& reader, Surface& surface, std::string line,
                          AnnotationOrder order)
{
    // Files with CR LF line ends would otherwise leave the last number unconvertible.
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The LAD hint test comes first for PLY and last for WRL, so a line holding both the hint
    // phrase and another keyword reads as the hint only in PLY order.
    const bool is_lad_hint = contains(line, lad_hint_keyword);
    if (order == AnnotationOrder::ply && is_lad_hint) {
        read_lad_hint(surface, line);
        return true;
    }
    const bool is_semilandmark = contains(line, semilandmark_keyword);
    if (contains(line, landmark_keyword) && !is_semilandmark) {
        read_landmark(surface, line);
        return true;
    }
    if (contains(line, landcurve_keyword)) {
        read_curve_header(reader, line);
        return true;
    }
    // A pending curve takes the line as a point, yet the tests go on, so a curve point returns
    // false unless it also holds SEMILANDMARK.
    if (reader.pending)
        read_curve_point(reader, surface, line);
    if (is_semilandmark) {
        read_semilandmark(surface, line);
        return true;
    }
    if (order == AnnotationOrder::wrl && is_lad_hint) {
        read_lad_hint(surface, line);
        return true;
    }
    return false;
}

bool may_be_annotation_line(const AnnotationReader& reader, std::string_view line)
{
    // SEMILANDMARK holds LANDMARK.
    return reader.pending || contains(line, landmark_keyword) ||
           contains(line, landcurve_keyword) || contains(line, lad_hint_keyword);
}

void resolve_annotation_vertices(Surface& surface)
{
    for (Landmark& landmark : surface.landmarks)
        resolve(landmark, surface.positions);
    for (Landcurve& curve : surface.landcurves) {
        for (Landmark& point : curve.control_points)
            resolve(point, surface.positions);
        for (Landmark& point : curve.points)
            resolve(point, surface.positions);
    }
    for (Landmark& semilandmark : surface.semilandmarks)
        resolve(semilandmark, surface.positions);
}

std::string lad_hint_annotation(double hint)
{
    return c_format("LAD sphere radius hint %.1f", hint);
}

std::string landmark_annotation(const std::string& name, const Point3& position,
                                const Point3& normal)
{
    return "LANDMARK \"" + name + "\" " + six_numbers(position, normal);
}

std::string landcurve_header_annotation(const std::string& name, bool closed,
                                        std::int64_t point_count)
{
    return (closed ? "CLOSED_LANDCURVE \"" : "OPEN_LANDCURVE \"") + name + "\" " +
           c_format("%lli", static_cast<long long>(point_count));
}

std::string curve_point_annotation(const Point3& position, const Point3& normal)
{
    return six_numbers(position, normal);
}

std::string semilandmark_annotation(const Point3& position, const Point3& normal)
{
    return "SEMILANDMARK " + six_numbers(position, normal);
}

bool annotation_name_allowed(const std::string& name, bool curve)
{
    for (const std::string_view keyword : {landmark_keyword, landcurve_keyword, lad_hint_keyword})
        if (contains(name, keyword))
            return false;
    // A curve's closed flag comes from finding CLOSED anywhere in its header line, name included,
    // so an open curve named with CLOSED would read back as closed.
    if (curve && contains(name, closed_keyword))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 names are allowed; only C0 control bytes and DEL are
        // refused.
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string refused_name_message(bool curve)
{
    return std::string(curve ? "A landcurve" : "A landmark") +
           " name may not contain LANDMARK, SEMILANDMARK, _LANDCURVE, " +
           (curve ? "CLOSED, " : "") + "\"LAD sphere radius hint\" or control characters";
}

bool annotation_lines_read_back(const std::vector<std::string>& lines, const Surface& items)
{
    Surface read;
    AnnotationReader reader;
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos)
            return false;
        read_annotation_line(reader, read, line, AnnotationOrder::ply);
    }
    // A hint of -1 counts as none on both sides; only its presence is compared, not its value.
    if ((items.lad_radius_hint != -1.0) != (read.lad_radius_hint != -1.0))
        return false;
    const auto by_coordinates = [](const Landmark& point) { return point.vertex_index == -1; };
    const auto all_by_coordinates = [&](const std::vector<Landmark>& points) {
        return std::all_of(points.begin(), points.end(), by_coordinates);
    };
    if (read.landmarks.size() != items.landmarks.size() || !all_by_coordinates(read.landmarks))
        return false;
    for (std::size_t i = 0; i < items.landmarks.size(); ++i)
        if (read.landmarks[i].name != items.landmarks[i].name)
            return false;
    std::size_t next = 0;
    for (const Landcurve& curve : items.landcurves) {
        // A curve of fewer than two control points is written with a count below 2, which never
        // starts a collection, so it has no read-back counterpart and is skipped.
        if (curve.control_points.size() < 2)
            continue;
        if (next >= read.landcurves.size())
            return false;
        const Landcurve& back = read.landcurves[next++];
        if (back.name != curve.name || back.closed != curve.closed ||
            back.control_points.size() != curve.control_points.size() ||
            !all_by_coordinates(back.control_points))
            return false;
    }
    // next must equal the number of curves read, so the lines may yield no more curves than items
    // has with two or more control points.
    return next == read.landcurves.size() &&
           read.semilandmarks.size() == items.semilandmarks.size() &&
           all_by_coordinates(read.semilandmarks);
}
