#pragma once
// Pixel data between thermograms, OpenCV matrices and GDI+ bitmaps: the raw 16-bit frame of a
// thermogram into a CV_16UC1 matrix and back, a GDI+ picture into an 8-bit matrix, and a matrix
// into a new GDI+ bitmap. Failures are reported by the result; exceptions of OpenCV (memory
// exhaustion) pass to the caller.

#include <opencv2/core/mat.hpp>

namespace Gdiplus
{
class Image;
class Bitmap;
} // namespace Gdiplus

namespace quarnet
{

class CThermo;

// The raw frame as a height x width CV_16UC1 matrix with its own storage. 0 (the matrix not
// touched) for a thermogram without image type, size or raw pixels; 1 when the matrix is not empty.
int GetMat(const CThermo& thermo, cv::Mat& mat);

// Replaces the thermogram's raw values by the matrix's, which must be a non-empty
// two-dimensional CV_16UC1 matrix (0 otherwise, the thermogram unchanged). A new size makes a new
// raw buffer; the temperatures and cached histograms of the old values are released, and nothing
// is recomputed. When the new buffer cannot be had the thermogram stays as it was and 0 is
// returned.
int UpdateThermo(const cv::Mat& mat, CThermo& thermo);

// The picture's pixels: 24-bit RGB as CV_8UC3 and 32-bit RGB or ARGB as CV_8UC4 (bytes as
// stored: blue, green, red [, alpha]); 1-bit pictures as CV_8UC1 of 255 for a set bit and 0 for a
// clear one (the palette is not consulted), 8-bit indexed ones as CV_8UC1 of their palette indices.
// Other formats and errors give an empty matrix. 1 when the matrix is not empty.
int GetMat(Gdiplus::Image& image, cv::Mat& mat);

// A new bitmap of the matrix, owned by the caller: 1 channel 8-bit indexed with a grey palette,
// 3 channels 24-bit RGB, 4 channels 32-bit ARGB. Matrices of 8-bit elements are copied; others are
// converted with saturation to 0..255 (not for 4 channels). Null for other channel counts or
// when the bitmap cannot be made.
Gdiplus::Bitmap* CreateGdiplusImage(const cv::Mat& mat);

} // namespace quarnet
