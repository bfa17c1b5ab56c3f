/*
 * Builds a statistical shape model from the LR surface's registrations found in its directory, and
 * writes it together with a table of per-shape measures. create_shape_model runs the steps in
 * order. find_shape_entries pairs each value file ending in the chosen model's suffix with its
 * matrix file. read_displacements gathers their floats, one column per shape. align_shapes applies
 * each matrix's linear part, centres and measures each shape, and can fit it onto the LR surface.
 * principal_components then yields the mean, variances, modes and coefficients, which are written
 * as .ssm and .csv files and installed into the working state.
 */
#include "utilities/ssm_creator.h"

#include "base/c_locale.h"
#include "base/float_bytes.h"
#include "base/status_log.h"
#include "base/whole_file.h"
#include "registration/registration_file.h"
#include "state/working_state.h"
#include "surface/surface.h"
#include "utilities/natural_order.h"
#include "utilities/pad_to_width.h"
#include "utilities/shape_model.h"

#include <Eigen/SVD>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Each row gives, as the members are used below, the code that selects it, the suffix of its value
// files, the tag of the output name, the label for messages and the row count passed to
// read_reg_rows.
const CreatorModel creator_models[] = {
    {3, "-sim_lad.breg", "_sim_lad_", "similarity+LAD", 8},
    {6, "-aff_lad.breg", "_aff_lad_", "affine+LAD", 12},
    {9, "-aspect_lad.breg", "_aspect_lad_", "aspect+LAD", 16},
    {10, "-sim_tps.breg", "_sim_tps_", "similarity+TPS", 8},
};

// No more than this many modes are kept, whatever the shape count.
constexpr std::int64_t max_modes = 50;
// Fewer shapes are refused. Three shapes give two modes, the fewest read_ssm_file accepts.
constexpr std::size_t minimum_shapes = 3;

// fn_str gives the path in the file system's encoding for the C file calls; utf8 is used for text
// that is shown or written out.
std::string file_system_path(const wxString& path) { return std::string(path.fn_str()); }
std::string utf8(const wxString& text) { return std::string(text.ToUTF8().data()); }

// The byte count of a readable regular file; -1 for anything else.
long readable_size(const wxString& path)
{
    // ftell's result is returned as it is, so a failed ftell also gives -1.
    const FilePointer file = open_regular_file(file_system_path(path));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file.get());
}

Eigen::Matrix3f linear_part(const Matrix4& matrix)
{
    // The matrix is stored column-major, so element (r, q) sits at index 4q + r. Only the
    // upper-left 3 x 3 is kept, so translation plays no part.
    Eigen::Matrix3f a;
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q)
            a(r, q) = static_cast<float>(matrix[4 * q + r]);
    return a;
}

// Column j of the shapes as 3 x V, one vertex per column.
Eigen::Map<Eigen::MatrixXf> shape_points(Eigen::MatrixXf& shapes, Eigen::Index j)
{
    // The map writes through to shapes: coordinate rows 3v, 3v + 1 and 3v + 2 become column v.
    // shapes must outlive the map.
    return Eigen::Map<Eigen::MatrixXf>(shapes.col(j).data(), 3, shapes.rows() / 3);
}

ShapeMeasures measure_shape(const Surface& lr, const Eigen::MatrixXf& y)
{
    ShapeMeasures measures;
    const auto vertices = static_cast<float>(y.cols());
    // size is the root mean square distance of the points from the origin, where the callers have
    // already placed the centroid.
    measures.size = std::sqrt(y.squaredNorm() / vertices);
    for (const Triangle& t : lr.triangles) {
        const Eigen::Vector3f y0 = y.col(t.vertex[0]);
        const Eigen::Vector3f y1 = y.col(t.vertex[1]);
        const Eigen::Vector3f y2 = y.col(t.vertex[2]);
        // For a closed surface, the signed tetrahedra against the origin sum to the enclosed
        // volume, with a sign that follows the triangle winding. For example, the triangle
        // (1,0,0), (0,1,0), (0,0,1) adds 1/6 to the volume and √3/2 to the area.
        measures.volume += y0.dot(y1.cross(y2)) / 6.0f;
        measures.area += (y1 - y0).cross(y2 - y0).norm() / 2.0f;
    }
    return measures;
}

// Scales every shape about its own centroid by its registration's scale.
void rescale_about_centroids(const std::vector<ShapeEntry>& entries, Eigen::MatrixXf& shapes)
{
    for (Eigen::Index j = 0; j < shapes.cols(); ++j) {
        Eigen::Map<Eigen::MatrixXf> y = shape_points(shapes, j);
        // entries must hold one entry per shape column, in the same order.
        const double scale = entries[static_cast<std::size_t>(j)].scale;
        for (Eigen::Index axis = 0; axis < 3; ++axis) {
            double sum = 0.0;
            for (Eigen::Index v = 0; v < y.cols(); ++v)
                sum += y(axis, v);
            // The mean is summed in double, one axis at a time. Each coordinate becomes (value -
            // mean) * scale + mean, so the centroid stays put: with scale 2, the values 1 and 3
            // about mean 2 become 0 and 4.
            const double mean = sum / static_cast<double>(y.cols());
            for (Eigen::Index v = 0; v < y.cols(); ++v)
                y(axis, v) = static_cast<float>((y(axis, v) - mean) * scale + mean);
        }
    }
}

ShapeModel model_of(const PrincipalComponents& components)
{
    ShapeModel model;
    model.mean.assign(components.mean.data(), components.mean.data() + components.mean.size());
    model.variances.assign(components.variances.data(),
                           components.variances.data() + components.variances.size());
    // components.modes has one row per coordinate and one column per mode. Each row becomes one
    // vector, the row layout that write_ssm_file stores.
    model.modes.resize(static_cast<std::size_t>(components.modes.rows()));
    for (std::size_t i = 0; i < model.modes.size(); ++i) {
        const Eigen::RowVectorXf row = components.modes.row(static_cast<Eigen::Index>(i));
        model.modes[i].assign(row.data(), row.data() + row.size());
    }
    return model;
}

} // namespace

const CreatorModel& creator_model(int code)
{
    for (const CreatorModel& model : creator_models)
        if (model.code == code)
            return model;
    // An unknown code falls back to the first model.
    return creator_models[0];
}

bool natural_less_shape_entry(const ShapeEntry& a, const ShapeEntry& b)
{
    return natural_less_text(a.other_name, b.other_name);
}

bool find_shape_entries(const wxString& directory, const std::string& lr_name,
                        std::int64_t vertex_count, const CreatorModel& model,
                        std::vector<ShapeEntry>& entries)
{
    entries.clear();
    wxDir dir;
    {
        wxLogNull quiet; // the caller reports the failure, without a dialog
        if (!dir.Open(directory))
            return false;
    }
    const wxString suffix(model.suffix);
    // For example, with LR name head and suffix -sim_lad.breg, the file head-jaw-sim_lad.breg
    // gives rest head-jaw, other_name jaw and the matrix file head-jaw.reg.
    const wxString prefix = wxString::FromUTF8(lr_name) + "-";
    const wxString base = dir.GetNameWithSep();
    wxString file_name;
    // Hidden files are listed as well; directories are not.
    for (bool more = dir.GetFirst(&file_name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&file_name)) {
        wxString rest, other_name;
        if (!file_name.EndsWith(suffix, &rest) || !rest.StartsWith(prefix, &other_name))
            continue;
        const wxString breg_file = base + file_name;
        // The value file must hold exactly three 4-byte floats per LR vertex. Files of another
        // size are passed over without a message, as are those whose matrix file fails to read.
        if (readable_size(breg_file) != 12 * vertex_count)
            continue;
        bool ok = false;
        const Matrix4 matrix =
            read_reg_rows(file_system_path(base + rest + ".reg"), model.rows, ok);
        if (!ok)
            continue;
        ShapeEntry entry;
        entry.matrix = matrix;
        // scale is the uniform factor with the same volume change as the linear part: a
        // determinant of 8 or -8 gives 2.
        entry.scale = std::cbrt(std::fabs(linear_determinant(matrix)));
        entry.breg_file = breg_file;
        entry.other_name = other_name;
        entries.push_back(entry);
    }
    // Ties in the natural order keep the order in which the directory listed them.
    std::stable_sort(entries.begin(), entries.end(), natural_less_shape_entry);
    return true;
}

DisplacementRead read_displacements(const std::vector<ShapeEntry>& entries,
                                    std::int64_t vertex_count, Eigen::MatrixXf& shapes)
{
    // One column per entry and one row per coordinate.
    const auto coordinates = static_cast<Eigen::Index>(3 * vertex_count);
    shapes.resize(coordinates, static_cast<Eigen::Index>(entries.size()));
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(coordinates));
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const FilePointer file = open_regular_file(file_system_path(entries[j].breg_file));
        if (!file)
            return DisplacementRead::not_opened;
        // Only 12 * vertex_count bytes are read, the exact size find_shape_entries required.
        if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
            return DisplacementRead::short_read;
        for (Eigen::Index i = 0; i < coordinates; ++i) {
            const float value = get_float(&bytes[4 * static_cast<std::size_t>(i)]);
            // A value that is not finite is reported as a short read. On any failure, shapes keeps
            // whatever was filled so far.
            if (!std::isfinite(value))
                return DisplacementRead::short_read;
            shapes(i, static_cast<Eigen::Index>(j)) = value;
        }
    }
    return DisplacementRead::complete;
}

std::vector<ShapeMeasures> align_shapes(const Surface& lr, const std::vector<ShapeEntry>& entries,
                                        bool procrustes, bool rescale, Eigen::MatrixXf& shapes)
{
    // x is the LR surface as 3 x V, c its centroid, and r_x its root mean square radius about c.
    // Procrustes shapes take size r_x unless rescale keeps their own.
    const auto vertices = static_cast<Eigen::Index>(lr.vertex_count);
    Eigen::MatrixXf x(3, vertices);
    for (Eigen::Index v = 0; v < vertices; ++v) {
        const Point3& p = lr.positions[static_cast<std::size_t>(v)];
        x.col(v) << static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z);
    }
    const Eigen::Vector3f c = x.rowwise().mean();
    const Eigen::MatrixXf x_centred = x.colwise() - c;
    const float r_x = std::sqrt(x_centred.squaredNorm() / static_cast<float>(vertices));

    std::vector<ShapeMeasures> measures;
    for (Eigen::Index j = 0; j < shapes.cols(); ++j) {
        Eigen::Map<Eigen::MatrixXf> column = shape_points(shapes, j);
        Eigen::Matrix3f a = linear_part(entries[static_cast<std::size_t>(j)].matrix);
        // One handedness for all shapes: a reflecting registration is made proper first.
        if (a.determinant() < 0.0f)
            a = -a;
        // Negating a 3 x 3 matrix flips the sign of its determinant, so a has a non-negative
        // determinant here. For example, -2 becomes 2.
        Eigen::MatrixXf y = a * column;
        const Eigen::Vector3f centroid = y.rowwise().mean();
        y.colwise() -= centroid;
        // Measures are taken after the linear part and the centring, before any scaling or
        // rotation, so they do not depend on procrustes or rescale.
        const ShapeMeasures shape = measure_shape(lr, y);
        measures.push_back(shape);
        // Without procrustes, the column keeps the values that were read; only the measures use
        // the transformed shape.
        if (!procrustes)
            continue;
        // A shape collapsed onto one point has no size to divide by; it stays a point.
        if (shape.size > 0.0f)
            y /= shape.size;
        // h is the 3 x 3 cross-covariance of the LR shape and the unit-size shape. U Vᵀ from its
        // SVD is the orthogonal matrix that best turns y onto x_centred in the least-squares
        // sense.
        const Eigen::Matrix3f h = x_centred * y.transpose();
        const Eigen::JacobiSVD<Eigen::Matrix3f> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::Matrix3f rotation = svd.matrixU() * svd.matrixV().transpose();
        // rescale restores the shape's own size. Otherwise every shape takes the LR size r_x, and
        // size no longer varies across the set.
        const float k = rescale ? shape.size : r_x;
        y = (k * rotation) * y;
        // Every shape ends with its centroid on the LR centroid c, and is then written back
        // through the map.
        y.colwise() += c;
        column = y;
    }
    // Without procrustes, rescale instead scales the values that were read about each shape's own
    // centroid, by its registration's scale.
    if (!procrustes && rescale)
        rescale_about_centroids(entries, shapes);
    return measures;
}

PrincipalComponents principal_components(const Eigen::MatrixXf& shapes)
{
    const Eigen::Index n = shapes.cols();
    PrincipalComponents result;
    result.mean = shapes.rowwise().sum() / static_cast<float>(n);
    // The rows of z are shapes and its columns are coordinates, each centred on the mean shape.
    const Eigen::MatrixXf z = (shapes.colwise() - result.mean).transpose();
    const Eigen::JacobiSVD<Eigen::MatrixXf, Eigen::ColPivHouseholderQRPreconditioner> svd(
        z, Eigen::ComputeThinU | Eigen::ComputeThinV);
    // The columns of V are directions in coordinate space, in order of falling singular value.
    const Eigen::MatrixXf& w = svd.matrixV();
    // n shapes about their mean span at most n - 1 directions, and never more than the
    // coordinates hold.
    const Eigen::Index k = std::min<Eigen::Index>({n - 1, max_modes, w.cols()});
    // Each variance is the squared singular value divided by n - 1, the sample variance of the
    // shapes along that mode. For example, 12 shapes give at most 11 modes.
    result.variances =
        (svd.singularValues().head(k).array().square() / static_cast<float>(n - 1)).matrix();
    result.modes = w.leftCols(k);
    // coefficients is n x k: row j holds shape j's centred coordinates projected on each mode.
    result.coefficients = z * result.modes;
    return result;
}

std::string shape_coefficient_text(const std::vector<ShapeEntry>& entries,
                                   const std::vector<ShapeMeasures>& measures,
                                   const Eigen::MatrixXf& coefficients)
{
    // Names are padded to the longest one, counted in characters rather than bytes, so the columns
    // line up.
    std::size_t width = 0;
    for (const ShapeEntry& entry : entries)
        width = std::max(width, character_count(utf8(entry.other_name)));
    std::string text;
    // Each shape gets one line: its name, then volume, area, size and its coefficients, each in
    // %7.2f after a comma separator. The measures and the coefficient rows follow the entry order.
    for (std::size_t j = 0; j < entries.size(); ++j) {
        text += pad_to_width(utf8(entries[j].other_name), width);
        std::vector<float> numbers = {measures[j].volume, measures[j].area, measures[j].size};
        for (Eigen::Index i = 0; i < coefficients.cols(); ++i)
            numbers.push_back(coefficients(static_cast<Eigen::Index>(j), i));
        for (const float number : numbers)
            text += " , " + c_format("%7.2f", static_cast<double>(number));
        text += "\n";
    }
    return text;
}

bool create_shape_model(WorkingState& state, int model_code, bool procrustes, bool rescale)
{
    const Surface& lr = *state.lr_surface;
    // Without LR vertices there is no surface to align to, and the means in align_shapes would
    // divide by zero.
    if (lr.vertex_count <= 0) {
        log_status("Need LR and HR surfaces");
        return false;
    }
    const CreatorModel& model = creator_model(model_code);
    const std::string label = model.label;
    log_status("Scanning working directory for " + label + " registrations");
    const wxFileName stem(wxString::FromUTF8(lr.path_stem));
    // A stem without a directory part names a file of the current directory.
    const wxString directory = stem.GetPath().empty() ? wxString(".") : stem.GetPath();
    std::vector<ShapeEntry> entries;
    if (!find_shape_entries(directory, lr.name, lr.vertex_count, model, entries)) {
        log_status("Could not open working directory");
        return false;
    }
    if (entries.size() < minimum_shapes) {
        log_status("Did not find sufficient " + label + " registrations");
        return false;
    }
    log_status("Reading " + label + " displacements");
    Eigen::MatrixXf shapes;
    switch (read_displacements(entries, lr.vertex_count, shapes)) {
    case DisplacementRead::not_opened:
        log_status("Could not open " + label + " registration file");
        return false;
    case DisplacementRead::short_read:
        log_status("Could not read " + label + " displacements");
        return false;
    case DisplacementRead::complete:
        break;
    }
    const std::vector<ShapeMeasures> measures =
        align_shapes(lr, entries, procrustes, rescale, shapes);

    log_status("Performing PCA - this might take a while");
    const PrincipalComponents components = principal_components(shapes);

    log_status("Writing SSM and shape coefficient files");
    // For example, LR name head, tag _sim_lad_ and 12 shapes give auto_head_sim_lad_12.ssm and
    // auto_head_sim_lad_12.csv in the surface's directory.
    const std::string output = utf8(wxFileName(directory, "").GetPathWithSep()) + "auto_" +
                               lr.name + model.tag +
                               c_format("%i", static_cast<int>(entries.size()));
    ShapeModel shape_model = model_of(components);
    // A file that could not be written whole counts as not written: the message never claims
    // a file that is missing or cut short.
    if (!write_ssm_file(output + ".ssm", shape_model))
        log_status("Could not open SSM file for writing");
    else if (!write_whole_file(output + ".csv",
                               shape_coefficient_text(entries, measures, components.coefficients)))
        log_status("Could not open shape coefficient file for writing");
    else
        log_status("SSM and shape coefficient files written");

    // The model is installed and true is returned even when a file could not be written; the log
    // says which file failed.
    install_shape_model(state, std::move(shape_model));
    return true;
}
