// The femur's own frame about its fitted head, taken from the bone's shape alone: it does not
// depend on the pose, on the file's axes or on whether the surface has a rim, so the items the
// analysis found can be checked against it.
#pragma once

#include "surface/surface.h"

#include <cstdint>

struct FemurAnatomy {
    Point3 shaft_point;        // on the shaft axis, at the middle of the shaft part
    Point3 up;                 // along the shaft axis, towards the head's end of the bone
    Point3 medial;             // square to up, from the shaft axis towards the head
    Point3 posterior;          // square to both, by the bone side (a left femur mirrors a right)
    double shaft_radius = 0.0; // mean distance of the shaft part from its axis
    // The surface's area within a band about the head sphere, as a fraction of the sphere's: 0.9
    // or more for a femoral head (the band takes in the neck where it meets the head), far less
    // for a sphere fitted to a rounded patch elsewhere on the bone.
    double head_cover = 0.0;
    // Of the covered part of the sphere, the mean outward direction (unit): where the head faces.
    Point3 head_facing;
    // False when the bone has no shaft part far enough from the head (a scan of the head and
    // neck alone): head_cover and head_facing still hold, the rest does not.
    bool valid = false;
};

// The shaft part of a femur starts this many head radii from the head centre.
constexpr double shaft_part_from_head = 2.5;

// The frame of a femur whose head sphere has the given centre and radius; side 1 right, 0 left.
// The shaft part is the surface farther than 2.5 head radii from the head centre; its axis is
// the direction most nearly square to its triangles' normals (as the rim's normals give the
// natural axes), pointing from the shaft part towards the bone's centroid.
FemurAnatomy femur_anatomy(const Surface& surface, const Point3& head_centre, double head_radius,
                           std::uint8_t side);

// Offset of p from the shaft axis in the frame: along up (height above shaft_point), towards
// the head (medial) and backwards (posterior).
struct AnatomicalOffset {
    double up;
    double medial;
    double posterior;
};
AnatomicalOffset anatomical_offset(const FemurAnatomy& anatomy, const Point3& p);
