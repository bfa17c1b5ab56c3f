// The matches of the LR vertices to HR vertices that the last matching left: per LR vertex its
// partner, squared distance and fussy flag, and the squared range that matching used. The fits,
// the error report, the colours, the probes, the match lines, the data mapping and the map files
// read them; only the matching writes them (and the changes that force a new matching, by
// setting range2 to -1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Matches {
    // The accepted HR vertex; left as it was when no candidate was accepted, so it means
    // something only together with distance2.
    std::vector<std::int64_t> partner;
    // The squared distance of the accepted match, missing_value when there is none; it may
    // exceed the square of the search range (the walk can end at a larger bound).
    std::vector<double> distance2;
    // 1 when the match lies beyond the "Fussy %" percentile of the last matching: the next
    // matching tests these vertices, and the fits square their residual components.
    std::vector<std::uint8_t> fussy;
    // The squared search range of the last matching plus a margin; -1 forces the next one.
    double range2 = -1.0;

    // Makes the next report or drawing match anew whatever the range.
    void invalidate() { range2 = -1.0; }
    // Whether vertex i has a match strictly within the squared range r2 (mm^2): the one rule
    // that fits, mapping, map files, colours, probes and match lines share. A missing match
    // (1e10) or a NaN distance never counts; nor does a vertex the arrays do not hold.
    bool within_range(std::size_t i, double r2) const
    {
        return i < distance2.size() && distance2[i] < r2;
    }
    // The HR vertex matched to vertex i when the match lies within r2, -1 otherwise.
    std::int64_t partner_within_range(std::size_t i, double r2) const
    {
        return within_range(i, r2) && i < partner.size() ? partner[i] : -1;
    }
    // Each of the three arrays holds n entries.
    bool holds(std::size_t n) const
    {
        return partner.size() == n && distance2.size() == n && fussy.size() == n;
    }
};
