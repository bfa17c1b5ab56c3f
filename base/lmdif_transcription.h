// MINPACK's lmdif, transcribed so that its loops over the m residuals run faster while every
// result keeps the bits of the library's own lmdif (see lmdif_transcription.cpp for how).
#pragma once

#include <cminpack.h>

#include <cstddef>

// The same arguments, work arrays and results as cminpack's lmdif (MINPACK's documentation of
// lmdif holds for every one of them): x, fvec, info, nfev, fjac, ipvt, qtf and the work arrays
// come out as the library leaves them. Loops over the columns of the Jacobian may run on the
// threads of the worker pool; fcn is always called on the calling thread, one call at a time.
int transcribed_lmdif(cminpack_func_mn fcn, void* p, int m, int n, double* x, double* fvec,
                      double ftol, double xtol, double gtol, int maxfev, double epsfcn,
                      double* diag, int mode, double factor, int nprint, int* nfev, double* fjac,
                      int ldfjac, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3,
                      double* wa4);

// Rows begin..end - 1 of the residuals at x, written to rows[0] .. rows[end - begin - 1], with
// the bits fcn gives them. begin is a multiple of granule and end is one too or m; m need not
// be. Called from several threads at once, so it only reads what it shares; it cannot stop the
// fit.
struct ResidualRows {
    void (*fill)(void* p, int n, const double* x, std::size_t begin, std::size_t end,
                 double* rows) = nullptr;
    std::size_t granule = 1;
};

// transcribed_lmdif, with the difference Jacobian taken from rows: all n columns in one pass
// over the rows, each block of rows evaluated at the n displaced points while it is in the
// cache, instead of n calls of fcn, each followed by a pass for its column. Every result and
// work array comes out as the library leaves them: fcn is the only function that may stop a
// fit, and wa4, which the library's difference Jacobian leaves at the last displaced point, is
// overwritten by the factorisation that follows it. With rows null, the same as above.
int transcribed_lmdif(cminpack_func_mn fcn, void* p, int m, int n, double* x, double* fvec,
                      double ftol, double xtol, double gtol, int maxfev, double epsfcn,
                      double* diag, int mode, double factor, int nprint, int* nfev, double* fjac,
                      int ldfjac, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3,
                      double* wa4, const ResidualRows* rows);
