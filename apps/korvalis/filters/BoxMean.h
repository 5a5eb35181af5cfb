#pragma once
// Box means over square windows of side 1, 3 or 5: the kernels of the averaging filters. Arrays are
// row-major doubles of width x height values; rectangles are half-open.

#include "win/Geometry.h"

namespace quarnet
{
// r <= 0 gives 1; 1 to 5 keep their lowest bit set (2 -> 3, 4 -> 5); 6 and above give 5.
int NormalizeAverageRate(int rate);

// The outputs of the pixels of rect (cut to the image) from input into output. Rate 1 copies the
// inputs. Small rectangles and small images take the direct mean on the calling thread; others the
// two-pass running mean, whose lines run as parallel tasks. Rates are normalised first.
void ApplyBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height);

// The mean of the window of (x, y) cut to the image; the pixel's own input when none of the window
// lies inside (a pixel outside the image).
double ClippedBoxMean(int rate, int x, int y, const double* input, int width, int height);

// The two paths of ApplyBoxMean on their own.
void DirectBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height);
// Row sums of the rows the windows of rect reach, then the columns of rect over them; output
// receives the pixels of rect only. At the image border it differs from the direct mean: the positions before a line's start count
// with the mean of its first samples, those after its end scale the remaining samples up.
void RunningBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height);
} // namespace quarnet
