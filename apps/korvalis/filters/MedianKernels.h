#pragma once
// Medians over square windows of side 3, 5 or 7: the kernels of the median filter. Arrays are
// row-major doubles of width x height values; rectangles are half-open. A window is cut to the
// image, never to the rectangle being computed.

#include "win/Geometry.h"

namespace quarnet
{
// 3, 5 and 7 stay; every other size becomes 3.
int NormalizeMedianSize(int size);

// The half side of the window of a size: size / 2, at most 3 (0 for sizes below 2).
int MedianHalfWindow(int size);

// A median of n <= 7 values in their given order, cheap rather than exact where n is 4, 6 or 7:
// n <= 2 the first value; 3 and 5 the exact median; 4 the first value, in order, that is neither
// the first minimum nor the first maximum (the second when all are equal); 6 and 7 the middle of
// three middles of three. 0.0 for n < 1.
double SmallMedian(const double* values, int n);

// The separable approximation over the pixels of rect (cut to the image), from input into output:
// per pixel, SmallMedian of the column medians of its window, each column's SmallMedian taken top
// to bottom. Rows run as parallel tasks; a row computes each column median once.
void ColumnMedianKernel(int size, const CRect& rect, const double* input, double* output, int width, int height);

// The median of the window of (x, y) gathered row by row: the SmallMedian rules up to five values,
// above that the value at position n / 2 of the values in ascending order (the upper middle).
// The pixel's own input when none of the window lies inside the image.
double ExactWindowMedian(int size, int x, int y, const double* input, int width, int height);
} // namespace quarnet
