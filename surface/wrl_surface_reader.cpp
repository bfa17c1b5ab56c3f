#include "surface/wrl_surface_reader.h"

#include "base/coordinate_range.h"
#include "base/file_refusal.h"
#include "base/file_text.h"
#include "base/number_tokens.h"
#include "surface/annotation.h"
#include "surface/surface_reading.h"
#include "surface/vrml_tokens.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A WRL file is read whole and scanned in place; one beyond this size is refused rather than
// held. Besides the text, the read holds the values of its blocks (reserved to the count the
// look ahead finds, about the size of their text) and then the surface.
constexpr std::uint64_t largest_wrl_file = std::uint64_t{2} << 30;

constexpr std::int64_t none = -1;

std::string line_text(std::size_t line) { return "line " + std::to_string(line + 1); }

// The points of one "point" field of a coordinate node.
struct PointBlock {
    std::vector<Point3> points;
    std::size_t line = 0;       // where it opened
    std::int64_t offset = none; // of its first point in the surface, once a face set uses it
};

// One line of the text and where the next begins: lines end at a line feed, a carriage return
// and a line feed, or a lone carriage return; a final line end starts no further line.
struct TextLine {
    std::string_view text;
    std::size_t next = 0;
};

TextLine line_at(std::string_view text, std::size_t start)
{
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
        return {text.substr(start), text.size()};
    return {text.substr(start, end - start),
            end + (text.compare(end, 2, "\r\n") == 0 ? std::size_t{2} : std::size_t{1})};
}

// What the rest of a block holds, seen ahead of reading it, so that its values go into storage
// of the right size at once and a face block knows from its start how its faces end.
struct BlockAhead {
    std::size_t words = 0;       // the values up to the closing bracket
    bool has_terminator = false; // a -1 among them
    std::size_t triangles = 0;   // of its faces, ended by -1 or, without any, by line ends too
};

// The faces of one "coordIndex" field, as triangles of indices into its point block.
struct FaceBlock {
    std::vector<Triangle> triangles;
    std::size_t line = 0;
    std::int64_t face_set = none;      // the IndexedFaceSet node that holds it
    std::int64_t latest_points = none; // the point block in force where it stands
    long long largest_index = -1;
    std::size_t largest_index_line = 0;
};

// An IndexedFaceSet node: the coordinates that belong to it.
struct FaceSet {
    std::int64_t own_points = none;  // a point block within the node itself
    std::int64_t used_points = none; // "coord USE name" of a coordinate node defined before
    std::string unknown_use;         // "coord USE name" of a name that is no coordinate node
};

// A node that is open: its type and the name DEF gave it.
struct OpenNode {
    std::string type;
    std::string name;
    std::int64_t face_set = none;
};

enum class BlockKind { outside, points, faces, passed_over };

// The whole state of one read.
class WrlScan {
public:
    Surface read;
    std::string refusal; // why the file is refused; empty while it is not

    // Scans the text, which must outlive the scan (but not complete()).
    bool scan_text(std::string_view text);
    bool complete();

private:
    BlockAhead look_ahead(bool faces) const;
    void end_face();
    bool take_token(const VrmlToken& token, std::size_t line);
    bool take_block_token(const VrmlToken& token, std::size_t line);
    bool open_block(std::string_view field, std::size_t line);
    bool close_block(std::size_t line);
    std::int64_t innermost_face_set() const;
    bool find_points_of_faces(std::vector<std::int64_t>& points_of);
    std::int64_t join_used_points();
    void join_faces(const std::vector<std::int64_t>& points_of);
    bool refuse(std::size_t line, const std::string& why)
    {
        refusal = line_text(line) + ": " + why;
        return false;
    }

    std::vector<PointBlock> point_blocks_;
    std::vector<FaceBlock> face_blocks_;
    std::vector<FaceSet> face_sets_;
    std::vector<std::pair<std::string, std::int64_t>> named_points_; // DEF name -> point block
    std::vector<OpenNode> nodes_;
    std::int64_t latest_points_ = none;

    // What the last tokens announced.
    std::string_view last_word_;     // the word before the token in hand (a node's type)
    std::string pending_name_;       // DEF name, for the node that opens next
    bool expecting_name_ = false;    // after DEF
    bool expecting_use_ = false;     // after USE
    bool use_is_coord_ = false;      // that USE is the value of a "coord" field
    std::string_view pending_field_; // point, vector or coordIndex, before its "["
    std::size_t pending_field_line_ = 0;

    // The block being read.
    BlockKind block_ = BlockKind::outside;
    std::size_t block_line_ = 0;
    std::string_view block_field_;
    PointBlock points_;                      // of a point block
    std::array<double, 3> coordinates_{};    // of the point being read
    std::size_t coordinate_count_ = 0;       // of it so far
    FaceBlock faces_;                        // of a face block
    std::vector<std::int64_t> face_corners_; // of the face being read
    // A block without any -1 ends a face at every line end too, as files written one triangle
    // per line without terminators have it.
    bool block_has_terminator_ = false;

    // Where the scan stands, for the look ahead: the tokens of the line in hand and where the
    // next line begins.
    std::string_view text_;
    const VrmlLineTokens* line_tokens_ = nullptr;
    std::size_t next_line_ = 0;
};

BlockAhead WrlScan::look_ahead(bool faces) const
{
    BlockAhead ahead;
    std::size_t triangles_by_terminator = 0;
    std::size_t triangles_by_line = 0;
    std::size_t corners_by_terminator = 0; // of the face in hand under each rule
    std::size_t corners_by_line = 0;
    const auto end_face = [](std::size_t& corners, std::size_t& triangles) {
        triangles += corners > 2 ? corners - 2 : 0;
        corners = 0;
    };
    VrmlLineTokens tokens = *line_tokens_;
    std::size_t next = next_line_;
    for (bool block_ends = false; !block_ends;) {
        VrmlToken token;
        while (!block_ends && tokens.next(token)) {
            // The closing bracket ends the block, and anything but a value ends the read.
            block_ends = token.kind != VrmlTokenKind::word;
            if (block_ends)
                break;
            ++ahead.words;
            long long index = 0;
            if (faces && convert_integer(token.text, index)) {
                if (index >= 0) {
                    ++corners_by_terminator;
                    ++corners_by_line;
                } else if (index == -1) {
                    ahead.has_terminator = true;
                    end_face(corners_by_terminator, triangles_by_terminator);
                }
            }
        }
        end_face(corners_by_line, triangles_by_line);
        if (!block_ends) {
            block_ends = next >= text_.size();
            const TextLine line = line_at(text_, next);
            tokens = VrmlLineTokens(line.text, tokens.in_string());
            next = line.next;
        }
    }
    end_face(corners_by_terminator, triangles_by_terminator);
    ahead.triangles = ahead.has_terminator ? triangles_by_terminator : triangles_by_line;
    return ahead;
}

std::int64_t WrlScan::innermost_face_set() const
{
    for (auto node = nodes_.rbegin(); node != nodes_.rend(); ++node)
        if (node->face_set != none)
            return node->face_set;
    return none;
}

bool WrlScan::open_block(std::string_view field, std::size_t line)
{
    const std::string* type = nodes_.empty() ? nullptr : &nodes_.back().type;
    block_line_ = line;
    block_field_ = field;
    if (field == "point" && !(type && type->rfind("TextureCoordinate", 0) == 0)) {
        block_ = BlockKind::points;
        points_ = PointBlock{};
        points_.line = line;
        points_.points.reserve(look_ahead(false).words / 3);
        coordinate_count_ = 0;
    } else if (field == "coordIndex" && !(type && *type == "IndexedLineSet")) {
        block_ = BlockKind::faces;
        const BlockAhead ahead = look_ahead(true);
        faces_ = FaceBlock{};
        faces_.line = line;
        faces_.triangles.reserve(ahead.triangles);
        block_has_terminator_ = ahead.has_terminator;
        face_corners_.clear();
    } else {
        // Normals (the reader computes its own), texture coordinates and the indices of lines.
        block_ = BlockKind::passed_over;
    }
    return true;
}

// Fan triangulation of the corners from `begin` to `end`: k corners make k - 2 triangles
// around the first; fewer than 3 make none.
void add_face(const std::vector<std::int64_t>& corners, std::size_t begin, std::size_t end,
              std::vector<Triangle>& triangles)
{
    for (std::size_t k = begin + 2; k < end; ++k) {
        Triangle triangle;
        triangle.vertex = {corners[begin], corners[k - 1], corners[k]};
        triangles.push_back(triangle);
    }
}

void WrlScan::end_face()
{
    add_face(face_corners_, 0, face_corners_.size(), faces_.triangles);
    face_corners_.clear();
}

bool WrlScan::close_block(std::size_t line)
{
    const BlockKind kind = block_;
    block_ = BlockKind::outside;
    if (kind == BlockKind::points) {
        if (coordinate_count_ != 0)
            return refuse(line, "expected 3 numbers for every point");
        const auto id = static_cast<std::int64_t>(point_blocks_.size());
        point_blocks_.push_back(std::move(points_));
        latest_points_ = id;
        if (!nodes_.empty() && !nodes_.back().name.empty())
            named_points_.emplace_back(nodes_.back().name, id);
        const std::int64_t face_set = innermost_face_set();
        if (face_set != none && face_sets_[static_cast<std::size_t>(face_set)].own_points == none)
            face_sets_[static_cast<std::size_t>(face_set)].own_points = id;
    } else if (kind == BlockKind::faces) {
        end_face();
        faces_.face_set = innermost_face_set();
        faces_.latest_points = latest_points_;
        face_blocks_.push_back(std::move(faces_));
    }
    return true;
}

bool WrlScan::take_block_token(const VrmlToken& token, std::size_t line)
{
    if (token.kind == VrmlTokenKind::close_bracket)
        return close_block(line);
    if (block_ == BlockKind::passed_over)
        return true;
    const std::string shown(token.text.substr(0, 40));
    if (block_ == BlockKind::points) {
        double value = 0.0;
        if (token.kind != VrmlTokenKind::word || !convert_real(token.text, value))
            return refuse(line, "'" + shown + "' in a point block is not a number");
        if (!is_surface_coordinate(value))
            return refuse(line, refused_coordinate_reason(value));
        coordinates_[coordinate_count_++] = value;
        if (coordinate_count_ == 3) {
            points_.points.push_back({coordinates_[0], coordinates_[1], coordinates_[2]});
            coordinate_count_ = 0;
        }
        return true;
    }
    long long index = 0;
    if (token.kind != VrmlTokenKind::word || !convert_integer(token.text, index))
        return refuse(line, "'" + shown + "' in a coordIndex block is not a vertex index");
    if (index < -1)
        return refuse(line, "vertex index " + std::to_string(index));
    if (index > faces_.largest_index) {
        faces_.largest_index = index;
        faces_.largest_index_line = line;
    }
    if (index >= 0)
        face_corners_.push_back(index);
    else
        end_face(); // a -1, which makes the block one that ends its faces so
    return true;
}

bool WrlScan::take_token(const VrmlToken& token, std::size_t line)
{
    if (block_ != BlockKind::outside)
        return take_block_token(token, line);
    const bool is_word = token.kind == VrmlTokenKind::word;
    if (!pending_field_.empty()) {
        const std::string_view field = pending_field_;
        pending_field_ = {};
        if (token.kind == VrmlTokenKind::open_bracket)
            return open_block(field, line);
        if (is_word && field != "vector") {
            double value = 0.0;
            if (convert_real(token.text, value))
                return refuse(pending_field_line_,
                              "a " + std::string(field) + " field without '[' is not read");
        }
    }
    if (expecting_name_) {
        expecting_name_ = false;
        if (is_word) {
            pending_name_.assign(token.text);
            return true;
        }
    }
    if (expecting_use_) {
        expecting_use_ = false;
        if (is_word) {
            const std::string name(token.text);
            std::int64_t used = none;
            for (const auto& [defined, block] : named_points_)
                if (defined == name)
                    used = block;
            const std::int64_t face_set = use_is_coord_ ? innermost_face_set() : none;
            if (used != none)
                latest_points_ = used;
            if (face_set != none) {
                FaceSet& set = face_sets_[static_cast<std::size_t>(face_set)];
                set.used_points = used;
                if (used == none)
                    set.unknown_use = name;
            }
            return true;
        }
    }
    switch (token.kind) {
    case VrmlTokenKind::open_brace: {
        OpenNode node;
        node.type.assign(last_word_);
        node.name = std::move(pending_name_);
        pending_name_.clear();
        if (node.type == "IndexedFaceSet") {
            node.face_set = static_cast<std::int64_t>(face_sets_.size());
            face_sets_.emplace_back();
        }
        nodes_.push_back(std::move(node));
        break;
    }
    case VrmlTokenKind::close_brace:
        if (!nodes_.empty())
            nodes_.pop_back();
        break;
    case VrmlTokenKind::word:
        if (token.text == "DEF") {
            expecting_name_ = true;
        } else if (token.text == "USE") {
            expecting_use_ = true;
            use_is_coord_ = last_word_ == "coord";
        } else if (token.text == "point" || token.text == "vector" || token.text == "coordIndex") {
            pending_field_ = token.text;
            pending_field_line_ = line;
        }
        break;
    default:
        break;
    }
    last_word_ = is_word ? token.text : std::string_view();
    return true;
}

bool WrlScan::scan_text(std::string_view text)
{
    text_ = text;
    AnnotationReader annotations;
    bool in_string = false;
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
        const TextLine here = line_at(text, start);
        start = here.next;
        // Annotations stand on lines of their own, outside the blocks of values.
        if (block_ == BlockKind::outside && !in_string &&
            may_be_annotation_line(annotations, here.text) &&
            read_annotation_line(annotations, read, std::string(here.text), AnnotationOrder::wrl))
            continue;
        VrmlLineTokens tokens(here.text, in_string);
        line_tokens_ = &tokens;
        next_line_ = here.next;
        VrmlToken token;
        while (tokens.next(token))
            if (!take_token(token, line))
                return false;
        in_string = tokens.in_string();
        line_tokens_ = nullptr;
        if (block_ == BlockKind::faces && !block_has_terminator_)
            end_face();
    }
    if (block_ != BlockKind::outside)
        return refuse(block_line_,
                      "the " + std::string(block_field_) + " block has no closing ']'");
    return true;
}

// The point block of each face block: the coordinates of its face set (its own, or those it
// uses by name), else the latest point block before it. Marks each block used with offset 0.
// False, with the refusal, for a face block without points or with an index beyond them.
bool WrlScan::find_points_of_faces(std::vector<std::int64_t>& points_of)
{
    points_of.assign(face_blocks_.size(), none);
    for (std::size_t f = 0; f < face_blocks_.size(); ++f) {
        const FaceBlock& faces = face_blocks_[f];
        std::int64_t block = faces.latest_points;
        if (faces.face_set != none) {
            const FaceSet& set = face_sets_[static_cast<std::size_t>(faces.face_set)];
            if (set.own_points != none)
                block = set.own_points;
            else if (set.used_points != none)
                block = set.used_points;
            else if (!set.unknown_use.empty())
                return refuse(faces.line, "its coordinates '" + set.unknown_use +
                                              "' are not defined before it");
        }
        if (block == none)
            return refuse(faces.line, "a coordIndex block before any point block");
        const PointBlock& points = point_blocks_[static_cast<std::size_t>(block)];
        if (faces.largest_index >= static_cast<long long>(points.points.size()))
            return refuse(faces.largest_index_line,
                          "vertex index " + std::to_string(faces.largest_index) + " beyond the " +
                              std::to_string(points.points.size()) +
                              " points of the point block of " + line_text(points.line));
        points_of[f] = block;
        point_blocks_[static_cast<std::size_t>(block)].offset = 0;
    }
    return true;
}

// Joins the used point blocks into the vertices, in file order, each once, and gives each its
// offset (the points before it). Returns the vertex count.
std::int64_t WrlScan::join_used_points()
{
    std::int64_t vertex_count = 0;
    for (PointBlock& block : point_blocks_) {
        if (block.offset == none)
            continue; // coordinates of no face set (a point set, a coordinate node never used)
        block.offset = vertex_count;
        vertex_count += static_cast<std::int64_t>(block.points.size());
    }
    reserve_vertices(read, static_cast<std::size_t>(vertex_count));
    for (PointBlock& block : point_blocks_) {
        if (block.offset == none)
            continue;
        for (const Point3& p : block.points)
            append_vertex(read, p);
        block.points = {};
    }
    read.vertex_count = vertex_count;
    return vertex_count;
}

// Joins the faces of every block into the triangles, their indices offset by the points before
// their point block.
void WrlScan::join_faces(const std::vector<std::int64_t>& points_of)
{
    std::size_t triangle_count = 0;
    for (const FaceBlock& faces : face_blocks_)
        triangle_count += faces.triangles.size();
    if (face_blocks_.size() == 1 &&
        point_blocks_[static_cast<std::size_t>(points_of[0])].offset == 0)
        read.triangles = std::move(face_blocks_[0].triangles); // nothing to offset
    else
        read.triangles.reserve(triangle_count);
    for (std::size_t f = 0; f < face_blocks_.size(); ++f) {
        const std::int64_t offset = point_blocks_[static_cast<std::size_t>(points_of[f])].offset;
        for (Triangle triangle : face_blocks_[f].triangles) {
            for (std::int64_t& corner : triangle.vertex)
                corner += offset;
            read.triangles.push_back(triangle);
        }
        face_blocks_[f].triangles = {};
    }
    read.triangle_count = static_cast<std::int64_t>(read.triangles.size());
}

// Joins the point blocks that face sets use into the vertices (in file order, each once) and
// the faces of every set into the triangles, their indices offset by the points before theirs.
bool WrlScan::complete()
{
    if (point_blocks_.empty()) {
        refusal = "no point block";
        return false;
    }
    if (face_blocks_.empty()) {
        refusal = "no coordIndex block";
        return false;
    }
    std::vector<std::int64_t> points_of;
    if (!find_points_of_faces(points_of))
        return false;
    const std::int64_t vertex_count = join_used_points();
    join_faces(points_of);
    if (vertex_count == 0) {
        refusal = "0 vertices";
        return false;
    }
    if (read.triangles.empty()) {
        refusal = "no face with 3 or more corners";
        return false;
    }
    if (!complete_read_surface(read, ".wrl")) {
        refusal = "the surface does not hold together";
        return false;
    }
    return true;
}

const char could_not_open[] = "Could not open wrl file";
const char could_not_parse[] = "Could not parse wrl file";

} // namespace

bool parse_wrl_file(const std::string& path, Surface& surface)
{
    std::string text;
    WholeFileRead outcome = WholeFileRead::not_opened;
    try {
        outcome = read_whole_file(path, largest_wrl_file, text);
        if (outcome == WholeFileRead::read)
            text = file_text_as_utf8(std::move(text));
    } catch (const std::bad_alloc&) {
        log_refusal(could_not_open, path, "too large to hold");
        return false;
    }
    switch (outcome) {
    case WholeFileRead::read:
        break;
    case WholeFileRead::too_large:
        log_refusal(could_not_open, path, "larger than 2 GiB");
        return false;
    default:
        log_refusal(could_not_open, path, unopened_file_reason(path));
        return false;
    }
    std::replace(text.begin(), text.end(), '\t', ' ');
    auto scan = std::make_unique<WrlScan>();
    bool parsed = false;
    try {
        parsed = scan->scan_text(text);
        // The surface is built without the text beside it.
        text = std::string();
        parsed = parsed && scan->complete();
    } catch (const std::bad_alloc&) {
        scan->refusal = "too large to hold";
    }
    if (!parsed) {
        log_refusal(could_not_parse, path, scan->refusal);
        return false;
    }
    install_read_surface(surface, std::move(scan->read));
    return true;
}
