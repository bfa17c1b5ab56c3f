// Loading a pair of surface files into the working state, the one sequence that "Load
// surfaces", every batch job, the load benchmark and the test fixtures run: read both files,
// choose LR and HR, analyse both, fit the lattice, the LAD radius and the vertex grid, read the
// pair's registration and shape model, reproject and pair the annotations, and say the outcome
// in the status line. A window adds its display work at the stages the watcher is told of.
#pragma once

#include "registration/matching.h"
#include "registration/registration_type.h"
#include "registration/vertex_grid.h"
#include "surface/matrix4.h"

#include <cstdint>
#include <string>

struct WorkingState;

// The two files of a pair: full paths as the file system spells them, file names as UTF-8.
struct PairFiles {
    std::string path1;
    std::string path2;
    std::string name1;
    std::string name2;
};

// What the controls say when the load starts; the defaults are the window's at start-up.
struct PairLoadSettings {
    bool fixed_order = false;      // a batch job's pair: the first file is LR
    int registration_type = rigid; // the current type, whose family pose is restored
    bool error_shading = false;    // "Registration error" shading: matched and reported at once
    MatchControls matching;        // the search range before the vertex grid rescales it
    std::int64_t iterations = 20;  // the "Iterations" value
};

// What a load read and what it could not.
struct PairLoadRecord {
    bool surfaces_read = false;
    std::string unread_surface; // file name of the surface file that could not be read
    Matrix4 view_rotation;      // the view fitted to the pair
    SearchRangeScale search_range;
    int search_range_value = 0; // the search range kept within the rescaled slider
    int registration = 0;       // 1 read whole, 0 missing or incomplete, -1 refused
    std::string registration_refusal;
    int shown_type = -1;           // the type whose saved result is shown; -1: none chosen
    int registration_type = rigid; // the current type after the load
    bool shape_model = false;
    std::string shape_model_refusal;
    std::string closing;       // the load's closing status (unless the error line stands)
    std::string femur_warning; // "" when the femurs raise nothing

    bool operator==(const PairLoadRecord& other) const;
    bool operator!=(const PairLoadRecord& other) const { return !(*this == other); }
};

// The points of the sequence at which a window does its display work, in their order.
enum class PairLoadStage {
    surfaces_read,      // both records filled, LR and HR chosen and named
    surfaces_analysed,  // both surfaces analysed, the LR plain list marked out of date
    pair_fitted,        // lattice, LAD radius, view rotation and vertex grid fitted
    registration_read,  // registration file read, shown type and family pose current
    annotations_paired, // annotations reprojected and paired, LR vertex state reset
    shape_model_read,   // shape model read when there is one; the closing status follows
};

// Told of each stage reached, with the record so far; a load without a window needs none.
class PairLoadWatcher {
public:
    virtual ~PairLoadWatcher() = default;
    virtual void reached(PairLoadStage stage, const PairLoadRecord& record) = 0;
};

// Loads the pair into a cleared working state: the first file into the first surface record,
// the second into the second (a batch job takes the pair read ahead when it is the same).
// False surfaces_read, after the reader's message, when a file cannot be read; the records then
// hold what the reader left, for the caller to clear.
PairLoadRecord load_surface_pair(WorkingState& state, const PairFiles& files,
                                 const PairLoadSettings& settings,
                                 PairLoadWatcher* watcher = nullptr);

// The working state's parts fitted to a pair whose surfaces are in place: LAD radius, LAD
// refresh count and FFD lattice spacing, then the vertex grid.
SearchRangeScale fit_pair(WorkingState& state);
