// Writes the pairs of the whole-job benchmark (bench/whole_job.sh) and their batch files:
//
//   kelvorand_job_pairs REAL_FEMUR_PLY DIRECTORY
//
// DIRECTORY/femur: the real femur split twice into four triangles per triangle (about 25k
// vertices) as LR, and the same surface turned by 6 degrees and moved by about 4 mm as HR, with
// the femur's licence beside them. DIRECTORY/bone164k, bone327k and bone655k: generated bones
// of about 164k, 327k and 655k vertices, the HR sampled half-way between the LR's vertices, the
// LR turned by 2 degrees and moved by about 1 mm. Each directory holds lr.ply, hr.ply,
// "similarity.run" (40 "Similarity" iterations within 10 mm, "Fussy %" 0, the registration
// saved) and "distance.txt", that search range in millimetres for the peer. The femur also gets
// "lad1.run" and "lad4.run": 1 and 4 "Similarity + LAD" iterations, whose difference is the cost
// of three iterations, and "ffd1.run" and "ffd3.run", the same for "Similarity + FFD" with 1 and
// 3 iterations.
//
//   kelvorand_job_pairs --study COUNT REAL_FEMUR_PLY DIRECTORY
//
// The study of bench/study.sh instead: COUNT femur pairs DIRECTORY/pair01 ... (the subdivided
// femur as LR, scaled about its centre by 0.97 to 1.03, and the same surface at another pose,
// turned by 2 to 6 degrees and moved by 1 to 4 mm, as HR), each with its "distance.txt", and
// DIRECTORY/study.run, one batch of COUNT jobs as "similarity.run" describes them, and
// DIRECTORY/pairs.txt naming the pair directories one a line.
#include "bench/bench_surfaces.h"
#include "registration/vertex_grid.h"
#include "surface/matrix4.h"
#include "surface/ply_surface_reader.h"
#include "surface/ply_surface_writer.h"

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double search_range_mm = 10.0;

Mesh moved(const Mesh& mesh, double tx, double ty, double tz, double a, double b, double c)
{
    Matrix4 pose;
    make_transform(pose, tx, ty, tz, a, b, c);
    return transformed_mesh(mesh, pose);
}

bool write_mesh(const std::string& path, const Mesh& mesh, const std::string& comment)
{
    PlySurface file;
    file.comments.push_back(comment);
    file.positions = mesh.positions;
    file.triangles = mesh.triangles;
    return write_ply_surface(path, file, "Could not write " + path);
}

// The search-range slider value that stands for search_range_mm over this HR surface.
int slider_value(const Mesh& hr)
{
    Point3 low = hr.positions.front(), high = hr.positions.front();
    for (const Point3& p : hr.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    return static_cast<int>(std::lround(search_range_mm * search_range_scale(extent / 100).units));
}

// One job on lr.ply and hr.ply: iterations of type, the registration saved.
bool write_batch(const std::string& path, const std::string& directory, int range, int iterations,
                 int type)
{
    std::ofstream batch(path);
    batch << "\"" << directory << "/\"\n"
          << "lr.ply hr.ply n/a n/a 0 0 0 " << range << " 0 " << iterations << " " << type
          << " 1 -1 0 0 1 0\n";
    batch.close();
    return static_cast<bool>(batch);
}

// The real femur split twice into four triangles per triangle (about 25k vertices).
bool read_subdivided_femur(const std::string& femur_path, Mesh& femur)
{
    Surface read;
    if (!parse_ply_file(femur_path, read))
        return false;
    femur = subdivided(subdivided(Mesh{read.positions, read.triangles}));
    return true;
}

// lr.ply, hr.ply and distance.txt of one pair, and its job's line for a batch whose prefix is
// the directory above.
bool write_pair_files(const std::string& directory, const Mesh& lr, const Mesh& hr,
                      const std::string& comment)
{
    if (!wxFileName::Mkdir(wxString::FromUTF8(directory), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    std::ofstream distance(directory + "/distance.txt");
    distance << search_range_mm << "\n";
    distance.close();
    return write_mesh(directory + "/lr.ply", lr, comment) &&
           write_mesh(directory + "/hr.ply", hr, comment) && static_cast<bool>(distance);
}

Mesh scaled_about_centre(const Mesh& mesh, double factor)
{
    Point3 centre{0, 0, 0};
    for (const Point3& p : mesh.positions)
        centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const double n = static_cast<double>(mesh.positions.size());
    centre = {centre.x / n, centre.y / n, centre.z / n};
    Mesh result = mesh;
    for (Point3& p : result.positions)
        p = {centre.x + factor * (p.x - centre.x), centre.y + factor * (p.y - centre.y),
             centre.z + factor * (p.z - centre.z)};
    return result;
}

bool write_study(int count, const std::string& femur_path, const std::string& directory)
{
    Mesh femur;
    if (!read_subdivided_femur(femur_path, femur))
        return false;
    const std::string comment = "derived from ProximalFemur.ply, BSD-3-Clause, see LICENSE";
    const int range = slider_value(femur);
    std::ofstream batch(directory + "/study.run");
    std::ofstream names(directory + "/pairs.txt");
    batch << "\"" << directory << "/\"\n";
    for (int k = 0; k < count; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "pair%02d", k + 1);
        const double scale = 0.97 + 0.015 * (k % 5);
        const double angle = 2.0 + (k % 5);
        const double shift = 1.0 + (k % 4);
        const Mesh lr = scaled_about_centre(femur, scale);
        const Mesh hr = moved(femur, shift, -0.5 * shift, 0.5 * shift, angle, -0.5 * angle,
                              0.7 * angle);
        const std::string pair = directory + "/" + name;
        if (!write_pair_files(pair, lr, hr, comment) || !copy_femur_licence(femur_path, pair))
            return false;
        batch << name << "/lr.ply " << name << "/hr.ply n/a n/a 0 0 0 " << range
              << " 0 40 1 1 -1 0 0 1 0\n";
        names << pair << "\n";
    }
    batch.close();
    names.close();
    return static_cast<bool>(batch) && static_cast<bool>(names);
}

bool write_pair(const std::string& directory, const Mesh& lr, const Mesh& hr,
                const std::string& comment)
{
    return write_pair_files(directory, lr, hr, comment) &&
           write_batch(directory + "/similarity.run", directory, slider_value(hr), 40, 1);
}

bool write_femur_pair(const std::string& femur_path, const std::string& directory)
{
    Mesh femur;
    if (!read_subdivided_femur(femur_path, femur))
        return false;
    const std::string comment = "derived from ProximalFemur.ply, BSD-3-Clause, see LICENSE";
    if (!write_pair(directory, femur, moved(femur, 3.0, -2.0, 2.0, 4.0, -3.0, 3.0), comment))
        return false;
    const int range = slider_value(femur);
    if (!copy_femur_licence(femur_path, directory))
        return false;
    return write_batch(directory + "/lad1.run", directory, range, 1, 3) &&
           write_batch(directory + "/lad4.run", directory, range, 4, 3) &&
           write_batch(directory + "/ffd1.run", directory, range, 1, 2) &&
           write_batch(directory + "/ffd3.run", directory, range, 3, 2);
}

bool write_bone_pair(std::int64_t size, const std::string& directory)
{
    const Mesh hr = bumpy_bone(size);
    const Mesh lr = moved(bumpy_bone(size, 0.5), 1.0, -0.5, 0.5, 2.0, -1.0, 1.0);
    return write_pair(directory, lr, hr, "generated bone-like surface, Kelvorand benchmark");
}

} // namespace

int main(int argc, char** argv)
{
    const bool study = argc == 5 && std::string(argv[1]) == "--study";
    const int count = study ? std::atoi(argv[2]) : 0;
    if (argc != 3 && !(study && count > 0 && count < 100)) {
        std::cerr << "usage: kelvorand_job_pairs REAL_FEMUR_PLY DIRECTORY\n"
                     "       kelvorand_job_pairs --study COUNT REAL_FEMUR_PLY DIRECTORY\n";
        return 2;
    }
    wxInitializer toolkit;
    wxLogNull quiet; // the reader and writers report at status level
    if (study) {
        const std::string directory = argv[4];
        if (!wxFileName::Mkdir(wxString::FromUTF8(directory), wxS_DIR_DEFAULT,
                               wxPATH_MKDIR_FULL) ||
            !write_study(count, argv[3], directory)) {
            std::cerr << "Could not write the study into " << directory << "\n";
            return 1;
        }
        return 0;
    }
    const std::string directory = argv[2];
    const bool written = write_femur_pair(argv[1], directory + "/femur") &&
                         write_bone_pair(164'000, directory + "/bone164k") &&
                         write_bone_pair(327'000, directory + "/bone327k") &&
                         write_bone_pair(655'000, directory + "/bone655k");
    if (!written) {
        std::cerr << "Could not write the benchmark pairs into " << directory << "\n";
        return 1;
    }
    return 0;
}
